#pragma once
// The window picker of a window screenshot: the area selector's overlay drawn its own way. Every
// screen is dimmed lightly; the window under the pointer is tinted and outlined in the brand
// blue with "App — Title" in a dark pill, and a click takes it. Escape, or a click where no
// window is, hands back nothing. The overlay's accessible name is the label of the window under
// the pointer, or the hint while there is none.
//
// Window frames are device pixels of the desktop; the overlays work in points. Main thread only.

#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>

#include "app/recorder/area_selection.h"
#include "core/screenshot/capture_window_list.h"

namespace tocka {

class WindowPickerView final : public SelectionView {
    Q_OBJECT
public:
    static QString hint() { return QStringLiteral("Click a window to capture it \u00B7 Esc to cancel"); }

    WindowPickerView(const ScreenInfo& screen, QImage still, std::vector<DesktopWindow> candidates);

    // Called once with the window clicked, or none (Escape, a click on no window).
    std::function<void(std::optional<DesktopWindow>)> onPick;
    // The window under the pointer changed (global point in points).
    std::function<void(std::optional<DesktopWindow>)> onHighlight;

    void setHighlighted(const std::optional<DesktopWindow>& window);
    const std::optional<DesktopWindow>& highlighted() const { return highlighted_; }
    // The candidate under a global point (points of the desktop).
    std::optional<DesktopWindow> windowAt(QPointF global) const;
    // A window's frame in this view's coordinates.
    QRectF viewRect(const DesktopWindow& window) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<DesktopWindow> candidates_;
    std::optional<DesktopWindow> highlighted_;
};

class WindowPicker : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(std::optional<DesktopWindow>)>;

    WindowPicker(Screens& screens, ScreenCapture* capture, std::function<bool()> compositor, QObject* parent = nullptr);
    ~WindowPicker() override;

    // Shows the overlays over `candidates` (front to back) and returns; `completion` runs once.
    void begin(std::vector<DesktopWindow> candidates, Completion completion);
    bool active() const { return !views_.empty(); }
    std::vector<WindowPickerView*> views() const;

private:
    void finish(std::optional<DesktopWindow> window);
    void highlight(const std::optional<DesktopWindow>& window);
    void moveGrabTo(QPoint global);
    void closeViews();

    Screens& screens_;
    ScreenCapture* capture_;
    std::function<bool()> compositor_;
    std::vector<QPointer<WindowPickerView>> views_;
    Completion completion_;
};

} // namespace tocka
