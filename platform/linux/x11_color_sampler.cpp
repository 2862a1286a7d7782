/*
 * Runs a session in which the user picks a colour from an X screen, and reads pixels for it.
 * begin() opens or reuses one connection, grabs the pointer and then the keyboard, and reports the
 * current position. From then on the socket notifier calls drainEvents(), which turns motion into
 * moved() and ends the session on a button press, Escape or a broken connection. read() shares
 * that connection and works without a session too. active_ says that a session holds the grabs; it
 * is cleared before picked() or cancelled() goes out, so a slot already sees the session as ended.
 */
#include "platform/linux/x11_color_sampler.h"

#include <bit>
#include <chrono>
#include <cstring>
#include <thread>

#include <QSocketNotifier>

#include "platform/linux/x11_connection.h"

namespace tocka {

namespace {

constexpr std::uint32_t kEscapeKeysym = 0xff1b;
// How long a refused grab is tried again, and how often.
constexpr int kGrabPatienceMs = 1500;
constexpr int kGrabRetryMs = 50;
// The crosshair of the standard cursor font.
constexpr std::uint16_t kCrosshairGlyph = 34;

// How the server lays out the pixels of one image depth, and the RGB masks of the root visual.
struct PixelLayout {
    int bitsPerPixel = 0;
    // In bits: each row of an image is filled up to a multiple of this.
    int scanlinePad = 32;
    bool msbFirst = false;
    std::uint32_t masks[3] = {0, 0, 0};
};

// Bits per pixel are looked up rather than derived from the depth, since the two differ: depth 24
// is usually stored in 32 bits. Gives nothing for pixel sizes other than 8, 16, 24 or 32 and for a
// missing mask, which channel() relies on, as it divides by a value made from the mask.
std::optional<PixelLayout> layoutFor(xcb_connection_t* c, const xcb_screen_t* screen, std::uint8_t depth) {
    PixelLayout layout;
    const xcb_setup_t* setup = xcb_get_setup(c);
    layout.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it))
        if (it.data->depth == depth) {
            layout.bitsPerPixel = it.data->bits_per_pixel;
            layout.scanlinePad = it.data->scanline_pad;
        }
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual) {
                layout.masks[0] = v.data->red_mask;
                layout.masks[1] = v.data->green_mask;
                layout.masks[2] = v.data->blue_mask;
            }
    if (layout.bitsPerPixel != 8 && layout.bitsPerPixel != 16 && layout.bitsPerPixel != 24 && layout.bitsPerPixel != 32)
        return std::nullopt;
    if (!layout.masks[0] || !layout.masks[1] || !layout.masks[2]) return std::nullopt; // not a true-colour visual
    return layout;
}

// One channel of a pixel value under `mask`, scaled to 0...255.
int channel(std::uint32_t value, std::uint32_t mask) {
    // For the mask 0xf800 the shift is 11 and max is 31. A raw value of 16 gives (16 * 255 + 15) /
    // 31 = 132; adding max / 2 rounds to the nearest value instead of down.
    const int shift = std::countr_zero(mask);
    const std::uint32_t max = mask >> shift;
    const std::uint32_t raw = (value & mask) >> shift;
    return int((raw * 255 + max / 2) / max);
}

std::uint32_t pixelAt(const std::uint8_t* row, int x, const PixelLayout& layout) {
    const int bytes = layout.bitsPerPixel / 8;
    const std::uint8_t* p = row + std::size_t(x) * std::size_t(bytes);
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        // The bytes are taken from the most significant down, whatever the host's own order. With
        // the least significant byte first, 33 22 11 00 is read from index 3 to 0 and gives
        // 0x00112233.
        const int index = layout.msbFirst ? i : bytes - 1 - i;
        value = (value << 8) | p[index];
    }
    return value;
}

} // namespace

X11ColorSampler::X11ColorSampler(QString displayName, QObject* parent)
    : ColorSampler(parent), displayName_(std::move(displayName)) {}

X11ColorSampler::~X11ColorSampler() {
    if (active_) finish();
}

QString X11ColorSampler::pointerHeldText() {
    return QStringLiteral("Another program is holding the pointer, so no colour can be picked right now. Try again "
                          "once it lets go.");
}

QString X11ColorSampler::keyboardHeldText() {
    return QStringLiteral("Another program is holding the keyboard, so no colour can be picked right now. Try again "
                          "once it lets go.");
}

