/*
 * Narrows the desktop's windows to those worth offering, finds the one under a point and words its
 * label. capturable keeps the order it is given, and windowAt relies on that: with frames
 * overlapping, the first hit is the frontmost window.
 */
#include "core/screenshot/capture_window_list.h"

#include "core/foundation/unicode_text.h"

namespace tocka::CaptureWindowList {

std::vector<DesktopWindow> capturable(const std::vector<DesktopWindow>& frontToBack, double scale) {
    // A scale below 1, or not a number, counts as 1. At scale 2 the limits become 80 × 60 pixels,
    // and a window of just that size stays.
    const double s = scale >= 1 ? scale : 1.0;
    std::vector<DesktopWindow> out;
    for (const DesktopWindow& window : frontToBack) {
        if (!window.normalOrDialog || !window.mapped || !window.onCurrentDesktop || window.minimised) continue;
        if (window.frame.width < kMinimumWidthPoints * s || window.frame.height < kMinimumHeightPoints * s) continue;
        out.push_back(window);
    }
    return out;
}

std::optional<DesktopWindow> windowAt(const std::vector<DesktopWindow>& candidates, ShotPoint point) {
    for (const DesktopWindow& window : candidates)
        if (window.frame.contains(point)) return window;
    return std::nullopt;
}

std::string label(const DesktopWindow& window, std::size_t maxTitleCharacters) {
    std::string title = window.title;
    // One line: a title's line breaks become spaces.
    for (char& c : title)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    // Counting in graphemes keeps an accented letter or emoji whole at the cut. The ellipsis comes
    // on top of the limit: 121 characters become 120 and the ellipsis.
    if (UnicodeText::graphemeCount(title) > maxTitleCharacters)
        title = std::string(UnicodeText::graphemePrefix(title, maxTitleCharacters)) + "\u2026";
    if (window.appName.empty()) return title;
    if (title.empty()) return window.appName;
    return window.appName + " \u2014 " + title;
}

} // namespace tocka::CaptureWindowList
