#pragma once
// Asks the window manager to close every window of a process, as a click on their close buttons
// does: _NET_CLOSE_WINDOW for each window of _NET_CLIENT_LIST whose _NET_WM_PID is the process.

#include <cstdint>

#include <QString>

namespace tocka {

namespace X11WindowCloser {
// How many windows were asked to close; 0 when the process has none (or there is no display).
int closeWindowsOf(std::int32_t pid, const QString& displayName = {});
} // namespace X11WindowCloser

} // namespace tocka
