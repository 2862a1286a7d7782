#pragma once
// What a screenshot needs to know of the X server before and around a grab: whether another
// program holds the keyboard or the pointer right now (a lock screen, a menu, a password prompt:
// an overlay that needs both would show and take no input), and whether windows this program
// hid are really off the screen yet.

#include <optional>
#include <vector>

#include <QString>

namespace tocka::X11CaptureProbe {

// None when both could be taken (they are let go at once); else the reason, ready to show.
std::optional<QString> heldByAnotherProgram(const QString& displayName = {});

// How many of the windows are still mapped and viewable (a destroyed one counts as gone).
int stillShown(const std::vector<quint32>& windows, const QString& displayName = {});

} // namespace tocka::X11CaptureProbe
