// Pixels written straight into a 32-bit ARGB window arrive byte for byte, wherever the area
// lies in its image and the window, through the socket or a shared segment; windows that do not
// take such pixels are refused.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include <QImage>
#include <QPoint>
#include <QRect>

#include <gtest/gtest.h>

#include "platform/linux/x11_window_pixels.h"
#include "tests/app/platform/x_server_test.h"

namespace tocka {
namespace {

class X11WindowPixelsXServer : public XServerTest {
protected:
    // A mapped, override-redirect window of `depth` (32: an ARGB visual; else the root's).
    xcb_window_t makeWindow(std::uint8_t depth, int width, int height) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
        xcb_visualid_t visual = screen->root_visual;
        if (depth == 32) {
            visual = 0;
            for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0 && !visual; xcb_depth_next(&d)) {
                if (d.data->depth != 32) continue;
                for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v))
                    if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
                        visual = v.data->visual_id;
                        break;
                    }
            }
            if (!visual) return XCB_WINDOW_NONE;
        } else {
            depth = screen->root_depth;
        }
        const xcb_colormap_t colormap = xcb_generate_id(conn_);
        xcb_create_colormap(conn_, XCB_COLORMAP_ALLOC_NONE, colormap, root_, visual);
        const xcb_window_t window = xcb_generate_id(conn_);
        const std::uint32_t values[] = {0, 0, 1, colormap};
        xcb_create_window(conn_, depth, window, root_, 10, 10, std::uint16_t(width), std::uint16_t(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP,
                          values);
        xcb_map_window(conn_, window);
        sync();
        return window;
    }

    // The window's pixels in `rect`, as 32-bit words (depth-32 windows only).
    QImage read(xcb_window_t window, const QRect& rect) {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            conn_,
            xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, std::int16_t(rect.x()), std::int16_t(rect.y()),
                          std::uint16_t(rect.width()), std::uint16_t(rect.height()), ~0u),
            nullptr);
        QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        if (reply && xcb_get_image_data_length(reply) == rect.width() * rect.height() * 4) {
            for (int y = 0; y < rect.height(); ++y)
                std::memcpy(image.scanLine(y), xcb_get_image_data(reply) + std::size_t(y) * rect.width() * 4,
                            std::size_t(rect.width()) * 4);
        } else {
            ADD_FAILURE() << "could not read the window back";
        }
        std::free(reply);
        return image;
    }
};

// Premultiplied pixels that differ in every channel and place, translucent ones included.
QImage patternImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::uint32_t a = std::uint32_t((x * 7 + y * 3) % 256);
            const auto under = [a](int v) { return std::uint32_t(v % 256) * a / 255; };
            row[x] = (a << 24) | (under(x * 5) << 16) | (under(y * 11) << 8) | under(x + y);
        }
    }
    return image;
}

TEST_F(X11WindowPixelsXServer, AreasOfAnImageArriveByteForByteWhereTheyAreSent) {
    if (IsSkipped() || HasFatalFailure()) return;
    // Through the socket, and through a segment shared with the server.
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared memory" : "socket");
        const xcb_window_t window = makeWindow(32, 400, 300);
        ASSERT_NE(window, XCB_WINDOW_NONE) << "the X server offers no 32-bit TrueColor visual";
        const std::unique_ptr<X11WindowPixels> pixels = X11WindowPixels::open(conn_, window, shared);
        ASSERT_TRUE(pixels) << "a 32-bit ARGB window was refused";

        const QImage source = patternImage(200, 120);
        struct Case {
            QRect area;
            QPoint to;
        };
        // The whole image at the corner; an inner area (its own stride and offset) in the middle; an
        // area reaching past the image, of which only the inside goes.
        const Case cases[] = {
            {QRect(0, 0, 200, 120), QPoint(0, 0)},
            {QRect(37, 21, 61, 45), QPoint(250, 180)},
            {QRect(150, 100, 100, 100), QPoint(300, 20)},
        };
        for (const Case& c : cases) {
            ASSERT_TRUE(pixels->put(source, c.area, c.to));
            pixels->flush();
            const QRect inside = c.area & source.rect();
            const QImage shown = read(window, QRect(c.to, inside.size()));
            EXPECT_EQ(shown, source.copy(inside)) << "area " << c.area.x() << "," << c.area.y() << " "
                                                  << c.area.width() << "x" << c.area.height();
        }
        // The local server takes the segment.
        EXPECT_EQ(pixels->sharesMemory(), shared);
        // Two puts in one flush each arrive as they were: the second does not overwrite the
        // first's pixels before the server took them.
        const QImage other = patternImage(120, 200).mirrored(true, false);
        ASSERT_TRUE(pixels->put(other, QRect(0, 0, 120, 60), QPoint(0, 200)));
        ASSERT_TRUE(pixels->put(source, QRect(0, 0, 120, 60), QPoint(130, 200)));
        pixels->flush();
        EXPECT_EQ(read(window, QRect(0, 200, 120, 60)), other.copy(0, 0, 120, 60));
        EXPECT_EQ(read(window, QRect(130, 200, 120, 60)), source.copy(0, 0, 120, 60));
        // Only the inside of the last area went: the pixels beside it are still the window's clear.
        const QImage beside = read(window, QRect(350, 40, 10, 10));
        QImage clear(10, 10, QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::transparent);
        EXPECT_EQ(beside, clear);

        // Another format is refused and writes nothing.
        EXPECT_FALSE(pixels->put(source.convertToFormat(QImage::Format_RGB32), QRect(0, 0, 10, 10), QPoint(350, 40)));
        pixels->flush();
        EXPECT_EQ(read(window, QRect(350, 40, 10, 10)), clear);
    }
}

