/*
 * Tells whether a compositing manager runs, by looking for an owner of the _NET_WM_CM_Sn selection
 * on each X screen.
 */
#include "platform/linux/x11_compositor.h"

#include <cstdlib>
#include <string>

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace tocka {

bool compositorRunning() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Without an X11 application object, as on Wayland, the answer is yes.
    if (!x11) return true;
    xcb_connection_t* conn = x11->connection();
    if (!conn || xcb_connection_has_error(conn)) return false;
    const int screens = xcb_setup_roots_length(xcb_get_setup(conn));
    for (int n = 0; n < screens; ++n) {
        const std::string name = "_NET_WM_CM_S" + std::to_string(n);
        // The 1 asks for the atom only if it exists, so the question doesn't create it on the
        // server.
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 1, uint16_t(name.size()), name.c_str()), nullptr);
        if (!atom) continue;
        const xcb_atom_t selection = atom->atom;
        std::free(atom);
        if (selection == XCB_ATOM_NONE) continue; // nobody ever created it: no compositor
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, selection), nullptr);
        const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
        // `owner` is null when the request failed; free() accepts that, and the screen counts as
        // having no compositor.
        std::free(owner);
        if (owned) return true;
    }
    return false;
}

} // namespace tocka
