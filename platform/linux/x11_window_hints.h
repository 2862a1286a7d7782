#pragma once
// Small requests about windows the window manager handles: keep one of tocka's windows on every
// desktop, and hand the keyboard focus back to another app's window. Each opens a short
// connection to $DISPLAY and does nothing when the display cannot be reached.

#include <optional>
#include <utility>

#include <QtGlobal>

namespace tocka::X11WindowHints {

// Marks the window sticky (_NET_WM_DESKTOP 0xFFFFFFFF, _NET_WM_STATE_STICKY) so it shows on every
// desktop; for a window not mapped yet, and asked again of the manager for a mapped one.
void setOnAllDesktops(quint32 window);
// Asks the window manager to activate the window (_NET_ACTIVE_WINDOW, as a pager would).
void activate(quint32 window);
// Gives one of tocka's own mapped windows the keyboard although it was shown without taking it:
// marks it as taking input (WM_HINTS), asks the window manager to activate it and sets the
// input focus on it.
void takeKeyboard(quint32 window);
// Where the window's own content is on the screen (device pixels), whatever frame the window
// manager put around it; none when it cannot be asked.
std::optional<std::pair<int, int>> clientPosition(quint32 window);
// Asks the window manager to put the window's content (not its frame) at x, y (device pixels):
// _NET_MOVERESIZE_WINDOW with static gravity.
void placeClient(quint32 window, int x, int y);

} // namespace tocka::X11WindowHints
