#pragma once
// Whether a compositing manager runs on the X server the app shows its windows on: the owner
// of the selection "_NET_WM_CM_S<n>". Without one, translucent windows show garbage where
// they should be clear.

namespace tocka {

// True when a compositing manager owns the selection of an X screen of the app's own display
// connection. On a platform other than X11 (Wayland, offscreen) translucency is the
// platform's business and this says true.
bool compositorRunning();

} // namespace tocka
