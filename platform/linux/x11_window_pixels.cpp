/*
 * Copies premultiplied ARGB rectangles into an X window, through the socket or through a memory
 * segment shared with the server. open() checks that the window's pixels have the host's layout
 * and makes a graphics context; put() then clips and copies, trying the segment first when one is
 * wanted. canvas() lends the segment for drawing in place and putCanvas() sends it. Both segment
 * routes pass through sharedReady(), which waits for the server to finish with the previous put,
 * and they share the segment, its layout and the outstanding reply.
 */
#include "platform/linux/x11_window_pixels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include "platform/linux/x11_shm_segment.h"

namespace tocka {

namespace {

// A visual (of depth 32) whose pixels are ARGB words: TrueColor, red, green and blue in the low
// three bytes from the top.
bool argbWordsVisual(const xcb_visualtype_t& v) {
    // The masks leave the top byte over for alpha, which a visual does not describe. That is why
    // both callers test for depth 32 themselves.
    return v._class == XCB_VISUAL_CLASS_TRUE_COLOR && v.red_mask == 0xff0000 && v.green_mask == 0xff00 &&
           v.blue_mask == 0xff;
}

// Whether the window's visual takes premultiplied ARGB words of this host as they are: depth 32,
// 32 bits a pixel, TrueColor with red, green and blue in the low three bytes from the top, and
// the server's image byte order equal to the host's.
bool takesHostArgb(xcb_connection_t* c, xcb_window_t window) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const bool hostLsbFirst = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    // Pixels are sent without swapping bytes, so a server of the other order would mix up the
    // channels.
    if ((setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != hostLsbFirst) return false;
    bool bits32 = false;
    // Depth 32 does not by itself settle how pixels are stored. With 32 bits a pixel and rows
    // padded to 32 bits, a row is exactly width times 4 bytes, as put() assumes.
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it))
        if (it.data->depth == 32) bits32 = it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    if (!bits32) return false;

    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    const bool depth32 = geometry && geometry->depth == 32;
    // 0 is no valid visual, so it marks a missing reply.
    const xcb_visualid_t visual = attributes ? attributes->visual : 0;
    std::free(attributes);
    std::free(geometry);
    if (!depth32 || !visual) return false;
    // The window may be on any of the display's screens, so its visual is looked up in all of
    // them.
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem > 0; xcb_screen_next(&screen))
        for (auto d = xcb_screen_allowed_depths_iterator(screen.data); d.rem > 0; xcb_depth_next(&d)) {
            if (d.data->depth != 32) continue;
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual) return argbWordsVisual(*v.data);
        }
    return false;
}

} // namespace

quint32 x11ArgbVisual(const xcb_screen_t* screen) {
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0; xcb_depth_next(&d)) {
        if (d.data->depth != 32) continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v))
            if (argbWordsVisual(*v.data)) return v.data->visual_id;
    }
    return 0;
}

std::unique_ptr<X11WindowPixels> X11WindowPixels::open(quint32 window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Outside an X11 session the connection is null, which the other overload refuses.
    return open(x11 ? x11->connection() : nullptr, window);
}

std::unique_ptr<X11WindowPixels> X11WindowPixels::open(xcb_connection_t* c, quint32 window, bool sharedMemory) {
    // These refusals come before anything is made on the server, so they leave nothing to free.
    if (!c || !window || xcb_connection_has_error(c)) return nullptr;
    if (!takesHostArgb(c, window)) return nullptr;
    const xcb_gcontext_t gc = xcb_generate_id(c);
    // The checked form waits for the outcome, so an error is returned here and not as an event in
    // the application's queue.
    xcb_generic_error_t* error = xcb_request_check(c, xcb_create_gc_checked(c, gc, window, 0, nullptr));
    if (error) {
        std::free(error);
        return nullptr;
    }
    // In bytes; the header of a PutImage request takes 24 of them.
    const std::uint32_t maxBytes = std::min<std::uint32_t>(xcb_get_maximum_request_length(c), 1u << 20) * 4;
    std::unique_ptr<X11WindowPixels> pixels(new X11WindowPixels(c, window, gc, maxBytes));
    // Only a wish at this point: the segment is made at the first put or canvas that needs it.
    pixels->wantsShared_ = sharedMemory;
    return pixels;
}

X11WindowPixels::X11WindowPixels(xcb_connection_t* connection, quint32 window, quint32 gc, std::uint32_t maxRequestBytes)
    : connection_(connection), window_(window), gc_(gc), maxRequestBytes_(maxRequestBytes) {}

X11WindowPixels::~X11WindowPixels() {
    xcb_connection_t* c = connection_;
    // Collects the outstanding reply, so the server is done reading before the segment is released
    // below and no reply is left lying in xcb.
    if (sharedTaken_) std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus_cookie_t{*sharedTaken_}, nullptr));
    shared_.reset();
    if (!xcb_connection_has_error(c)) {
        xcb_free_gc(c, gc_);
        xcb_flush(c);
    }
}

