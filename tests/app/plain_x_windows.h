#pragma once
// The test's own connection to an X server, playing the other programs on the desktop: windows
// of one plain colour at known places, override-redirect so no window manager moves them.

#include <cstdint>

#include <QRect>
#include <QString>

#include <xcb/xcb.h>

namespace tocka {

class PlainXWindows {
public:
    explicit PlainXWindows(const QString& display) : conn_(xcb_connect(display.toLocal8Bit().constData(), nullptr)) {
        if (connected()) root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    }
    ~PlainXWindows() { xcb_disconnect(conn_); }
    PlainXWindows(const PlainXWindows&) = delete;
    PlainXWindows& operator=(const PlainXWindows&) = delete;

    bool connected() const { return xcb_connection_has_error(conn_) == 0; }
    xcb_connection_t* connection() const { return conn_; }
    xcb_window_t root() const { return root_; }

    // A mapped window of `colour` (0xRRGGBB at depth 24) at `rect`.
    xcb_window_t window(const QRect& rect, std::uint32_t colour) {
        const xcb_window_t w = xcb_generate_id(conn_);
        const std::uint32_t values[] = {colour, 1};
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, root_, std::int16_t(rect.x()), std::int16_t(rect.y()),
                          std::uint16_t(rect.width()), std::uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(conn_, w);
        xcb_flush(conn_);
        return w;
    }
    // Fills the window with another colour.
    void repaint(xcb_window_t w, std::uint32_t colour) {
        xcb_change_window_attributes(conn_, w, XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(conn_, 0, w, 0, 0, 0, 0);
        xcb_flush(conn_);
    }

private:
    xcb_connection_t* conn_;
    xcb_window_t root_ = 0;
};

} // namespace tocka
