#pragma once
// The colour picker's two overlays, both click-through windows that never take focus:
//
// ColorToast: the small confirmation next to the pointer after a copy: a swatch, "Copied" and the
// copied text, on a rounded panel. It stays 1.4 s after its last showing, then fades out over
// 0.25 s; a new toast while one shows or fades replaces its content, moves it, makes it fully
// opaque again and restarts the 1.4 s. The same panel, without a swatch, tells why a pick could
// not start. One toast serves the whole app.
//
// ColorLoupe: the magnified pixels around the pointer during a pick, with the centre pixel framed
// and its hex text. It sits beside the pointer, never over the pixels it shows.
//
// The pointer positions handed in are device pixels of the desktop (origin at its top-left
// corner, y growing downwards), the sampler's units; placement converts them to points, the
// units of the screens and of windows.

#include <optional>

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPropertyAnimation>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "core/color_picker/picked_color.h"
#include "platform/ports/screens.h"

namespace tocka {

// The window flags and attributes of an overlay that never takes clicks or focus.
void makeClickThroughOverlay(QWidget& window);

class ColorToast final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kVisibleMs = 1400;
    static constexpr int kFadeMs = 250;
    // The toast's top-left corner lies this far right of and below the pointer.
    static constexpr int kPointerOffset = 14;
    // The least distance to the edges of the screen's work area.
    static constexpr int kEdgeMargin = 8;
    static constexpr int kSwatchSize = 18;

    explicit ColorToast(QWidget* parent = nullptr);

    // The top-left corner for a toast of `size` near `pointer`: 14 right of and 14 below the
    // pointer, above it when it would reach into the bottom margin, then kept 8 inside the work
    // area of the first screen whose frame holds the pointer (else the first screen), the left
    // and top edges winning when the area is too small. With no screen, the first proposal.
    // Everything in points, the screens' units.
    static QPoint origin(QPoint pointer, QSize size, const QList<ScreenInfo>& screens);

    // Shows "Copied" and `text` with a swatch of `color`.
    void showCopied(const QString& text, const PickedColor& color, QPoint pointer, const QList<ScreenInfo>& screens);
    // Shows `message` alone (a pick that could not start).
    void showMessage(const QString& message, QPoint pointer, const QList<ScreenInfo>& screens);

    QString heading() const { return heading_; }
    QString text() const { return text_; }
    std::optional<PickedColor> color() const { return color_; }
    // Shown and not fading.
    bool fullyShown() const { return isVisible() && fade_.state() != QAbstractAnimation::Running; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void present(QPoint pointer, const QList<ScreenInfo>& screens);
    void fadeOut();
    QFont headingFont() const;
    QFont textFont() const;

    QString heading_;
    QString text_;
    std::optional<PickedColor> color_;
    QTimer hideTimer_;
    QPropertyAnimation fade_;
};

class ColorLoupe final : public QWidget {
    Q_OBJECT
public:
    // Pixels shown on each side of the centre pixel, and the size of one on screen.
    static constexpr int kRadius = 6;
    static constexpr int kZoom = 9;
    // The gap between the pointer and the loupe's nearest corner.
    static constexpr int kGap = 24;

    explicit ColorLoupe(QWidget* parent = nullptr);

    // The device pixels the loupe shows around `pointer`.
    static QRect sampledArea(QPoint pointer);
    // The loupe's top-left corner for a loupe of `size`: below and right of the pointer, flipped
    // to the left or above when it would leave the pointer's screen; never over sampledArea.
    // Everything in points, the screens' units.
    static QPoint origin(QPoint pointer, QSize size, const QList<ScreenInfo>& screens);
    // The same for a window of `size` kept `gap` clear of the rectangle `keepClear` (the magnifier
    // lens beside the square it shows): right of and below it, flipped to its left or above it
    // where the window would leave the screen that holds the rectangle's centre. Points.
    static QPoint originBeside(const QRect& keepClear, QSize size, const QList<ScreenInfo>& screens, int gap = kGap);

    // Shows the pixels `pixels` (sampledArea(pointer)'s size) next to `pointer` (device pixels).
    void showAt(QPoint pointer, const QImage& pixels, const QList<ScreenInfo>& screens);
    const QImage& pixels() const { return pixels_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage pixels_;
};

// Device pixels of the desktop to Qt's logical coordinates for a window, and back.
QPoint logicalFromDevice(QPoint device);
QPoint deviceFromLogical(QPoint logical);

} // namespace tocka
