/*
 * Asks the window manager and X server for panel behaviour over the X connection Qt already holds.
 * Each entry point fetches that connection, does nothing when there is none or the window is null,
 * and flushes its queued requests before returning. State changes travel as messages to the root
 * window, while the input shape is set on the window directly through XFixes.
 */
#include "platform/linux/x11_panel_window.h"

#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace tocka {
namespace {

// The connection stays Qt's: callers must not close it. Null when the application does not run on
// X11 or the connection is already in error.
xcb_connection_t* panelConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* conn = x11 ? x11->connection() : nullptr;
    return conn && xcb_connection_has_error(conn) == 0 ? conn : nullptr;
}

// Costs one round trip per call, as nothing is cached. The 0 (only_if_exists) has the server
// create an unknown name; XCB_ATOM_NONE is left for a failed request.
xcb_atom_t panelAtom(xcb_connection_t* c, std::string_view name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// Queues the message without flushing. The two substructure masks deliver it to the window
// manager, which selects them on the root.
void sendPanelMessage(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, std::array<uint32_t, 5> data) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = type;
    for (size_t i = 0; i < data.size(); ++i) ev.data.data32[i] = data[i];
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
}

constexpr uint32_t kPanelStateRemove = 0;
constexpr uint32_t kPanelStateAdd = 1;
constexpr uint32_t kPanelSourceApplication = 1;

} // namespace

void setX11PanelStates(QWindow* window, bool above) {
    xcb_connection_t* c = panelConnection();
    if (!c || !window) return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t state = panelAtom(c, "_NET_WM_STATE");
    sendPanelMessage(c, id, state,
                     {kPanelStateAdd, panelAtom(c, "_NET_WM_STATE_SKIP_TASKBAR"), panelAtom(c, "_NET_WM_STATE_SKIP_PAGER"),
                      kPanelSourceApplication, 0});
    // A state message has room for two properties, so taskbar and pager share the one before; here
    // the second slot is 0, unused.
    sendPanelMessage(c, id, state, {kPanelStateAdd, panelAtom(c, "_NET_WM_STATE_STICKY"), 0, kPanelSourceApplication, 0});
    // 0xFFFFFFFF means all desktops. The source sits in the second slot here, but in the fourth of
    // a state message.
    sendPanelMessage(c, id, panelAtom(c, "_NET_WM_DESKTOP"), {0xFFFFFFFFu, kPanelSourceApplication, 0, 0, 0});
    sendPanelMessage(c, id, state,
                     {above ? kPanelStateAdd : kPanelStateRemove, panelAtom(c, "_NET_WM_STATE_ABOVE"), 0, kPanelSourceApplication, 0});
    xcb_flush(c);
}

void setX11PanelAbove(QWindow* window, bool above) {
    xcb_connection_t* c = panelConnection();
    if (!c || !window) return;
    sendPanelMessage(c, static_cast<xcb_window_t>(window->winId()), panelAtom(c, "_NET_WM_STATE"),
                     {above ? kPanelStateAdd : kPanelStateRemove, panelAtom(c, "_NET_WM_STATE_ABOVE"), 0, kPanelSourceApplication, 0});
    xcb_flush(c);
}

void setX11InputShape(QWindow* window, const QRegion& logicalRegion) {
    xcb_connection_t* c = panelConnection();
    if (!c || !window) return;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!ext || !ext->present) return;
    // XFixes wants the client's version announced before other requests, and regions need version
    // 2. The reply's content is not used, only freed.
    std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 2, 0), nullptr));
    const auto id = static_cast<xcb_window_t>(window->winId());
    constexpr uint8_t kShapeInput = 2; // ShapeInput of the SHAPE extension
    if (logicalRegion.isEmpty()) {
        // No region at all removes the input shape, so the whole window takes clicks again; a
        // region object without rectangles would let every click through.
        xcb_xfixes_set_window_shape_region(c, id, kShapeInput, 0, 0, XCB_NONE);
        xcb_flush(c);
        return;
    }
    const double ratio = window->devicePixelRatio();
    std::vector<xcb_rectangle_t> rects;
    for (const QRect& r : logicalRegion) {
        // Rounds outward, so a partly covered device pixel still takes input: at ratio 1.5, x 1
        // and width 3 span 1.5 to 6.0, giving x 1 and width 5.
        const QRect d = QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio).toAlignedRect();
        rects.push_back({static_cast<int16_t>(d.x()), static_cast<int16_t>(d.y()), static_cast<uint16_t>(d.width()),
                         static_cast<uint16_t>(d.height())});
    }
    const xcb_xfixes_region_t region = xcb_generate_id(c);
    xcb_xfixes_create_region(c, region, static_cast<uint32_t>(rects.size()), rects.data());
    xcb_xfixes_set_window_shape_region(c, id, kShapeInput, 0, 0, region);
    // The server has copied the region into the window's shape by the time it handles this, as
    // requests run in order.
    xcb_xfixes_destroy_region(c, region);
    xcb_flush(c);
}

} // namespace tocka
