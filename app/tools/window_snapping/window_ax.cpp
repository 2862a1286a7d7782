/*
 * Translates between the window mover's desktop pixels and the two spaces used for snapping.
 * Desktop and window space differ by the primary monitor's origin, and window and screen space by
 * a flip about its height. All of these conversions draw on the same monitor list, which is kept
 * for as long as a Pass lives.
 */
#include "app/tools/window_snapping/window_ax.h"

#include <cmath>

namespace tocka {

namespace {

SnapRect snapRectOf(const QRect& r) { return {double(r.x()), double(r.y()), double(r.width()), double(r.height())}; }

} // namespace

QList<MoverMonitor> WindowAX::monitors() {
    // Outside a pass nothing is kept, so each call reads the monitors afresh.
    if (passes_ == 0) return mover_.monitors();
    if (!passMonitors_) passMonitors_ = mover_.monitors();
    return *passMonitors_;
}

QPoint WindowAX::primaryOrigin() {
    const QList<MoverMonitor> monitors = this->monitors();
    return monitors.isEmpty() ? QPoint() : monitors.first().frame.topLeft();
}

std::optional<MovableWindow> WindowAX::windowAt(SnapPoint point) {
    const QPoint origin = primaryOrigin();
    // Rounding down picks the pixel that holds the point on either side of the origin: -0.5 gives
    // -1, where a plain cast would give 0.
    return mover_.windowAt(QPoint(int(std::floor(point.x)) + origin.x(), int(std::floor(point.y)) + origin.y()));
}

std::optional<SnapRect> WindowAX::frame(MovableWindow window) {
    const std::optional<QRect> f = mover_.frame(window);
    if (!f) return std::nullopt;
    return snapRectOf(f->translated(-primaryOrigin()));
}

void WindowAX::setFrame(MovableWindow window, const SnapRect& frame) {
    const SnapRect s = frame.standardized();
    const QRect r(int(std::lround(s.x)), int(std::lround(s.y)), int(std::lround(s.width)), int(std::lround(s.height)));
    mover_.setFrame(window, r.translated(primaryOrigin()));
}

std::vector<SnapScreen> WindowAX::snapScreens() {
    const QList<MoverMonitor> monitors = this->monitors();
    std::vector<SnapScreen> out;
    if (monitors.isEmpty()) return out;
    const QPoint origin = monitors.first().frame.topLeft();
    const double h = monitors.first().frame.height();
    // Every monitor is flipped about the primary's height, not its own. Beside a 1080 px high
    // primary, a 1024 px high monitor with its top at the same level has its bottom edge 56 above
    // the primary's.
    for (const MoverMonitor& m : monitors) {
        const QRect visible = m.visibleFrame.isEmpty() ? m.frame : m.visibleFrame;
        out.push_back({SnapMath::flip(snapRectOf(m.frame.translated(-origin)), h),
                       SnapMath::flip(snapRectOf(visible.translated(-origin)), h)});
    }
    return out;
}

double WindowAX::mainDisplayHeight() {
    const QList<MoverMonitor> monitors = this->monitors();
    return monitors.isEmpty() ? 0 : monitors.first().frame.height();
}

SnapPoint WindowAX::fromDesktop(QPoint pixels) {
    const QPoint p = pixels - primaryOrigin();
    return {double(p.x()), double(p.y())};
}

QRect WindowAX::toDesktop(const SnapRect& screenRect) {
    // The same flip works in both directions. Rounding follows it, and the origin is added last,
    // undoing fromDesktop's shift.
    const SnapRect w = SnapMath::flip(screenRect, mainDisplayHeight());
    return QRect(int(std::lround(w.x)), int(std::lround(w.y)), int(std::lround(w.width)), int(std::lround(w.height)))
        .translated(primaryOrigin());
}

} // namespace tocka
