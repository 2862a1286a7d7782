/*
 * Reads pixels of the X root window, either once or as a stream of frames. grab() fetches a still
 * over the socket on the caller's thread. start() opens a connection for a new XcbCaptureStream,
 * lets prepare() set up the server's side on the caller's thread and only then starts the capture
 * thread, which from there on does the X traffic. That thread collects change events, decides at
 * most once per frame interval whether the area needs reading, and hands frames to the caller's
 * handler. Both paths share the cursor code, and both report failures as text for the user.
 */
#include "platform/linux/xcb_screen_capture.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include "core/foundation/clock.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_shm_segment.h"

namespace tocka {

namespace {

const QString kScreenGone = QStringLiteral("The screen being recorded was unplugged or changed its size.");
const QString kServerGone = QStringLiteral("The X server closed the connection.");

// The rectangle of a RandR output by name; none when it is not connected to a CRTC.
std::optional<QRect> outputRect(xcb_connection_t* c, xcb_window_t root, const QString& name) {
    // The "current" request returns what the server already knows and doesn't probe the hardware
    // for displays, which can be slow.
    XcbPtr<xcb_randr_get_screen_resources_current_reply_t> res(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, root), nullptr));
    if (!res) return std::nullopt;
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(res.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(res.get());
    for (int i = 0; i < count; ++i) {
        XcbPtr<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
            c, xcb_randr_get_output_info(c, outputs[i], res->config_timestamp), nullptr));
        if (!info) continue;
        const QString outName = QString::fromUtf8(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                                                  xcb_randr_get_output_info_name_length(info.get()));
        if (outName != name) continue;
        // The name has matched, so the search ends here: an output that is switched off has no
        // rectangle.
        if (info->crtc == XCB_NONE) return std::nullopt;
        XcbPtr<xcb_randr_get_crtc_info_reply_t> crtc(
            xcb_randr_get_crtc_info_reply(c, xcb_randr_get_crtc_info(c, info->crtc, res->config_timestamp), nullptr));
        if (!crtc || crtc->width == 0 || crtc->height == 0) return std::nullopt;
        return QRect(crtc->x, crtc->y, crtc->width, crtc->height);
    }
    return std::nullopt;
}

QRect rootRect(xcb_connection_t* c, xcb_window_t root) {
    // A failed request gives a null rectangle, which contains nothing, so callers treat it as the
    // area being off the screen.
    XcbPtr<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(c, xcb_get_geometry(c, root), nullptr));
    return geo ? QRect(0, 0, geo->width, geo->height) : QRect();
}

bool hasExtension(xcb_connection_t* c, xcb_extension_t* ext) {
    // The reply belongs to xcb's cache for this connection and must not be freed.
    const xcb_query_extension_reply_t* reply = xcb_get_extension_data(c, ext);
    return reply && reply->present;
}

// Blends the XFixes cursor image (premultiplied ARGB) into 32-bit pixels of `area`.
struct CursorImage {
    int x = 0, y = 0; // top-left corner in desktop pixels
    int width = 0, height = 0;
    std::uint32_t serial = 0;
    std::vector<std::uint32_t> pixels;
};

