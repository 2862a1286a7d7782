/*
 * Makes a translucent 32-bit window that the window manager does not place and that pointer input
 * passes through. create() checks what the server offers, makes the window and sets its
 * properties, but leaves it unmapped; map() and unmap() then show and hide it. The object
 * remembers the last geometry so that only differences are sent. It holds a reference to the
 * connection, which must outlive it.
 */
#include "platform/linux/x11_overlay_window.h"

#include <array>
#include <cstdint>
#include <cstdlib>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_window_pixels.h"

namespace tocka {

std::unique_ptr<X11OverlayWindow> X11OverlayWindow::create(X11Connection& x, const QRect& pixels, const QString& title) {
    xcb_connection_t* c = x.raw();
    if (x.broken() || pixels.isEmpty()) return nullptr;
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!fixes || !fixes->present) return nullptr;
    const xcb_visualid_t visual = x11ArgbVisual(x.screen());
    if (!visual) return nullptr;
    // The version has to be exchanged before other XFixes requests are used, and regions exist
    // from version 2 on.
    XcbPtr<xcb_xfixes_query_version_reply_t> fixesVersion(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 2, 0), nullptr));
    if (!fixesVersion || fixesVersion->major_version < 2) return nullptr;

    const xcb_colormap_t colormap = xcb_generate_id(c);
    xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap, x.root(), visual);
    const xcb_window_t window = xcb_generate_id(c);
    // In the order of their bits: background, border, override-redirect, colormap.
    const std::array<std::uint32_t, 4> values{0, 0, 1, colormap};
    // Depth and visual may differ from the root window's, so a border pixel and a matching
    // colormap are given; inheriting them could fail with BadMatch. The checked form lets the
    // outcome be awaited below.
    const xcb_void_cookie_t made = xcb_create_window_checked(
        c, 32, window, x.root(), std::int16_t(pixels.x()), std::int16_t(pixels.y()), std::uint16_t(pixels.width()),
        std::uint16_t(pixels.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
        XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values.data());
    if (x.errorOf(made)) {
        xcb_free_colormap(c, colormap);
        x.flush();
        return nullptr;
    }
    // The object owns window and colormap from here on, and its destructor releases both.
    std::unique_ptr<X11OverlayWindow> overlay(new X11OverlayWindow(x, window, colormap, pixels));

    const QByteArray name = title.toUtf8();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, std::uint32_t(name.size()),
                        name.constData());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_NAME"), x.atom("UTF8_STRING"), 8,
                        std::uint32_t(name.size()), name.constData());
    // The array's own closing NUL is counted by sizeof: 5 + 1 + 5 + 1 = 12 bytes, two terminated
    // texts, as WM_CLASS wants them.
    static constexpr char kClass[] = "tocka\0tocka";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kClass, kClass);
    // WM_HINTS: input hint set, no input.
    const std::array<std::uint32_t, 9> hints{1, 0, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, hints.size(),
                        hints.data());
    const std::array<xcb_atom_t, 3> states{x.atom("_NET_WM_STATE_SKIP_TASKBAR"), x.atom("_NET_WM_STATE_SKIP_PAGER"),
                                           x.atom("_NET_WM_STATE_ABOVE")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, states.size(),
                        states.data());
    const xcb_atom_t type = x.atom("_NET_WM_WINDOW_TYPE_UTILITY");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
    // Clicks pass through: nothing of the window takes pointer input.
    constexpr std::uint8_t kShapeInput = 2; // ShapeInput of the SHAPE extension
    const xcb_xfixes_region_t none = xcb_generate_id(c);
    // A region of zero rectangles is empty. The server copies it into the window's input shape, so
    // it can be destroyed right after.
    xcb_xfixes_create_region(c, none, 0, nullptr);
    xcb_xfixes_set_window_shape_region(c, window, kShapeInput, 0, 0, none);
    xcb_xfixes_destroy_region(c, none);
    return overlay;
}

X11OverlayWindow::X11OverlayWindow(X11Connection& x, quint32 window, quint32 colormap, const QRect& geometry)
    : x_(x), window_(window), colormap_(colormap), geometry_(geometry) {}

X11OverlayWindow::~X11OverlayWindow() {
    // When a connection ends, the server frees the client's windows and colormaps by itself.
    if (x_.broken()) return;
    xcb_destroy_window(x_.raw(), window_);
    xcb_free_colormap(x_.raw(), colormap_);
    x_.flush();
}

// Sends only what changed. The values must follow the order of the mask bits with no gaps: a new
// size of 300 by 40 with raise gives {300, 40, XCB_STACK_MODE_ABOVE}.
void X11OverlayWindow::setGeometry(const QRect& pixels, bool raise) {
    if (pixels == geometry_ && !raise) return;
    std::array<std::uint32_t, 5> values{};
    std::uint16_t mask = 0;
    std::size_t n = 0;
    if (pixels.topLeft() != geometry_.topLeft()) {
        mask |= XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
        // Positions may be negative, on a monitor left of the origin for example; -10 travels as
        // its two's complement pattern.
        values[n++] = std::uint32_t(std::int32_t(pixels.x()));
        values[n++] = std::uint32_t(std::int32_t(pixels.y()));
    }
    // X refuses a width or height of zero, so an empty size is not sent. It is still remembered
    // below, and the next real size then differs and goes out.
    if (pixels.size() != geometry_.size() && !pixels.isEmpty()) {
        mask |= XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
        values[n++] = std::uint32_t(pixels.width());
        values[n++] = std::uint32_t(pixels.height());
    }
    if (raise) {
        mask |= XCB_CONFIG_WINDOW_STACK_MODE;
        values[n++] = XCB_STACK_MODE_ABOVE;
    }
    geometry_ = pixels;
    if (mask) xcb_configure_window(x_.raw(), window_, mask, values.data());
}

void X11OverlayWindow::map() {
    if (mapped_) return;
    // Raised first, because other windows may have come on top while this one was hidden. The
    // unchanged geometry adds nothing to the request. Nothing is flushed here or in unmap(), so
    // the requests may wait in xcb's buffer until the caller flushes.
    setGeometry(geometry_, /*raise=*/true);
    xcb_map_window(x_.raw(), window_);
    mapped_ = true;
}

void X11OverlayWindow::unmap() {
    if (!mapped_) return;
    xcb_unmap_window(x_.raw(), window_);
    mapped_ = false;
}

} // namespace tocka
