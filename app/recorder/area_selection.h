#pragma once
// The area picker of an area recording and of an area screenshot: a frameless overlay on every
// screen, above everything, on which the user drags a rectangle. Releasing the drag hands back
// that screen and rectangle (in the screen's own points, top-left origin); Escape, a click
// without a drag or a rectangle smaller than the look's minimum (80 points for a recording)
// on either side hand back nothing. The two differ only in their look (AreaSelectionLook). The overlays take the keyboard and
// the pointer while they are up. Without a compositor a translucent window cannot show what
// lies below, so each overlay paints a dimmed still of its screen instead.
//
// Main thread only.

#include <functional>
#include <optional>
#include <vector>

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QPainter;

#include "platform/ports/screens.h"

namespace tocka {

class ScreenCapture;

// What an overlay says, how it dims and what it accepts.
struct AreaSelectionLook {
    QString title = QStringLiteral("Choose the area to record");
    QString hint = QStringLiteral("Drag to choose the area to record. Press Esc to cancel.");
    double minimumSide = 80; // points
    double dim = 0.35;
    // The hint and the size label in dark pills, the label under the selection (the screenshot
    // look); the accessible name is then the hint, and the selection's size while one is drawn.
    bool pills = false;
};

// One screen's overlay: dims everything but the current selection.
class SelectionView : public QWidget {
    Q_OBJECT
public:
    // `still`: the screen as it looked, drawn under the dimming; null to draw over what is below.
    SelectionView(const ScreenInfo& screen, QImage still, QWidget* parent = nullptr,
                  AreaSelectionLook look = AreaSelectionLook{});

    // Called once with the selection in view coordinates (none after a click or Escape).
    std::function<void(std::optional<QRect>)> onFinish;
    // The pointer moved onto another place of the desktop without a button held (global point).
    std::function<void(QPoint)> onHover;

    std::optional<QRect> current() const { return current_; }
    const ScreenInfo& screen() const { return screen_; }

    static QString hintText() { return AreaSelectionLook{}.hint; }
    const AreaSelectionLook& look() const { return look_; }

    // Takes the pointer and the keyboard, and takes them again once the window is on screen: X refuses
    // a grab for a window not yet mapped, which on a busy machine left Escape with nowhere to go.
    void holdInput();
    // Lets them go; an exposure no longer takes them back.
    void releaseInput();
    // Whether the X server gave this overlay both the keyboard and the pointer at the last try
    // (another program holding either makes the grab fail).
    bool inputGranted() const { return inputGranted_; }
    // Takes them again when this overlay holds them (a grab refused a moment ago may be free now).
    void retryInput() {
        if (holdsInput_) grabInput();
    }

protected:
    // Draws `text` in a dark pill centred on `centre` (the screenshot look's hint).
    void drawHintPill(QPainter& painter, const QString& text, QPointF centre) const;
    QFont pillFont() const;
    // The screen as it was when the overlay opened (clear without a still).
    void paintStill(QPainter& painter) const;
    // Dims the overlay (over the still when there is one).
    void paintDimmedBackground(QPainter& painter, double dim) const;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report(std::optional<QRect> rect);
    void grabInput();

    void paintPillLook(QPainter& painter);

    ScreenInfo screen_;
    QImage still_;
    AreaSelectionLook look_;
    std::optional<QPointF> origin_;
    std::optional<QRect> current_;
    bool holdsInput_ = false;
    bool inputGranted_ = false;
};

// Of overlays laid one on each screen, the one on the screen under `global` (else the first) holds
// the pointer and the keyboard; the others let go.
template <class View>
void moveOverlayGrabTo(const std::vector<QPointer<View>>& views, QPoint global) {
    View* target = nullptr;
    for (const auto& view : views)
        if (view && view->screen().frame.contains(global)) target = view;
    if (!target && !views.empty()) target = views.front();
    if (!target || QWidget::mouseGrabber() == target) return;
    for (const auto& view : views)
        if (view && view != target) view->releaseInput();
    target->holdInput();
}

class AreaSelectionController : public QObject {
    Q_OBJECT
public:
    struct Result {
        ScreenInfo screen;
        QRect area; // the screen's own points, top-left origin
    };
    using Completion = std::function<void(std::optional<Result>)>;

    // `capture` (may be null) gives the stills when `compositor` says no compositor runs.
    AreaSelectionController(Screens& screens, ScreenCapture* capture, std::function<bool()> compositor,
                            QObject* parent = nullptr, AreaSelectionLook look = AreaSelectionLook{});
    ~AreaSelectionController() override;

    // Shows the overlays and returns; `completion` runs once, later. Nothing while one runs.
    void begin(Completion completion);
    bool active() const { return !views_.empty(); }
    // The overlays, one per screen in the screens' order, while a pick runs.
    std::vector<SelectionView*> views() const;

private:
    void finish(const ScreenInfo& screen, std::optional<QRect> rect);
    void closeViews();
    void moveGrabTo(QPoint global);

    Screens& screens_;
    ScreenCapture* capture_;
    std::function<bool()> compositor_;
    AreaSelectionLook look_;
    std::vector<QPointer<SelectionView>> views_;
    Completion completion_;
};

} // namespace tocka
