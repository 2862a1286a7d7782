#pragma once
// Which on-screen windows the window picker offers, and which one lies under the pointer. The
// desktop lists its windows front to back with what matters about each; the ones kept are
// normal windows or dialogs that are mapped, on the current desktop (or on all of them) and at
// least 40 × 30 points, in the same order. Positions are device pixels of the desktop.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/screenshot/screenshot_geometry.h"

namespace tocka {

struct DesktopWindow {
    std::uint32_t id = 0;  // the client window
    ShotRect frame;        // the client grown by its decorations, client-side shadows cut
    std::string appName;   // the owning app's name, may be empty
    std::string title;     // may be empty
    bool normalOrDialog = true;
    bool mapped = true;
    bool onCurrentDesktop = true;
    bool minimised = false;

    bool operator==(const DesktopWindow&) const = default;
};

namespace CaptureWindowList {

inline constexpr double kMinimumWidthPoints = 40;
inline constexpr double kMinimumHeightPoints = 30;

// The candidates, front to back; `scale` is device pixels per point.
std::vector<DesktopWindow> capturable(const std::vector<DesktopWindow>& frontToBack, double scale);
// The first candidate whose frame holds the point (left and top edges inside, right and bottom
// edges outside).
std::optional<DesktopWindow> windowAt(const std::vector<DesktopWindow>& candidates, ShotPoint point);
// "App — Title", leaving out an empty part; empty when both are. The title is cut to
// `maxTitleCharacters` with an ellipsis.
std::string label(const DesktopWindow& window, std::size_t maxTitleCharacters = 120);

} // namespace CaptureWindowList

} // namespace tocka
