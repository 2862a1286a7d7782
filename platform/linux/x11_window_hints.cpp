/*
 * Changes or reads the state of a window known only by its X id, each call over a short-lived
 * connection of its own. A zero id or a missing server makes a call do nothing, or return no
 * position. The changing calls queue their requests and end with a round trip, so that the server
 * has them before the connection is dropped.
 */
#include "platform/linux/x11_window_hints.h"

#include <array>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

#include "platform/linux/x11_connection.h"

namespace tocka::X11WindowHints {

namespace {

void sendRootMessage(X11Connection& x, xcb_window_t window, xcb_atom_t type, std::array<uint32_t, 5> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    for (std::size_t i = 0; i < data.size(); ++i) event.data.data32[i] = data[i];
    xcb_send_event(x.raw(), 0, x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

} // namespace

void setOnAllDesktops(quint32 window) {
    if (!window) return;
    auto x = X11Connection::open().connection;
    if (!x) return;
    const uint32_t all = 0xFFFFFFFF;
    const xcb_atom_t desktop = x->atom("_NET_WM_DESKTOP");
    // A window manager reads this property when it takes on a window; the message after it serves
    // a window that is already managed. Both are sent, so either case is covered.
    xcb_change_property(x->raw(), XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32, 1, &all);
    sendRootMessage(*x, window, desktop, {all, 2, 0, 0, 0});
    const xcb_atom_t state = x->atom("_NET_WM_STATE");
    const xcb_atom_t sticky = x->atom("_NET_WM_STATE_STICKY");
    // 1 adds the state. The 2 is the source, a pager, and stands in the fourth slot here but in
    // the second for the desktop message.
    sendRootMessage(*x, window, state, {1, sticky, 0, 2, 0});
    x->roundTrip();
}

void activate(quint32 window) {
    if (!window) return;
    auto x = X11Connection::open().connection;
    if (!x) return;
    sendRootMessage(*x, window, x->atom("_NET_ACTIVE_WINDOW"), {2, 0, 0, 0, 0});
    x->roundTrip();
}

// Has the window declare that it takes input before asking for activation and setting the focus,
// since a window manager may withhold focus from a window whose hints say otherwise.
void takeKeyboard(quint32 window) {
    if (!window) return;
    auto x = X11Connection::open().connection;
    if (!x) return;
    xcb_connection_t* c = x->raw();
    // WM_HINTS: flags, input, initial state, icon pixmap, icon window, icon x, y, mask, group.
    std::array<uint32_t, 9> hints{};
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr);
    if (reply) {
        const int length = xcb_get_property_value_length(reply);
        // At most 36 bytes are copied, whatever the server returns. A property of 8 words leaves
        // the ninth, the group, at 0, and a missing one leaves all nine at 0.
        if (reply->format == 32 && length > 0)
            std::memcpy(hints.data(), xcb_get_property_value(reply), std::min<std::size_t>(std::size_t(length), sizeof hints));
        std::free(reply);
    }
    // Sets one bit and keeps the rest, so icon, group and initial state survive the rewrite.
    hints[0] |= 1u; // InputHint
    hints[1] = 1;   // takes input
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints.data());
    sendRootMessage(*x, window, x->atom("_NET_ACTIVE_WINDOW"), {2, 0, 0, 0, 0});
    // Should the window stop being viewable later, the focus falls back to its parent.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    x->roundTrip();
}

std::optional<std::pair<int, int>> clientPosition(quint32 window) {
    if (!window) return std::nullopt;
    auto x = X11Connection::open().connection;
    if (!x) return std::nullopt;
    // Translates the window's own origin to the root, so a frame is not counted: a client area 5
    // right of and 30 below a frame at (100, 100) gives (105, 130).
    xcb_translate_coordinates_reply_t* reply =
        xcb_translate_coordinates_reply(x->raw(), xcb_translate_coordinates(x->raw(), window, x->root(), 0, 0), nullptr);
    if (!reply) return std::nullopt;
    const std::pair<int, int> at{reply->dst_x, reply->dst_y};
    std::free(reply);
    return at;
}

// Static gravity makes x and y the client area's own position, so a result of clientPosition() can
// be passed back unchanged.
void placeClient(quint32 window, int x, int y) {
    if (!window) return;
    auto conn = X11Connection::open().connection;
    if (!conn) return;
    // Static gravity (10), x and y given (bits 8 and 9), asked as a pager would (source 2, bit 12).
    const uint32_t flags = 10u | (1u << 8) | (1u << 9) | (2u << 12);
    // The flags come to 8970. The width and height bits are unset, so the zeros do not resize; a
    // negative coordinate keeps its bits, -5 going out as 0xFFFFFFFB.
    sendRootMessage(*conn, window, conn->atom("_NET_MOVERESIZE_WINDOW"),
                    {flags, uint32_t(x), uint32_t(y), 0, 0});
    conn->roundTrip();
}

} // namespace tocka::X11WindowHints