QString X11ColorSampler::openConnection() {
    if (connection_ && !connection_->broken()) return {};
    // The notifier watches the connection's descriptor, so it must go before the connection closes
    // it. The cursor and the key code were obtained over the old connection and are forgotten with
    // it.
    notifier_.reset();
    connection_.reset();
    cursor_ = 0;
    escapeKeycode_.reset();
    X11Connection::OpenResult opened = X11Connection::open(displayName_);
    if (!opened.connection) return opened.error;
    connection_ = std::move(opened.connection);
    xcb_connection_t* c = connection_->raw();

    // A crosshair while picking; the default arrow when the cursor font is missing.
    const xcb_font_t font = xcb_generate_id(c);
    if (!connection_->errorOf(xcb_open_font_checked(c, font, 6, "cursor"))) {
        cursor_ = xcb_generate_id(c);
        // In the cursor font the glyph after a shape is its mask, hence the + 1. The colours are
        // black for the shape and white around it.
        xcb_create_glyph_cursor(c, cursor_, font, font, kCrosshairGlyph, kCrosshairGlyph + 1, 0, 0, 0, 0xffff, 0xffff,
                                0xffff);
        // The cursor no longer needs the font once it has been created.
        xcb_close_font(c, font);
    }

    // The key code of Escape in the server's keymap.
    const xcb_setup_t* setup = xcb_get_setup(c);
    // X key codes run from 8 to 255 at most, so the count is at most 248 and fits the byte it is
    // cast to.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    XcbPtr<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, std::uint8_t(count)), nullptr));
    if (map) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
        const int per = map->keysyms_per_keycode;
        // The reply is a flat table with `per` keysyms for each key code; the first key that
        // carries Escape wins. If none does, or the map is missing, escapeKeycode_ stays empty and
        // a button other than the first still cancels.
        for (int k = 0; k < count && !escapeKeycode_; ++k)
            for (int i = 0; i < per; ++i)
                if (syms[k * per + i] == kEscapeKeysym) {
                    escapeKeycode_ = std::uint8_t(setup->min_keycode + k);
                    break;
                }
    }
    notifier_ = std::make_unique<QSocketNotifier>(connection_->fileDescriptor(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { drainEvents(); });
    return {};
}

// An empty string means success, also when a session is already running. The call blocks while
// grabs are retried.
QString X11ColorSampler::begin() {
    if (active_) return {};
    if (QString error = openConnection(); !error.isEmpty()) return error;
    xcb_connection_t* c = connection_->raw();
    const xcb_window_t root = connection_->root();
    const std::uint16_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
    // A hot key's own passive grab lasts until its keys are let go, and a menu may still hold the
    // pointer for a moment after its item fired: a refused grab is tried again for a short while
    // before the session gives up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGrabPatienceMs);
    // Both loops share one deadline, so the retries for pointer and keyboard together last about
    // 1500 ms, not twice that. The sleep holds up the calling thread.
    auto tryAgain = [&] {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kGrabRetryMs));
        return true;
    };
    for (;;) {
        XcbPtr<xcb_grab_pointer_reply_t> pointer(xcb_grab_pointer_reply(
            c,
            xcb_grab_pointer(c, 0, root, mask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                             cursor_ ? cursor_ : XCB_NONE, XCB_CURRENT_TIME),
            nullptr));
        if (!pointer) return QStringLiteral("The X server did not answer, so no colour can be picked.");
        if (pointer->status == XCB_GRAB_STATUS_SUCCESS) break;
        if (!tryAgain()) return pointerHeldText();
    }
    for (;;) {
        XcbPtr<xcb_grab_keyboard_reply_t> keyboard(xcb_grab_keyboard_reply(
            c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
        if (keyboard && keyboard->status == XCB_GRAB_STATUS_SUCCESS) break;
        if (!keyboard || !tryAgain()) {
            // The pointer is already ours at this point; leaving without this would keep it
            // captured with no session to let it go. The flush matters because the request would
            // otherwise just sit in the output buffer.
            xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
            connection_->flush();
            return keyboardHeldText();
        }
    }
    active_ = true;
    // Reports where the pointer is now, so a listener needn't wait for the first movement.
    XcbPtr<xcb_query_pointer_reply_t> where(xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr));
    if (where) emit moved(QPoint(where->root_x, where->root_y));
    return {};
}

void X11ColorSampler::finish() {
    active_ = false;
    // On a broken connection there is nothing to release: the server ends a client's grabs when
    // its connection closes.
    if (!connection_ || connection_->broken()) return;
    xcb_ungrab_keyboard(connection_->raw(), XCB_CURRENT_TIME);
    xcb_ungrab_pointer(connection_->raw(), XCB_CURRENT_TIME);
    // Wait for the server to have let go, so whoever hears that picking ended can take the keyboard at once.
    connection_->roundTrip();
}

