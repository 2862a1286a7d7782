#include "app/tools/cursor_spotlight/magnifier_lens.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include "app/settings/controls/brand_colors.h"
#include "app/tools/color_picker/color_overlays.h"
#include "app/shell/click_through_overlay.h"
#include "platform/linux/x11_compositor.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_overlay_window.h"
#include "platform/linux/x11_shm_segment.h"
#include "platform/linux/x11_window_pixels.h"
#include "platform/ports/screen_capture.h"
#include "platform/ports/screens.h"

namespace tocka {

// The lens is put together in its own buffer, in device pixels: the ring and the disc's edge
// drawn once per size, then each read copied in whole magnified pixels into the disc with the
// ring laid over it. A paint is one copy of that buffer: no clip path, no scaled draw, so
// the raster engine's worker threads stay out of it. Guarded by its own lock: where the reading
// thread writes the lens's window itself, it puts each read in here, and the main thread's
// paints (an expose) copy the same buffer.
class MagnifierLens::Picture {
public:
    // The lens's side in device pixels and their ratio to points; black until a read, or the
    // last read again.
    void setSize(int side, double ratio) {
        std::lock_guard guard(lock_);
        side = std::max(1, side);
        if (lens_.width() == side && lens_.devicePixelRatio() == ratio) return;
        makeFrame(side, ratio);
        if (!read_.isNull()) fillInto(read_, lens_);
    }
    int side() const {
        std::lock_guard guard(lock_);
        return lens_.width();
    }
    // Puts a read (RGB32) into the disc.
    void show(const QImage& read) {
        std::lock_guard guard(lock_);
        read_ = read;
        if (!lens_.isNull() && read.width() > 0 && read.height() > 0) fillInto(read, lens_);
    }
    QImage read() const {
        std::lock_guard guard(lock_);
        return read_;
    }
    // Puts a read (32-bit, its fourth byte ignored) into the disc of `out`, an image of the
    // lens's size laid out as the lens is, and nowhere else: with `whole`, the rest of the lens
    // (the ring, the clear corners) is copied in first. The read is not kept. False when `out`
    // is not of the lens's size.
    bool composeInto(const QImage& read, QImage& out, bool whole) {
        std::lock_guard guard(lock_);
        if (lens_.isNull() || out.size() != lens_.size() || out.bytesPerLine() != lens_.bytesPerLine() || read.isNull())
            return false;
        if (whole) std::memcpy(out.bits(), lens_.constBits(), std::size_t(lens_.sizeInBytes()));
        fillInto(read, out);
        return true;
    }
    // Runs `use` on the lens as it is now (premultiplied ARGB, device pixels).
    template <typename Use>
    void withLens(Use&& use) const {
        std::lock_guard guard(lock_);
        use(lens_);
    }

private:
    // The ring and the disc's coverage at `side` device pixels, and each row's run of pixels
    // the disc touches.
    void makeFrame(int side, double ratio) {
        const QRectF whole(0, 0, side, side);
        ring_ = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        ring_.fill(Qt::transparent);
        cover_ = QImage(side, side, QImage::Format_Alpha8);
        cover_.fill(Qt::transparent);
        {
            QPainter painter(&ring_);
            painter.setRenderHint(QPainter::Antialiasing);
            const double border = kBorderWidth * ratio;
            painter.setPen(QPen(brandOrange(), border));
            painter.drawEllipse(whole.adjusted(border / 2, border / 2, -border / 2, -border / 2));
        }
        {
            QPainter painter(&cover_);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::black);
            painter.drawEllipse(whole.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        rows_.assign(std::size_t(side), LensRow{});
        columnsFor_ = -1;
        for (int y = 0; y < side; ++y) {
            const uchar* line = cover_.constScanLine(y);
            const auto* ring = reinterpret_cast<const quint32*>(ring_.constScanLine(y));
            LensRow& row = rows_[std::size_t(y)];
            row.to = side;
            while (row.from < side && line[row.from] == 0) ++row.from;
            while (row.to > row.from && line[row.to - 1] == 0) --row.to;
            // The longest run the disc covers whole with no ring over it: there the read is
            // copied as it is.
            for (int x = row.from; x < row.to;) {
                if (line[x] != 255 || ring[x] != 0) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end < row.to && line[end] == 255 && ring[end] == 0) ++end;
                if (end - x > row.plainTo - row.plainFrom) {
                    row.plainFrom = x;
                    row.plainTo = end;
                }
                x = end;
            }
        }
        lens_ = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        lens_.fill(Qt::transparent);
        lens_.setDevicePixelRatio(ratio);
        // Black until the first read.
        QImage black(1, 1, QImage::Format_RGB32);
        black.fill(Qt::black);
        fillInto(black, lens_);
    }

