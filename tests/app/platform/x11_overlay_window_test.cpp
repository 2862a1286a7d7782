// An overlay window made on a connection of its own is what tocka's overlays are on a real X
// server: override-redirect, 32-bit, named, out of the taskbar, and every pointer position over
// it belongs to the window below (clicks pass through); it moves, maps and unmaps as asked and
// is gone with its owner.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <QRect>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_overlay_window.h"
#include "tests/app/platform/x_server_test.h"

namespace tocka {
namespace {

class X11OverlayWindowXServer : public XServerTest {
protected:
    struct Seen {
        bool exists = false;
        bool overrideRedirect = false;
        bool viewable = false;
        int depth = 0;
        QRect geometry;
    };
    Seen seen(xcb_window_t window) {
        Seen s;
        XcbPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, window), nullptr));
        XcbPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, window), nullptr));
        if (!attributes || !geometry) return s;
        s.exists = true;
        s.overrideRedirect = attributes->override_redirect;
        s.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        s.depth = geometry->depth;
        s.geometry = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
        return s;
    }
    std::string text(xcb_window_t window, xcb_atom_t property) {
        XcbPtr<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(conn_, xcb_get_property(conn_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr));
        if (!reply) return {};
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           std::size_t(xcb_get_property_value_length(reply.get())));
    }
    // The top-level window the pointer is over at `at`.
    xcb_window_t windowUnder(QPoint at) {
        xcb_warp_pointer(conn_, XCB_WINDOW_NONE, root_, 0, 0, 0, 0, std::int16_t(at.x()), std::int16_t(at.y()));
        XcbPtr<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(conn_, xcb_query_pointer(conn_, root_), nullptr));
        return reply ? reply->child : XCB_WINDOW_NONE;
    }
};

TEST_F(X11OverlayWindowXServer, IsAClickThroughOverrideRedirectArgbWindowThatMovesMapsAndGoes) {
    X11Connection::OpenResult opened = X11Connection::open(display_);
    ASSERT_TRUE(opened.connection) << opened.error.toStdString();
    X11Connection& x = *opened.connection;
    // A plain window underneath, to see where the pointer's positions belong.
    const xcb_window_t below = xcb_generate_id(conn_);
    const std::uint32_t belowValues[] = {1};
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, below, root_, 0, 0, 300, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, belowValues);
    xcb_map_window(conn_, below);
    sync();

    std::unique_ptr<X11OverlayWindow> overlay = X11OverlayWindow::create(x, QRect(50, 60, 40, 30), QStringLiteral("tocka lens test"));
    ASSERT_TRUE(overlay);
    const xcb_window_t id = overlay->id();
    x.roundTrip();
    Seen s = seen(id);
    ASSERT_TRUE(s.exists);
    EXPECT_TRUE(s.overrideRedirect);
    EXPECT_FALSE(s.viewable);
    EXPECT_EQ(s.depth, 32);
    EXPECT_EQ(s.geometry, QRect(50, 60, 40, 30));
    EXPECT_EQ(text(id, XCB_ATOM_WM_NAME), "tocka lens test");
    EXPECT_EQ(text(id, atom("_NET_WM_NAME")), "tocka lens test");
    const std::string states = text(id, atom("_NET_WM_STATE"));
    for (const char* state : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t wanted = atom(state);
        EXPECT_NE(states.find(std::string(reinterpret_cast<const char*>(&wanted), sizeof wanted)), std::string::npos) << state;
    }

    overlay->map();
    x.roundTrip();
    EXPECT_TRUE(seen(id).viewable);
    EXPECT_TRUE(overlay->mapped());
    // Mapped above the window below, and still the pointer over it is over that window.
    EXPECT_EQ(windowUnder(QPoint(70, 75)), below);
    EXPECT_EQ(windowUnder(QPoint(200, 200)), below);

    overlay->setGeometry(QRect(120, 130, 50, 50));
    x.roundTrip();
    EXPECT_EQ(seen(id).geometry, QRect(120, 130, 50, 50));
    EXPECT_EQ(overlay->geometry(), QRect(120, 130, 50, 50));
    overlay->unmap();
    x.roundTrip();
    EXPECT_FALSE(seen(id).viewable);
    overlay->map();
    overlay.reset();
    // The server has done the destroy once the overlay's own connection has had an answer;
    // another connection's round trip says nothing about that one's requests.
    x.roundTrip();
    EXPECT_FALSE(seen(id).exists);
    xcb_destroy_window(conn_, below);
    sync();
}

} // namespace
} // namespace tocka