void X11ColorSampler::cancel() {
    if (!active_) return;
    finish();
    emit cancelled();
}

void X11ColorSampler::drainEvents() {
    if (!connection_) return;
    xcb_connection_t* c = connection_->raw();
    // Only the newest position of a batch is emitted, so a slow listener doesn't fall behind the
    // pointer.
    std::optional<QPoint> lastMove;
    while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
        XcbPtr<xcb_generic_event_t> event(raw);
        // Events left over from an ended session are still taken off the queue and freed, but not
        // acted on.
        if (!active_) continue;
        // The top bit marks events sent by another client; masking it leaves the event type.
        switch (event->response_type & 0x7f) {
        case XCB_MOTION_NOTIFY: {
            auto* motion = reinterpret_cast<xcb_motion_notify_event_t*>(event.get());
            lastMove = QPoint(motion->root_x, motion->root_y);
            break;
        }
        case XCB_BUTTON_PRESS: {
            auto* press = reinterpret_cast<xcb_button_press_event_t*>(event.get());
            const QPoint at(press->root_x, press->root_y);
            // The detail of a button event is the button's number: 1 picks, and the others, wheel
            // steps included, cancel.
            if (press->detail == 1) {
                // Read before letting go, so nothing the click would start can change the pixel.
                const QImage pixel = read(QRect(at, QSize(1, 1)));
                finish();
                if (pixel.isNull()) emit cancelled();
                else emit picked(QColor(pixel.pixel(0, 0)), at);
            } else {
                finish();
                emit cancelled();
            }
            // Leaving the loop matters here: read() or a slot may have replaced the connection,
            // and `c` would then point to the old one.
            return;
        }
        case XCB_KEY_PRESS: {
            auto* key = reinterpret_cast<xcb_key_press_event_t*>(event.get());
            if (escapeKeycode_ && key->detail == *escapeKeycode_) {
                finish();
                emit cancelled();
                return;
            }
            break;
        }
        default:
            break;
        }
    }
    if (lastMove && active_) emit moved(*lastMove);
    // Polling also returns null once the connection has failed, so the loop ends the same way and
    // the failure has to be checked here. finish() isn't needed, as no server is left to talk to.
    if (connection_->broken() && active_) {
        active_ = false;
        emit cancelled();
    }
}

// A null image means failure. Parts of the area off the screen come back black, so the result
// keeps the size asked for.
QImage X11ColorSampler::read(const QRect& area) {
    if (area.isEmpty()) return {};
    if (!openConnection().isEmpty()) return {};
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    xcb_connection_t* c = connection_->raw();
    const xcb_screen_t* screen = connection_->screen();
    // The server refuses a GetImage that reaches beyond the screen, so the request is clipped
    // first.
    const QRect visible = area.intersected(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
    if (visible.isEmpty()) return image;
    XcbPtr<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_->root(), std::int16_t(visible.x()),
                      std::int16_t(visible.y()), std::uint16_t(visible.width()), std::uint16_t(visible.height()), ~0u),
        nullptr));
    if (!reply) return {};
    const std::optional<PixelLayout> layout = layoutFor(c, screen, reply->depth);
    if (!layout) return {};
    // The width in bits is rounded up to the scanline pad and turned into bytes. For 3 pixels of
    // 24 bits with a pad of 32, 72 bits become 96, so a row takes 12 bytes, of which 9 hold
    // pixels.
    const int stride = ((visible.width() * layout->bitsPerPixel + layout->scanlinePad - 1) / layout->scanlinePad) *
                       layout->scanlinePad / 8;
    const int length = xcb_get_image_data_length(reply.get());
    // A reply shorter than the computed rows is rejected, since the loop below would read past its
    // end.
    if (length < stride * visible.height()) return {};
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    // Where the visible part sits in the image. A 5x5 area at (-2, -2) has a visible part of 3x3
    // and an offset of (2, 2), so its two top rows and two left columns stay black.
    const QPoint offset = visible.topLeft() - area.topLeft();
    for (int y = 0; y < visible.height(); ++y) {
        const std::uint8_t* row = data + std::size_t(y) * std::size_t(stride);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(offset.y() + y)) + offset.x();
        for (int x = 0; x < visible.width(); ++x) {
            const std::uint32_t value = pixelAt(row, x, *layout);
            out[x] = qRgb(channel(value, layout->masks[0]), channel(value, layout->masks[1]),
                          channel(value, layout->masks[2]));
        }
    }
    return image;
}

} // namespace tocka