// A wrong format or a row too wide for one request gives false. An area wholly outside the image
// gives true, as there is nothing to write.
bool X11WindowPixels::put(const QImage& image, const QRect& area, const QPoint& to) {
    xcb_connection_t* c = connection_;
    if (image.format() != QImage::Format_ARGB32_Premultiplied) return false;
    const QRect part = area & image.rect();
    if (part.isEmpty()) return true;
    // A part 100 pixels wide has rows of 400 bytes, so a limit of 262140 bytes allows (262140 -
    // 24) / 400 = 655 rows in one request.
    const std::size_t rowBytes = std::size_t(part.width()) * 4;
    // Rows per request within the server's request size.
    const int rowsEach = int(std::max<std::size_t>(1, (maxRequestBytes_ - 24) / rowBytes));
    // When clipping cuts off the area's left or top, the target moves by the same amount: an area
    // starting at x -10 is written 10 pixels right of `to`. A false answer falls through to the
    // socket.
    if (wantsShared_ && putShared(image, part, to + (part.topLeft() - area.topLeft()))) return true;
    // rowsEach was raised to at least 1, so this catches a single row that does not fit.
    if (std::size_t(maxRequestBytes_) < rowBytes + 24) return false;
    // 1000 rows at 655 each go out as strips of 655 and 345.
    for (int y = 0; y < part.height(); y += rowsEach) {
        const int rows = std::min(rowsEach, part.height() - y);
        rows_.resize(rowBytes * std::size_t(rows));
        for (int r = 0; r < rows; ++r)
            std::memcpy(rows_.data() + rowBytes * std::size_t(r),
                        image.constScanLine(part.y() + y + r) + std::size_t(part.x()) * 4, rowBytes);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, uint16_t(part.width()), uint16_t(rows),
                      int16_t(to.x() + (part.x() - area.x())), int16_t(to.y() + (part.y() - area.y()) + y), 0, 32,
                      uint32_t(rows_.size()), rows_.data());
    }
    return true;
}

bool X11WindowPixels::sharedReady(std::size_t bytes) {
    xcb_connection_t* c = connection_;
    // The server may still be reading the last put out of the segment.
    if (sharedTaken_) {
        // Blocks until the reply arrives. Its contents do not matter, only that the server got
        // that far.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus_cookie_t{*sharedTaken_}, nullptr));
        sharedTaken_.reset();
    }
    // The segment grows but does not shrink, so smaller pictures reuse it without a new attach.
    if (!shared_ || shared_->size() < bytes) {
        // A new segment holds no picture, so the empty size makes canvas() report it as fresh.
        sharedLayout_ = QSize();
        shared_ = std::make_unique<X11ShmSegment>(c, bytes);
        if (!shared_->ok()) {
            // Written through the socket from here on.
            shared_.reset();
            // Puts and canvases stop trying the segment after one failure, rather than attempting
            // an attach each time.
            wantsShared_ = false;
            return false;
        }
    }
    return true;
}

bool X11WindowPixels::putShared(const QImage& image, const QRect& part, const QPoint& at) {
    xcb_connection_t* c = connection_;
    const std::size_t rowBytes = std::size_t(part.width()) * 4;
    const std::size_t bytes = rowBytes * std::size_t(part.height());
    if (!sharedReady(bytes)) return false;
    unsigned char* to = shared_->data();
    for (int r = 0; r < part.height(); ++r)
        std::memcpy(to + rowBytes * std::size_t(r), image.constScanLine(part.y() + r) + std::size_t(part.x()) * 4, rowBytes);
    // The rows lie packed from the segment's start, so a canvas of this same size would show this
    // picture and is not fresh.
    sharedLayout_ = part.size();
    xcb_shm_put_image(c, window_, gc_, std::uint16_t(part.width()), std::uint16_t(part.height()), 0, 0,
                      std::uint16_t(part.width()), std::uint16_t(part.height()), std::int16_t(at.x()), std::int16_t(at.y()),
                      32, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, shared_->id(), 0);
    // A small request that has a reply. The server handles requests in order, so the reply shows
    // that the put before it has been taken.
    sharedTaken_ = xcb_get_input_focus(c).sequence;
    return true;
}

// Call this before drawing each picture, as it may wait for the server and may replace the
// segment. The size is recorded here and used by putCanvas(), which takes none of its own.
std::optional<X11WindowPixels::Canvas> X11WindowPixels::canvas(QSize size) {
    if (!wantsShared_ || size.isEmpty()) return std::nullopt;
    if (!sharedReady(std::size_t(size.width()) * std::size_t(size.height()) * 4)) return std::nullopt;
    const bool fresh = sharedLayout_ != size;
    sharedLayout_ = size;
    // The image wraps the segment's memory without owning it, so it must not be used once the
    // segment is replaced or the writer is gone.
    return Canvas{QImage(shared_->data(), size.width(), size.height(), size.width() * 4, QImage::Format_ARGB32_Premultiplied),
                  fresh};
}

void X11WindowPixels::putCanvas(const QPoint& to) {
    // Nothing is sent when no picture was laid out in a segment yet.
    if (!shared_ || sharedLayout_.isEmpty()) return;
    xcb_connection_t* c = connection_;
    const QSize size = sharedLayout_;
    xcb_shm_put_image(c, window_, gc_, std::uint16_t(size.width()), std::uint16_t(size.height()), 0, 0,
                      std::uint16_t(size.width()), std::uint16_t(size.height()), std::int16_t(to.x()), std::int16_t(to.y()),
                      32, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, shared_->id(), 0);
    sharedTaken_ = xcb_get_input_focus(c).sequence;
}

void X11WindowPixels::flush() { xcb_flush(connection_); }

} // namespace tocka
