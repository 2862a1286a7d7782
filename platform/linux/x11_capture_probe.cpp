/*
 * Counts which of the given windows the X server still shows, asking over a connection of its own.
 */
#include "platform/linux/x11_capture_probe.h"

#include <xcb/xcb.h>

#include "platform/linux/x11_connection.h"

namespace tocka::X11CaptureProbe {

int stillShown(const std::vector<quint32>& windows, const QString& displayName) {
    if (windows.empty()) return 0;
    X11Connection::OpenResult opened = X11Connection::open(displayName);
    if (!opened.connection) return 0;
    xcb_connection_t* c = opened.connection->raw();
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    // All requests are sent before the first reply is awaited, so ten windows cost about one round
    // trip instead of ten.
    for (quint32 window : windows) cookies.push_back(xcb_get_window_attributes(c, window));
    int shown = 0;
    for (auto cookie : cookies) {
        XcbPtr<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(c, cookie, nullptr));
        if (reply && reply->map_state == XCB_MAP_STATE_VIEWABLE) ++shown;
    }
    return shown;
}

} // namespace tocka::X11CaptureProbe
