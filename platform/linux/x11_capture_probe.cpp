#include "platform/linux/x11_capture_probe.h"

#include <xcb/xcb.h>

#include "platform/linux/x11_connection.h"

namespace tocka::X11CaptureProbe {

std::optional<QString> heldByAnotherProgram(const QString& displayName) {
    X11Connection::OpenResult opened = X11Connection::open(displayName);
    if (!opened.connection) return opened.error;
    xcb_connection_t* c = opened.connection->raw();
    const xcb_window_t root = opened.connection->root();
    XcbPtr<xcb_grab_keyboard_reply_t> keyboard(xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    XcbPtr<xcb_grab_pointer_reply_t> pointer(xcb_grab_pointer_reply(
        c,
        xcb_grab_pointer(c, 0, root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                         XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME),
        nullptr));
    const bool keyboardTaken = keyboard && keyboard->status == XCB_GRAB_STATUS_SUCCESS;
    const bool pointerTaken = pointer && pointer->status == XCB_GRAB_STATUS_SUCCESS;
    if (keyboardTaken) xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    if (pointerTaken) xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    opened.connection->roundTrip();
    if (keyboardTaken && pointerTaken) return std::nullopt;
    return QStringLiteral("Another program is holding the keyboard or mouse. Try again.");
}

int stillShown(const std::vector<quint32>& windows, const QString& displayName) {
    if (windows.empty()) return 0;
    X11Connection::OpenResult opened = X11Connection::open(displayName);
    if (!opened.connection) return 0;
    xcb_connection_t* c = opened.connection->raw();
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    for (quint32 window : windows) cookies.push_back(xcb_get_window_attributes(c, window));
    int shown = 0;
    for (auto cookie : cookies) {
        XcbPtr<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(c, cookie, nullptr));
        if (reply && reply->map_state == XCB_MAP_STATE_VIEWABLE) ++shown;
    }
    return shown;
}

} // namespace tocka::X11CaptureProbe
