#pragma once
// Windows for tests: a scripted list of windows with frames, the focused one, monitors, and a log
// of the moves and bells. A move takes the frame as asked unless the window has a size step,
// which rounds the size down to it the way a terminal's window manager would.

#include <map>
#include <vector>

#include "platform/ports/window_mover.h"

namespace tocka {

class FakeWindowMover final : public WindowMover {
public:
    struct Window {
        QRect frame;
        qint64 pid = 0;
        WindowSizeRules rules;
    };

    Availability availability = Availability::yes();
    std::map<MovableWindow, Window> windows; // the stacking order is the id order, highest on top
    std::optional<MovableWindow> focused;
    QList<MoverMonitor> monitorList;
    int bells = 0;
    int monitorReads = 0;
    std::vector<std::pair<MovableWindow, QRect>> moves;

    Availability available() override { return availability; }
    std::optional<MovableWindow> focusedWindow() override;
    std::optional<MovableWindow> windowAt(QPoint point) override;
    std::optional<QRect> frame(MovableWindow window) override;
    WindowSizeRules sizeRules(MovableWindow window) override;
    qint64 pid(MovableWindow window) override;
    void setFrame(MovableWindow window, const QRect& frame) override;
    QList<MoverMonitor> monitors() override {
        ++monitorReads;
        return monitorList;
    }
    void bell() override { ++bells; }
};

} // namespace tocka