    // Premultiplied pixel p times a/255, each channel.
    static quint32 lensScaled(quint32 p, uint a) {
        quint32 rb = (p & 0xff00ffu) * a, ag = ((p >> 8) & 0xff00ffu) * a;
        rb = ((rb + ((rb >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
        ag = ((ag + ((ag >> 8) & 0xff00ffu) + 0x800080u)) & 0xff00ff00u;
        return rb | ag;
    }

    // The image magnified in whole pixels into the disc of `lens`, the ring over it.
    void fillInto(const QImage& image, QImage& lens) {
        const int side = lens_.width();
        const int iw = image.width(), ih = image.height();
        // Which column of the read each lens column shows, worked out once per read size
        // rather than divided out for every pixel.
        if (columnsFor_ != iw) {
            columns_.resize(std::size_t(side));
            for (int x = 0; x < side; ++x) columns_[std::size_t(x)] = std::min(iw - 1, x * iw / side);
            columnsFor_ = iw;
        }
        const int* column = columns_.data();
        // A whole magnification: lens column x shows read column x / repeat.
        const int repeat = side % iw == 0 ? side / iw : 0;
        // The row above, where it showed the same row of the read: its plain run is these pixels.
        int aboveSource = -1, aboveFrom = 0, aboveTo = 0;
        const quint32* above = nullptr;
        for (int y = 0; y < side; ++y) {
            const LensRow& row = rows_[std::size_t(y)];
            if (row.from >= row.to) continue;
            const int source = std::min(ih - 1, y * ih / side);
            const auto* in = reinterpret_cast<const quint32*>(image.constScanLine(source));
            const uchar* cover = cover_.constScanLine(y);
            const auto* ring = reinterpret_cast<const quint32*>(ring_.constScanLine(y));
            auto* out = reinterpret_cast<quint32*>(lens.scanLine(y));
            // The read's fourth byte is undefined: made opaque here.
            const auto edge = [&](int from, int to) {
                for (int x = from; x < to; ++x) {
                    quint32 p = in[column[x]] | 0xff000000u;
                    if (cover[x] != 255) p = lensScaled(p, cover[x]);
                    const quint32 r = ring[x];
                    out[x] = r == 0 ? p : r + lensScaled(p, 255 - (r >> 24));
                }
            };
            const auto plain = [&](int from, int to) {
                if (repeat > 0) {
                    // Each pixel of the read shown `repeat` times: read once, written that often.
                    for (int x = from; x < to;) {
                        const quint32 p = in[column[x]] | 0xff000000u;
                        for (const int end = std::min(to, (column[x] + 1) * repeat); x < end; ++x) out[x] = p;
                    }
                    return;
                }
                for (int x = from; x < to; ++x) out[x] = in[column[x]] | 0xff000000u;
            };
            edge(row.from, row.plainFrom);
            // Magnified, a row of the read shows in several rows of the lens: the part of the
            // plain run the row above has too is copied from it.
            const int sharedFrom = std::max(row.plainFrom, aboveFrom), sharedTo = std::min(row.plainTo, aboveTo);
            if (source == aboveSource && sharedFrom < sharedTo) {
                plain(row.plainFrom, sharedFrom);
                std::memcpy(out + sharedFrom, above + sharedFrom, std::size_t(sharedTo - sharedFrom) * 4);
                plain(sharedTo, row.plainTo);
            } else {
                plain(row.plainFrom, row.plainTo);
            }
            edge(std::max(row.plainTo, row.from), row.to);
            aboveSource = source;
            aboveFrom = row.plainFrom;
            aboveTo = row.plainTo;
            above = out;
        }
    }

    mutable std::mutex lock_;
    QImage read_;  // the last read, RGB32
    QImage ring_;  // the ring, premultiplied
    QImage cover_; // how much of each pixel the disc covers
    QImage lens_;  // the read in the disc, the ring over it
    // A row's run of pixels the disc touches, and within it the run copied without blending.
    struct LensRow {
        int from = 0, to = 0;
        int plainFrom = 0, plainTo = 0;
    };
    std::vector<LensRow> rows_;
    std::vector<int> columns_; // the read's column for each lens column
    int columnsFor_ = -1;      // the read width columns_ was made for
};

class MagnifierLens::Window final : public QWidget {
public:
    Window(bool translucent, std::shared_ptr<Picture> picture)
        : QWidget(nullptr, clickThroughOverlayFlags()),
          translucent_(translucent),
          picture_(std::move(picture)) {
        setUpClickThroughOverlay(this, translucent, QStringLiteral("tocka magnifier"));
        setAccessibleName(QStringLiteral("Magnifier lens"));
    }

    void setSide(int side) {
        if (size() != QSize(side, side)) {
            resize(side, side);
            if (!translucent_) setMask(QRegion(QRect(0, 0, side, side), QRegion::Ellipse));
        }
        fitPicture();
    }

    // Painted at once: a move just made goes out with this picture.
    void setImage(const QImage& image) {
        picture_->show(image);
        QWidget::repaint();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        fitPicture();
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        picture_->withLens([&](const QImage& lens) { painter.drawImage(0, 0, lens); });
    }

private:
    void fitPicture() {
        const double ratio = devicePixelRatioF();
        picture_->setSize(int(std::lround(width() * ratio)), ratio);
    }

    const bool translucent_;
    std::shared_ptr<Picture> picture_;
};

// Where the lens goes for a pointer position: the square read (device pixels of the desktop)
// and the lens's place beside it, in points and in device pixels of the screen it lies on.
// Nothing when the point lies on no screen or the square on none of it. Any thread: it reads
// only what it is given.
struct MagnifierLensPlace {
    QRect area;
    QRect source;     // the square in points of the desktop
    QPoint corner;    // points of the desktop
    QRect lensPixels; // device pixels of the desktop
    double ratio = 1; // of the screen the lens lies on
    QString screen;   // the name of the screen the pointer is on
};

static std::optional<MagnifierLensPlace> magnifierLensPlace(const QList<ScreenInfo>& screens, QPointF point, double radius,
                                                            double zoom, int side) {
    const ScreenInfo* screen = nullptr;
    for (const ScreenInfo& candidate : screens)
        if (QRectF(candidate.frame).contains(point)) {
            screen = &candidate;
            break;
        }
    if (!screen) return std::nullopt;
    const QRect frame = screen->frame;
    // The square shown, in points of the desktop.
    const SpotlightGeometry::Rect unit =
        SpotlightGeometry::sourceRect({point.x() - frame.x(), point.y() - frame.y()}, radius, zoom,
                                      {double(frame.width()), double(frame.height())});
    const QRectF source(frame.x() + unit.x * frame.width(), frame.y() + unit.y * frame.height(), unit.width * frame.width(),
                        unit.height * frame.height());
    MagnifierLensPlace place;
    place.source = source.toAlignedRect();
    place.corner = ColorLoupe::originBeside(source.toAlignedRect(), QSize(side, side), screens, MagnifierLens::kGap);
    place.area = screen->pixelRect(source.toAlignedRect()).intersected(screen->pixelFrame());
    if (place.area.isEmpty()) return std::nullopt;
    place.screen = screen->name;
    // The lens in the device pixels of the screen its corner lies on, as the server places windows.
    const ScreenInfo* on = screen;
    for (const ScreenInfo& candidate : screens)
        if (candidate.frame.contains(place.corner)) {
            on = &candidate;
            break;
        }
    const int pixelSide = std::max(1, int(std::lround(side * on->scale)));
    place.lensPixels = QRect(on->pixelRect(QRect(place.corner, QSize(side, side))).topLeft(), QSize(pixelSide, pixelSide));
    place.ratio = on->scale;
    return place;
}

// The lens as a window of its own, written and moved from the reading thread on a connection of
// its own: the new picture and the move to the new place go out in one flush, with no step of
// the main thread or of the toolkit in between.
struct MagnifierLens::DirectWriter {
    // Destroyed in reverse: the writer, then the window, then the connection.
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11OverlayWindow> window;
    std::unique_ptr<X11WindowPixels> pixels;
    // The squares are read into memory shared with the server on the same connection, so a
    // move sent before a read is done before it; none where the server refuses that (then
    // through the screen capture).
    std::unique_ptr<X11ShmSegment> readSegment;
    bool readsHere = true;

    // Reads `area` of the screen into readSegment: a view of it (valid until the next read), or
    // none where that cannot be done.
    QImage read(const QRect& area) {
        if (!readsHere) return {};
        const std::size_t bytes = std::size_t(area.width()) * std::size_t(area.height()) * 4;
        if (!readSegment || readSegment->size() < bytes) {
            readSegment = std::make_unique<X11ShmSegment>(connection->raw(), bytes);
            if (!readSegment->ok()) {
                readSegment.reset();
                readsHere = false;
                return {};
            }
        }
        if (!readSegment->read(connection->root(), area)) return {};
        return QImage(readSegment->data(), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32);
    }

    // The lens's window, unmapped, `side` device pixels wide; none where the app does not run
    // on X11 or the server cannot give such a window (no 32-bit visual, no XFixes).
    static std::unique_ptr<DirectWriter> open(int side) {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
        auto writer = std::make_unique<DirectWriter>();
        X11Connection::OpenResult opened = X11Connection::open();
        if (!opened.connection) return nullptr;
        writer->connection = std::move(opened.connection);
        writer->window = X11OverlayWindow::create(*writer->connection, QRect(0, 0, std::max(1, side), std::max(1, side)),
                                                  QStringLiteral("tocka magnifier"));
        if (!writer->window) return nullptr;
        writer->pixels = X11WindowPixels::open(writer->connection->raw(), writer->window->id(), /*sharedMemory=*/true);
        if (!writer->pixels) return nullptr;
        writer->readsHere = X11ShmSegment::rootPixelsUsable(writer->connection->raw(), writer->connection->screen());
        writer->connection->flush();
        return writer;
    }
};

// The reading thread: holds the newest wanted square and reads it at once, then every
// kRefreshIntervalMs, never sooner than kMinReadIntervalMs after the last read. With a
// DirectWriter it also puts each read into the Picture and writes it to the lens's own window,
// moving the window to the place wanted with the square: before the read where the lens stands
// over the square, else with the new picture; the window is mapped with its first picture (black
// where the first read fails). Without one, each read goes to the main thread.
class MagnifierLens::Reader {
public:
    // A read for the main thread: the picture (none when it failed, or when the reading thread
    // showed it itself) or the error.
    using Deliver = std::function<void(const QRect& area, const QImage& image, const QString& error)>;

    Reader(ScreenCapture* capture, Deliver deliver, std::unique_ptr<DirectWriter> direct, std::shared_ptr<Picture> picture)
        : capture_(capture), deliver_(std::move(deliver)), direct_(std::move(direct)), picture_(std::move(picture)) {
        thread_ = std::thread([this] { run(); });
    }
    ~Reader() {
        {
            std::lock_guard guard(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    bool direct() const { return direct_ != nullptr; }
    int shown() const { return shown_.load(std::memory_order_relaxed); }

    // `lens`: where the window goes with this square, device pixels of the desktop, and their
    // ratio to points (only with a DirectWriter). Any thread.
    void want(const QRect& area, const QRect& lens = {}, double ratio = 1) {
        {
            std::lock_guard guard(lock_);
            if (area == area_ && lens == lens_ && !fresh_) return;
            area_ = area;
            lens_ = lens;
            ratio_ = ratio;
            fresh_ = true;
        }
        wake_.notify_all();
    }

private:
    using Steady = std::chrono::steady_clock;

    void run() {
        pthread_setname_np(pthread_self(), "tocka.magnifier");
        std::unique_lock guard(lock_);
        Steady::time_point lastRead = Steady::time_point::min();
        bool failing = false;
        while (!stop_) {
            if (area_.isEmpty()) {
                wake_.wait(guard, [this] { return stop_ || !area_.isEmpty(); });
                continue;
            }
            const Steady::time_point now = Steady::now();
            const Steady::time_point earliest =
                lastRead == Steady::time_point::min() ? now : lastRead + std::chrono::milliseconds(kMinReadIntervalMs);
            const Steady::time_point due =
                fresh_ ? earliest : std::max(earliest, lastRead + std::chrono::milliseconds(kRefreshIntervalMs));
            if (now < due) {
                // A newer square ends a wait for the refresh; the wait for the read limit it does not.
                const bool waitingForLimit = fresh_;
                wake_.wait_until(guard, due, [this, waitingForLimit] { return stop_ || (!waitingForLimit && fresh_); });
                continue;
            }
            const QRect area = area_;
            const QRect lens = lens_;
            const double ratio = ratio_;
            fresh_ = false;
            guard.unlock();
            if (direct_) {
                if (picture_->side() != lens.width()) picture_->setSize(lens.width(), ratio);
                X11OverlayWindow& window = *direct_->window;
                // The read would take in the lens where it stands: it moves first. A read on this
                // connection comes after the move; one through the capture waits for the server.
                if (window.mapped() && window.geometry().intersects(area)) {
                    window.setGeometry(lens);
                    if (!direct_->readsHere) direct_->connection->roundTrip();
                }
            }
            QImage image;
            QString error;
            // The lens's own connection reads into shared memory; where it cannot (or the read
            // fails), the screen capture reads, and says why it failed.
            if (direct_) image = direct_->read(area);
            if (image.isNull()) {
                if (!capture_) {
                    error = QStringLiteral("No screen capture is available.");
                } else {
                    std::variant<QImage, QString> read = capture_->grab(area, false);
                    if (auto* got = std::get_if<QImage>(&read)) image = got->convertToFormat(QImage::Format_RGB32);
                    else error = std::get<QString>(read);
                }
            }
            if (!direct_) {
                deliver_(area, image, error);
            } else {
                X11OverlayWindow& window = *direct_->window;
                // A new size, or the first showing: the window goes to its place first, so the
                // picture lands in it; else the picture first, then the move, in one flush.
                const bool placeFirst = !window.mapped() || window.geometry().size() != lens.size();
                if (placeFirst) {
                    window.setGeometry(lens);
                    window.map();
                }
                // The read composed straight into the segment the server takes the picture from.
                std::optional<X11WindowPixels::Canvas> canvas;
                if (error.isEmpty()) canvas = direct_->pixels->canvas(lens.size());
                if (canvas && picture_->composeInto(image, canvas->image, canvas->fresh)) {
                    direct_->pixels->putCanvas(QPoint(0, 0));
                } else if (error.isEmpty() || placeFirst) {
                    if (error.isEmpty()) picture_->show(image.copy());
                    picture_->withLens([this](const QImage& picture) { direct_->pixels->put(picture, picture.rect(), QPoint(0, 0)); });
                }
                window.setGeometry(lens);
                direct_->pixels->flush();
                if (!error.isEmpty()) {
                    failing = true;
                    deliver_(area, {}, error);
                } else {
                    shown_.fetch_add(1, std::memory_order_relaxed);
                    if (failing) {
                        failing = false;
                        deliver_(area, {}, {});
                    }
                }
            }
            guard.lock();
            lastRead = Steady::now();
        }
    }

    ScreenCapture* capture_;
    Deliver deliver_;
    std::unique_ptr<DirectWriter> direct_;
    std::shared_ptr<Picture> picture_;
    std::atomic<int> shown_{0};
    std::mutex lock_;
    std::condition_variable wake_;
    QRect area_;
    QRect lens_;
    double ratio_ = 1;
    bool fresh_ = false;
    bool stop_ = false;
    std::thread thread_;
};

// What the follower needs to place the lens, guarded: the screens, the lens's size and the
// reader to hand each square to (none while the lens is not shown as a window of its own).
class MagnifierLens::Aim {
public:
    void set(QList<ScreenInfo> screens, double radius, double zoom, int side) {
        std::lock_guard guard(lock_);
        screens_ = std::move(screens);
        radius_ = radius;
        zoom_ = zoom;
        side_ = side;
    }
    void setReader(Reader* reader) {
        std::lock_guard guard(lock_);
        reader_ = reader;
    }
    // The pointer at `point`, points of the desktop: the square asked for, if any. Any thread.
    std::optional<QRect> pointerAt(QPointF point) {
        std::lock_guard guard(lock_);
        return aimLocked(point);
    }
    // The same in device pixels of the desktop, as the pointer watch gives it.
    void pointerAtPixels(QPointF pixels) {
        std::lock_guard guard(lock_);
        if (!reader_ || screens_.isEmpty()) return;
        for (const ScreenInfo& screen : screens_)
            if (QRectF(screen.pixelFrame()).contains(pixels)) {
                aimLocked(screen.pointFromPixels(pixels));
                return;
            }
        aimLocked(screens_.first().pointFromPixels(pixels));
    }

private:
    std::optional<QRect> aimLocked(QPointF point) {
        if (!reader_) return std::nullopt;
        const std::optional<MagnifierLensPlace> place = magnifierLensPlace(screens_, point, radius_, zoom_, side_);
        if (!place) return std::nullopt;
        reader_->want(place->area, place->lensPixels, place->ratio);
        return place->area;
    }

    std::mutex lock_;
    QList<ScreenInfo> screens_;
    double radius_ = SpotlightGeometry::defaultRadius;
    double zoom_ = 2;
    int side_ = 1;
    Reader* reader_ = nullptr;
};

MagnifierLens::MagnifierLens(Screens& screens, std::function<ScreenCapture*()> capture,
                             std::function<bool()> compositorActive, QObject* parent)
    : QObject(parent),
      screens_(screens),
      capture_(std::move(capture)),
      compositorActive_(std::move(compositorActive)),
      picture_(std::make_shared<Picture>()),
      aim_(std::make_shared<Aim>()) {}

MagnifierLens::~MagnifierLens() { hide(); }

QWidget* MagnifierLens::window() const { return window_.get(); }

static int magnifierLensSide(double radius) { return int(std::lround(2 * std::max(radius, 1.0))); }

void MagnifierLens::makeWindow() {
    const bool translucent = compositorActive_ ? compositorActive_() : compositorRunning();
    const int side = magnifierLensSide(radius);
    if (translucent) {
        const QList<ScreenInfo> screens = screens_.screens();
        directReady_ = DirectWriter::open(int(std::lround(side * (screens.isEmpty() ? 1.0 : screens.first().scale))));
        drawsItself_ = directReady_ != nullptr;
        if (drawsItself_) return;
    }
    window_ = std::make_unique<Window>(translucent, picture_);
    window_->setSide(side);
}

PointerMotion::Taker MagnifierLens::follower() const {
    if (!drawsItself_ || !reader_) return {};
    return [aim = aim_](QPointF pixels) { aim->pointerAtPixels(pixels); };
}

void MagnifierLens::present() {
    if (!hasWindow()) return;
    // A new size (or a second showing) starts with a new reading thread: one writing the window
    // itself must not keep a place the toolkit may have set again with the size.
    aim_->setReader(nullptr);
    reader_.reset();
    placed_ = false;
    pendingPlaces_.clear();
    const int side = magnifierLensSide(radius);
    if (drawsItself_) {
        // Each showing has a window of its own, gone with its reading thread.
        const QList<ScreenInfo> screens = screens_.screens();
        std::unique_ptr<DirectWriter> direct = std::move(directReady_);
        if (!direct) direct = DirectWriter::open(int(std::lround(side * (screens.isEmpty() ? 1.0 : screens.first().scale))));
        if (direct) {
            aim_->set(screens, radius, zoom, side);
            startReader(std::move(direct));
            aim_->setReader(reader_.get());
            return;
        }
        // The server refused a window of the lens's own this time: a toolkit window instead.
        drawsItself_ = false;
        window_ = std::make_unique<Window>(true, picture_);
    }
    window_->setSide(side);
    window_->show();
    window_->raise();
}

void MagnifierLens::startReader(std::unique_ptr<DirectWriter> direct) {
    ScreenCapture* capture = capture_ ? capture_() : nullptr;
    // The reader ends before the lens does, and a delivery still queued then is dropped with it.
    reader_ = std::make_unique<Reader>(
        capture,
        [this](const QRect& read, const QImage& image, const QString& error) {
            QMetaObject::invokeMethod(
                this, [this, read, image, error] { readArrived(read, image, error); }, Qt::QueuedConnection);
        },
        std::move(direct), picture_);
}

void MagnifierLens::update(QPointF point) {
    if (drawsItself_) {
        if (const std::optional<QRect> area = aim_->pointerAt(point)) sourceArea_ = *area;
        return;
    }
    if (!window_) return;
    const QList<ScreenInfo> screens = screens_.screens();
    const int side = window_->width();
    const std::optional<MagnifierLensPlace> place = magnifierLensPlace(screens, point, radius, zoom, side);
    if (!place) return;
    const QPoint corner = place->corner;
    if (QGuiApplication::screens().size() > 1)
        for (QScreen* qtScreen : QGuiApplication::screens())
            if (qtScreen->name() == place->screen && window_->screen() != qtScreen) window_->setScreen(qtScreen);

    const QRect area = place->area;
    sourceArea_ = area;
    if (!reader_) startReader(nullptr);
    // The lens moves when the read of its new square arrives, in the same step as its new image,
    // so the compositor redraws the screen once for both. It moves at once only where it still
    // stands over the new square (a read would show the lens itself) or has no place yet.
    if (!placed_ || window_->geometry().intersects(place->source)) {
        placed_ = true;
        pendingPlaces_.clear();
        if (window_->pos() != corner) window_->move(corner);
    } else {
        if (pendingPlaces_.size() >= kPendingPlaces) pendingPlaces_.erase(pendingPlaces_.begin());
        pendingPlaces_.push_back({area, corner});
    }
    reader_->want(area);
}

int MagnifierLens::reads() const { return reads_ + (reader_ ? reader_->shown() : 0); }

QImage MagnifierLens::shownImage() const { return picture_->read(); }

void MagnifierLens::readArrived(const QRect& area, const QImage& image, const QString& error) {
    if ((!window_ && !drawsItself_) || !reader_) return;
    // A read the reading thread showed itself (and counted) comes here only to end a failure.
    const bool shownThere = error.isEmpty() && image.isNull();
    if (!shownThere) ++reads_;
    if (!error.isEmpty()) {
        failing_ = true;
        if (onError) onError(QStringLiteral("The magnifier could not read the screen: ") + error);
        return;
    }
    if (failing_) {
        failing_ = false;
        if (onError) onError(std::nullopt);
    }
    if (shownThere || !window_) return;
    // The place asked for with this square, if the lens has not moved there yet; older places
    // are passed.
    for (auto it = pendingPlaces_.rbegin(); it != pendingPlaces_.rend(); ++it) {
        if (it->area != area) continue;
        const QPoint corner = it->corner;
        pendingPlaces_.erase(pendingPlaces_.begin(), it.base());
        if (window_->pos() != corner) window_->move(corner);
        break;
    }
    window_->setImage(image);
}

void MagnifierLens::hide() {
    aim_->setReader(nullptr);
    reader_.reset();
    directReady_.reset();
    drawsItself_ = false;
    if (window_) window_->hide();
    window_.reset();
    picture_ = std::make_shared<Picture>();
    sourceArea_ = QRect();
    placed_ = false;
    pendingPlaces_.clear();
}

} // namespace tocka
