/*
 * Keeps scripted windows in a map so that code which moves windows can be tested without a
 * desktop. A lookup of an unknown window gets an empty or default answer, and setFrame updates the
 * stored frame that frame and windowAt report afterwards.
 */
#include "platform/fake/fake_window_mover.h"

namespace tocka {

std::optional<MovableWindow> FakeWindowMover::focusedWindow() {
    if (focused && windows.contains(*focused)) return focused;
    return std::nullopt;
}

std::optional<MovableWindow> FakeWindowMover::windowAt(QPoint point) {
    // The map is sorted by id and the highest is on top, so the walk runs backwards and the first
    // hit is the topmost window.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (it->second.frame.contains(point)) return it->first;
    return std::nullopt;
}

std::optional<QRect> FakeWindowMover::frame(MovableWindow window) {
    const auto it = windows.find(window);
    if (it == windows.end()) return std::nullopt;
    return it->second.frame;
}

WindowSizeRules FakeWindowMover::sizeRules(MovableWindow window) {
    const auto it = windows.find(window);
    return it == windows.end() ? WindowSizeRules{} : it->second.rules;
}

qint64 FakeWindowMover::pid(MovableWindow window) {
    const auto it = windows.find(window);
    return it == windows.end() ? 0 : it->second.pid;
}

void FakeWindowMover::setFrame(MovableWindow window, const QRect& frame) {
    // Logged before the lookup, so the log holds the frame as asked, even for an unknown window.
    moves.push_back({window, frame});
    const auto it = windows.find(window);
    if (it == windows.end()) return;
    QRect placed = frame;
    const WindowSizeRules& r = it->second.rules;
    // With a step of 10, a width of 805 becomes 805 - 5 = 800; the guard also keeps a step of 0
    // out of the modulo.
    if (r.widthStep > 1) placed.setWidth(frame.width() - frame.width() % int(r.widthStep));
    if (r.heightStep > 1) placed.setHeight(frame.height() - frame.height() % int(r.heightStep));
    it->second.frame = placed;
}

} // namespace tocka
