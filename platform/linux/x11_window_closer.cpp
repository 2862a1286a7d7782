/*
 * Walks the window manager's client list, picks the windows that declare the given process id and
 * queues a close request to the root for each. The returned count is of requests sent, not windows
 * gone: a program may still ask its user or refuse.
 */
#include "platform/linux/x11_window_closer.h"

#include <xcb/xcb.h>

#include "platform/linux/x11_connection.h"

namespace tocka {

int X11WindowCloser::closeWindowsOf(std::int32_t pid, const QString& displayName) {
    if (pid <= 0) return 0;
    X11Connection::OpenResult opened = X11Connection::open(displayName);
    if (!opened.connection) return 0;
    X11Connection& x = *opened.connection;
    const auto clients = x.windowList(x.root(), "_NET_CLIENT_LIST");
    if (!clients) return 0;
    const xcb_atom_t close = x.atom("_NET_CLOSE_WINDOW");
    int asked = 0;
    for (xcb_window_t w : *clients) {
        const auto owner = x.cardinal(w, "_NET_WM_PID");
        // A window that declares no process id cannot be matched and is skipped.
        if (!owner || std::int32_t(*owner) != pid) continue;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = w;
        message.type = close;
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = 2; // a request from a pager or task bar: the user's own
        xcb_send_event(x.raw(), 0, x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        ++asked;
    }
    // Pushes out the queued messages and waits for the server before the connection goes out of
    // scope.
    x.roundTrip();
    return asked;
}

} // namespace tocka