std::optional<CursorImage> readCursor(xcb_connection_t* c) {
    XcbPtr<xcb_xfixes_get_cursor_image_reply_t> reply(
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    if (!reply) return std::nullopt;
    CursorImage cursor;
    // The reply gives the position of the hot spot; the image starts above and to the left of it.
    // A pointer at (100, 200) with hot spot (4, 4) puts the corner at (96, 196).
    cursor.x = reply->x - reply->xhot;
    cursor.y = reply->y - reply->yhot;
    cursor.width = reply->width;
    cursor.height = reply->height;
    cursor.serial = reply->cursor_serial;
    const std::uint32_t* data = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
    const int length = xcb_xfixes_get_cursor_image_cursor_image_length(reply.get());
    // Checked before the copy below, which reads width * height pixels from the reply.
    if (length < cursor.width * cursor.height) return std::nullopt;
    cursor.pixels.assign(data, data + cursor.width * cursor.height);
    return cursor;
}

// The buffer must hold area.height() rows of area.width() 32-bit pixels. Cursor pixels outside the
// area are skipped one by one, so a cursor may hang over any edge or miss the area altogether.
void drawCursor(const CursorImage& cursor, const QRect& area, unsigned char* bits, int bytesPerLine) {
    for (int cy = 0; cy < cursor.height; ++cy) {
        const int y = cursor.y + cy - area.y();
        if (y < 0 || y >= area.height()) continue;
        auto* row = reinterpret_cast<std::uint32_t*>(bits + std::size_t(y) * std::size_t(bytesPerLine));
        for (int cx = 0; cx < cursor.width; ++cx) {
            const int x = cursor.x + cx - area.x();
            if (x < 0 || x >= area.width()) continue;
            const std::uint32_t src = cursor.pixels[std::size_t(cy * cursor.width + cx)];
            const std::uint32_t alpha = src >> 24;
            if (alpha == 0) continue;
            const std::uint32_t dst = row[x];
            const std::uint32_t keep = 255 - alpha;
            auto channel = [&](int shift) {
                const std::uint32_t s = (src >> shift) & 0xff, d = (dst >> shift) & 0xff;
                // The source is already multiplied by its alpha, so only the old pixel is scaled;
                // adding 127 rounds to nearest. With alpha 128, s = 128 and d = 200 this is 128 +
                // (200 * 127 + 127) / 255 = 228. The cap keeps a sum above 255 from spilling into
                // the next channel.
                return std::min<std::uint32_t>(255, s + (d * keep + 127) / 255) << shift;
            };
            row[x] = 0xff000000u | channel(16) | channel(8) | channel(0);
        }
    }
}

// One running capture. The caller's thread does the setup in prepare(); after begin() the
// connection, the shared memory and the frame state belong to the capture thread. What both
// threads touch while it runs is stopping_ and wake_.
class XcbCaptureStream final : public CaptureStream {
public:
    XcbCaptureStream(std::unique_ptr<X11Connection> conn, CaptureRequest request, ScreenCapture::FrameHandler onFrame,
                     ScreenCapture::EndHandler onEnd)
        : conn_(std::move(conn)), request_(std::move(request)), onFrame_(std::move(onFrame)), onEnd_(std::move(onEnd)) {
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    ~XcbCaptureStream() override {
        // The thread has to be gone before wake_ is closed and the members it uses are destroyed.
        stop();
        if (wake_ >= 0) ::close(wake_);
    }

    // Sets up the server's side; the error in plain words when something is missing.
    QString prepare() {
        xcb_connection_t* c = conn_->raw();
        if (!X11ShmSegment::rootPixelsUsable(c, conn_->screen())) return QStringLiteral("The screen's pixel format is not supported.");
        if (!hasExtension(c, &xcb_shm_id)) return QStringLiteral("The X server does not offer shared-memory images (MIT-SHM).");
        if (!hasExtension(c, &xcb_damage_id)) return QStringLiteral("The X server does not offer DAMAGE.");
        if (!hasExtension(c, &xcb_xfixes_id)) return QStringLiteral("The X server does not offer XFixes.");
        // Both extensions expect a client to announce its version before it sends other requests.
        // The answers themselves aren't used, and freeing a null one does no harm.
        std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
        std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
        if (!rootRect(c, conn_->root()).contains(request_.area) || request_.area.isEmpty())
            return QStringLiteral("The area to record is not on the screen.");
        if (!request_.output.isEmpty()) {
            // Remembered so that screenStillThere() can compare the output's rectangle with the
            // one it had at the start.
            output_ = outputRect(c, conn_->root(), request_.output);
            if (!output_) return QStringLiteral("tocka could not find that display.");
        }
        // Four bytes a pixel, without row padding: 1920 x 1080 takes 8,294,400 bytes.
        shm_ = std::make_unique<X11ShmSegment>(c, std::size_t(request_.area.width()) * std::size_t(request_.area.height()) * 4);
        if (!shm_->ok()) return QStringLiteral("The X server refused shared memory for the capture.");
        damage_ = xcb_generate_id(c);
        // At this level the server reports once when the damage goes from empty to non-empty and
        // then stays silent until it is subtracted, so a busy screen doesn't flood the connection.
        // damageTouchesArea() does the subtracting; without it no further event would come.
        xcb_damage_create(c, damage_, conn_->root(), XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        // Starts empty; each subtraction fills it with the damage it took.
        region_ = xcb_generate_id(c);
        xcb_xfixes_create_region(c, region_, 0, nullptr);
        xcb_xfixes_select_cursor_input(c, conn_->root(), XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
        if (hasExtension(c, &xcb_randr_id)) {
            std::free(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 3), nullptr));
            xcb_randr_select_input(c, conn_->root(),
                                   XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE |
                                       XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
            // Stays 0 without RandR, and run() takes 0 as "no such events". Recording then works,
            // but a display change isn't reported.
            randrEvent_ = xcb_get_extension_data(c, &xcb_randr_id)->first_event;
        }
        damageEvent_ = xcb_get_extension_data(c, &xcb_damage_id)->first_event;
        xfixesEvent_ = xcb_get_extension_data(c, &xcb_xfixes_id)->first_event;
        // Sends the buffered requests and waits, so a connection that died during the setup shows
        // up here and not later on the thread.
        conn_->roundTrip();
        if (conn_->broken()) return kServerGone;
        return {};
    }

    void begin() { thread_ = std::thread([this] { run(); }); }

    void stop() override {
        // Covers a stream that was never begun and a second call. A thread that ended by itself is
        // still joinable and gets joined below.
        if (!thread_.joinable()) return;
        // Set before the write, so the thread finds the flag when the write wakes it from poll().
        // Once join() returns, no handler call is in progress or still to come.
        stopping_.store(true);
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
        thread_.join();
    }

private:
    void run() {
        pthread_setname_np(pthread_self(), "tocka.capture");
        xcb_connection_t* c = conn_->raw();
        const double interval = 1.0 / std::max(1, request_.fps);
        Clock& clock = Clock::system();
        pollfd fds[2] = {{conn_->fileDescriptor(), POLLIN, 0}, {wake_, POLLIN, 0}};

        bool damaged = true; // the first frame at once
        bool cursorChanged = false;
        bool pointerKnown = false;
        QPoint pointer;
        double next = clock.uptime();
        while (!stopping_.load()) {
            const double wait = next - clock.uptime();
            if (wait > 0) {
                // Rounded up, since a wait of 0.4 ms cut to 0 would make the loop spin. The result
                // isn't needed: a timeout, an X event and a wake-up are told apart by the checks
                // that follow.
                poll(fds, 2, int(std::ceil(wait * 1000)));
                if (stopping_.load()) break;
            }
            // Runs on every pass, whatever poll() said, because the replies read further down may
            // have left events in xcb's queue. Events only set flags here; the reading waits until
            // a frame is due.
            while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
                const std::uint8_t type = event->response_type & 0x7f;
                if (type == damageEvent_ + XCB_DAMAGE_NOTIFY) damaged = true;
                else if (type == xfixesEvent_ + XCB_XFIXES_CURSOR_NOTIFY) cursorChanged = true;
                else if (randrEvent_ && (type == randrEvent_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                         type == randrEvent_ + XCB_RANDR_NOTIFY)) {
                    // RandR also reports changes that leave the recorded area alone, so the
                    // geometry is asked for again before giving up.
                    if (!screenStillThere()) return end(kScreenGone);
                }
            }
            if (conn_->broken()) return end(kServerGone);
            const double now = clock.uptime();
            // An event woke the thread early. The flags are kept, and the loop goes back to
            // waiting for the frame time.
            if (now < next) continue;
            // Keeps an even beat after a small delay and skips missed frames after a long one. At
            // 10 fps with next = 5.0, a pass at 5.02 gives max(5.1, 5.07) = 5.1, while one at 5.3
            // gives max(5.1, 5.35) = 5.35 instead of a burst to catch up.
            next = std::max(next + interval, now + interval * 0.5);

            bool dirty = false;
            if (damaged) {
                damaged = false;
                dirty = damageTouchesArea();
            }
            if (request_.showsCursor) {
                XcbPtr<xcb_query_pointer_reply_t> p(
                    xcb_query_pointer_reply(c, xcb_query_pointer(c, conn_->root()), nullptr));
                if (p) {
                    const QPoint at(p->root_x, p->root_y);
                    // The drawn cursor reaches a little outside its hot spot.
                    const QRect near = request_.area.adjusted(-64, -64, 64, 64);
                    // The old position counts as well as the new one: when the pointer leaves the
                    // area, one more frame is needed to show it gone.
                    if ((!pointerKnown || at != pointer) && (near.contains(at) || near.contains(pointer))) dirty = true;
                    if (cursorChanged && near.contains(at)) dirty = true;
                    pointer = at;
                    pointerKnown = true;
                }
                cursorChanged = false;
            }
            // first_ forces the opening frame even when the damage lies elsewhere. After that, a
            // pass without changes reads no pixels.
            if (first_ || dirty) {
                first_ = false;
                if (!deliver(now)) return end(conn_->broken() ? kServerGone : kScreenGone);
            }
        }
    }

    bool screenStillThere() {
        xcb_connection_t* c = conn_->raw();
        // The area has to fit the desktop and, when an output was named, that output must keep
        // exactly its old rectangle. One that merely moves from x = 1920 to x = 0 ends the stream
        // too, since the area would then show something else.
        if (!rootRect(c, conn_->root()).contains(request_.area)) return false;
        if (output_) {
            const std::optional<QRect> now = outputRect(c, conn_->root(), request_.output);
            if (!now || *now != *output_) return false;
        }
        return true;
    }

    // Takes the damage so far and tells whether any of it lies in the area.
    bool damageTouchesArea() {
        xcb_connection_t* c = conn_->raw();
        // With no repair region, all damage so far moves into region_ and the damage object
        // becomes empty, which also arms the next event.
        xcb_damage_subtract(c, damage_, XCB_NONE, region_);
        XcbPtr<xcb_xfixes_fetch_region_reply_t> reply(
            xcb_xfixes_fetch_region_reply(c, xcb_xfixes_fetch_region(c, region_), nullptr));
        // Without an answer the area counts as changed: a needless read is cheaper than a missed
        // change.
        if (!reply) return true;
        const xcb_rectangle_t* rects = xcb_xfixes_fetch_region_rectangles(reply.get());
        const int count = xcb_xfixes_fetch_region_rectangles_length(reply.get());
        for (int i = 0; i < count; ++i)
            if (request_.area.intersects(QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height))) return true;
        return false;
    }

    bool deliver(double time) {
        xcb_connection_t* c = conn_->raw();
        if (!shm_->read(conn_->root(), request_.area)) return false;
        const int stride = request_.area.width() * 4;
        if (request_.showsCursor) {
            // Drawn into the captured copy, not onto the screen. If the cursor image can't be had,
            // the frame goes out without it.
            if (std::optional<CursorImage> cursor = readCursor(c)) drawCursor(*cursor, request_.area, shm_->data(), stride);
        }
        // The handler runs on the capture thread and is given the shared buffer itself, which the
        // next read overwrites. The time is the one taken when the frame fell due, before the
        // pixels were read.
        onFrame_(CaptureFrameView{shm_->data(), request_.area.width(), request_.area.height(), stride, time});
        return true;
    }

    // Called on the capture thread as its last act when the stream ends by itself; a stop() asked
    // for by the caller doesn't come through here.
    void end(const QString& reason) {
        if (onEnd_) onEnd_(reason);
    }

    // Declared before shm_, which is built on its raw connection, so it is destroyed after it.
    std::unique_ptr<X11Connection> conn_;
    CaptureRequest request_;
    ScreenCapture::FrameHandler onFrame_;
    ScreenCapture::EndHandler onEnd_;
    std::unique_ptr<X11ShmSegment> shm_;
    std::optional<QRect> output_;
    xcb_damage_damage_t damage_ = 0;
    xcb_xfixes_region_t region_ = 0;
    std::uint8_t damageEvent_ = 0, xfixesEvent_ = 0, randrEvent_ = 0;
    bool first_ = true;
    int wake_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace

XcbScreenCapture::XcbScreenCapture(QString displayName) : displayName_(std::move(displayName)) {}

// Probes over a connection of its own that closes on return. What depends on a particular request,
// such as its area or output, is left to prepare().
Availability XcbScreenCapture::available() const {
    X11Connection::OpenResult opened = X11Connection::open(displayName_);
    if (!opened.connection) return Availability::no(opened.error);
    xcb_connection_t* c = opened.connection->raw();
    if (!hasExtension(c, &xcb_shm_id)) return Availability::no(QStringLiteral("The X server does not offer shared-memory images (MIT-SHM)."));
    if (!hasExtension(c, &xcb_damage_id)) return Availability::no(QStringLiteral("The X server does not offer DAMAGE."));
    if (!X11ShmSegment::rootPixelsUsable(c, opened.connection->screen()))
        return Availability::no(QStringLiteral("The screen's pixel format is not supported."));
    return Availability::yes();
}

std::variant<QImage, QString> XcbScreenCapture::grab(const QRect& area, bool showsCursor) {
    // Each thread keeps the connection of its last still: a thread reading again and again (the
    // magnifier's, many times a second) does not open and close one per read. It goes with the
    // thread, or when it breaks or another display is asked for.
    struct StillConnection {
        QString display;
        std::unique_ptr<X11Connection> connection;
    };
    static thread_local StillConnection still;
    if (!still.connection || still.display != displayName_ || xcb_connection_has_error(still.connection->raw())) {
        // Closed before the new one is opened. If opening fails the slot stays empty, and the
        // thread's next still tries again.
        still.connection.reset();
        X11Connection::OpenResult opened = X11Connection::open(displayName_);
        if (!opened.connection) return opened.error;
        still = {displayName_, std::move(opened.connection)};
    }
    X11Connection* connection = still.connection.get();
    xcb_connection_t* c = connection->raw();
    if (!X11ShmSegment::rootPixelsUsable(c, connection->screen())) return QStringLiteral("The screen's pixel format is not supported.");
    if (area.isEmpty()) return QStringLiteral("The area is not on the screen.");
    // The root's size and the pixels are asked for together: one round trip, not two. Pixels
    // of an area off the screen are an error answer, thrown away.
    const xcb_get_geometry_cookie_t geometry = xcb_get_geometry(c, connection->root());
    // The casts may cut the numbers of a far-off area, but the check below uses the uncut
    // rectangle, so such pixels are not used.
    const xcb_get_image_cookie_t pixels =
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection->root(), std::int16_t(area.x()), std::int16_t(area.y()),
                      std::uint16_t(area.width()), std::uint16_t(area.height()), ~0u);
    XcbPtr<xcb_get_geometry_reply_t> root(xcb_get_geometry_reply(c, geometry, nullptr));
    if (!root || !QRect(0, 0, root->width, root->height).contains(area)) {
        // Tells xcb to drop the answer when it comes; otherwise it would stay queued on a
        // connection that lives on for later stills.
        xcb_discard_reply(c, pixels.sequence);
        return QStringLiteral("The area is not on the screen.");
    }
    XcbPtr<xcb_get_image_reply_t> reply(xcb_get_image_reply(c, pixels, nullptr));
    if (!reply) return QStringLiteral("The screen could not be read.");
    const int length = xcb_get_image_data_length(reply.get());
    // Guards the copy below: an area of 200 x 100 needs 80,000 bytes.
    if (length < area.width() * area.height() * 4) return QStringLiteral("The screen could not be read.");
    QImage image(area.size(), QImage::Format_RGB32);
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    for (int y = 0; y < area.height(); ++y)
        std::memcpy(image.scanLine(y), data + std::size_t(y) * std::size_t(area.width()) * 4, std::size_t(area.width()) * 4);
    // A still is returned without the pointer when XFixes is missing, whereas prepare() refuses to
    // start a stream.
    if (showsCursor && hasExtension(c, &xcb_xfixes_id)) {
        std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
        if (std::optional<CursorImage> cursor = readCursor(c))
            drawCursor(*cursor, area, image.bits(), int(image.bytesPerLine()));
    }
    return image;
}

ScreenCapture::StartResult XcbScreenCapture::start(const CaptureRequest& request, FrameHandler onFrame, EndHandler onEnd) {
    X11Connection::OpenResult opened = X11Connection::open(displayName_);
    if (!opened.connection) return {nullptr, opened.error};
    auto stream = std::make_unique<XcbCaptureStream>(std::move(opened.connection), request, std::move(onFrame),
                                                     std::move(onEnd));
    const QString error = stream->prepare();
    // An empty text means success. On an error the stream is destroyed here with its thread never
    // started, so neither handler is called.
    if (!error.isEmpty()) return {nullptr, error};
    // From here on the handlers may run on the capture thread, even before start() has returned
    // the stream to its caller.
    stream->begin();
    return {std::move(stream), {}};
}

} // namespace tocka
