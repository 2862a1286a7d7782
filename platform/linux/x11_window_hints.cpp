#include "platform/linux/x11_window_hints.h"

#include <array>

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
    xcb_change_property(x->raw(), XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32, 1, &all);
    sendRootMessage(*x, window, desktop, {all, 2, 0, 0, 0});
    const xcb_atom_t state = x->atom("_NET_WM_STATE");
    const xcb_atom_t sticky = x->atom("_NET_WM_STATE_STICKY");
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

} // namespace tocka::X11WindowHints