// A picture drawn in place in the shared segment arrives as drawn; the canvas says when its
// pixels are not the last picture (a new size, or a put of another size in between), and keeps
// them otherwise. Through the socket there is no canvas.
TEST_F(X11WindowPixelsXServer, ACanvasDrawnInPlaceArrivesAndSaysWhenItsPixelsAreNotTheLastPicture) {
    if (IsSkipped() || HasFatalFailure()) return;
    const xcb_window_t window = makeWindow(32, 300, 200);
    ASSERT_NE(window, XCB_WINDOW_NONE) << "the X server offers no 32-bit TrueColor visual";
    EXPECT_FALSE(X11WindowPixels::open(conn_, window, false)->canvas(QSize(10, 10)));
    const std::unique_ptr<X11WindowPixels> pixels = X11WindowPixels::open(conn_, window, true);
    ASSERT_TRUE(pixels);
    const QImage first = patternImage(120, 80), second = first.mirrored(true, true);
    const auto draw = [&](const QImage& picture, QPoint to, bool wantFresh) {
        std::optional<X11WindowPixels::Canvas> canvas = pixels->canvas(picture.size());
        ASSERT_TRUE(canvas);
        EXPECT_EQ(canvas->fresh, wantFresh);
        EXPECT_EQ(canvas->image.size(), picture.size());
        if (!wantFresh) {
            EXPECT_EQ(canvas->image, first) << "the last picture is still there";
        }
        for (int y = 0; y < picture.height(); ++y)
            std::memcpy(canvas->image.scanLine(y), picture.constScanLine(y), std::size_t(picture.width()) * 4);
        pixels->putCanvas(to);
        pixels->flush();
        EXPECT_EQ(read(window, QRect(to, picture.size())), picture);
    };
    draw(first, QPoint(0, 0), true);
    draw(second, QPoint(150, 100), false); // drawn over the first, which was still there
    // A put of another size in between: the canvas is fresh again.
    ASSERT_TRUE(pixels->put(first, QRect(0, 0, 30, 30), QPoint(0, 100)));
    draw(first, QPoint(10, 10), true);
}

TEST_F(X11WindowPixelsXServer, WindowsThatDoNotTakeArgbWordsAreRefused) {
    if (IsSkipped() || HasFatalFailure()) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    ASSERT_NE(screen->root_depth, 32) << "the test needs a screen whose own depth is not 32";
    EXPECT_FALSE(X11WindowPixels::open(conn_, makeWindow(screen->root_depth, 50, 50))) << "a window of the root's depth";
    EXPECT_FALSE(X11WindowPixels::open(conn_, 0)) << "no window";
    EXPECT_FALSE(X11WindowPixels::open(conn_, 0x7ffffff0)) << "a window that does not exist";
    EXPECT_FALSE(X11WindowPixels::open(nullptr, root_)) << "no connection";
}

} // namespace
} // namespace tocka
