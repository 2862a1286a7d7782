#pragma once
// The drag-to-edge preview: one window over the place a dragged window will land. Override-
// redirect, click-through and never focused; filled with the palette's highlight colour at 18 %
// with a 2 px border at 70 % and corners of radius 12. Moving from one zone to another glides
// the window there in 0.12 s. Without a compositor only the outline shows (the window is shaped
// to it). Made on first show and kept. Main thread only.

#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QRect>

class QVariantAnimation;
class QWidget;

namespace tocka {

class SnapPreview final : public QObject {
    Q_OBJECT
public:
    static constexpr int kGlideMs = 120;
    static constexpr double kFillAlpha = 0.18;
    static constexpr double kBorderAlpha = 0.7;
    static constexpr int kBorderWidth = 2;
    static constexpr int kRadius = 12;

    // `toLogical` turns a rectangle of the desktop's device pixels into Qt's logical points;
    // `compositorActive` says whether translucency works (empty: ask the X server).
    explicit SnapPreview(std::function<QRect(const QRect&)> toLogical, std::function<bool()> compositorActive = {},
                         QObject* parent = nullptr);
    ~SnapPreview() override;

    // Shows the preview over `pixels` (device pixels of the desktop): at once when hidden, gliding
    // when it shows elsewhere.
    void show(const QRect& pixels);
    void hide();

    // The window, once made.
    QWidget* window() const;
    bool isVisible() const;
    bool outlineOnly() const { return outlineOnly_; }

private:
    class Panel;

    std::function<QRect(const QRect&)> toLogical_;
    std::function<bool()> compositorActive_;
    QPointer<Panel> panel_;
    QVariantAnimation* glide_ = nullptr;
    bool outlineOnly_ = false;
};

} // namespace tocka
