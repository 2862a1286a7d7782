#include "app/tools/cursor_spotlight/magnifier_lens.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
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
        if (!read_.isNull()) fill(read_);
    }
    int side() const {
        std::lock_guard guard(lock_);
        return lens_.width();
    }
    // Puts a read (RGB32) into the disc.
    void show(const QImage& read) {
        std::lock_guard guard(lock_);
        read_ = read;
        if (!lens_.isNull() && read.width() > 0 && read.height() > 0) fill(read);
    }
    QImage read() const {
        std::lock_guard guard(lock_);
        return read_;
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
        fill(black);
    }

    // Premultiplied pixel p times a/255, each channel.
    static quint32 lensScaled(quint32 p, uint a) {
        quint32 rb = (p & 0xff00ffu) * a, ag = ((p >> 8) & 0xff00ffu) * a;
        rb = ((rb + ((rb >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
        ag = ((ag + ((ag >> 8) & 0xff00ffu) + 0x800080u)) & 0xff00ff00u;
        return rb | ag;
    }

    // The image magnified in whole pixels into the disc, the ring over it.
    void fill(const QImage& image) {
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
        for (int y = 0; y < side; ++y) {
            const LensRow& row = rows_[std::size_t(y)];
            if (row.from >= row.to) continue;
            const auto* in = reinterpret_cast<const quint32*>(image.constScanLine(std::min(ih - 1, y * ih / side)));
            const uchar* cover = cover_.constScanLine(y);
            const auto* ring = reinterpret_cast<const quint32*>(ring_.constScanLine(y));
            auto* out = reinterpret_cast<quint32*>(lens_.scanLine(y));
            // The read's fourth byte is undefined: made opaque here.
            const auto edge = [&](int from, int to) {
                for (int x = from; x < to; ++x) {
                    quint32 p = in[column[x]] | 0xff000000u;
                    if (cover[x] != 255) p = lensScaled(p, cover[x]);
                    const quint32 r = ring[x];
                    out[x] = r == 0 ? p : r + lensScaled(p, 255 - (r >> 24));
                }
            };
            edge(row.from, row.plainFrom);
            for (int x = row.plainFrom; x < row.plainTo; ++x) out[x] = in[column[x]] | 0xff000000u;
            edge(std::max(row.plainTo, row.from), row.to);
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

// Writing the lens's window from the reading thread, on a connection of its own: the new picture
// and the move to the new place go out in one flush, with no step of the main thread or of the
// toolkit's paint path in between. The toolkit learns the new place from the server
// (ConfigureNotify), and its paints draw the same Picture.
struct MagnifierLens::DirectWriter {
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11WindowPixels> pixels;
    quint32 window = 0;

    // A writer for the lens's native window; none where the window cannot take the lens's
    // pixels as they are (not a 32-bit ARGB window: the shaped lens without a compositor) or
    // the app does not run on X11.
    static std::unique_ptr<DirectWriter> open(QWidget& window) {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
        auto writer = std::make_unique<DirectWriter>();
        writer->window = quint32(window.winId());
        X11Connection::OpenResult opened = X11Connection::open();
        if (!opened.connection) return nullptr;
        writer->connection = std::move(opened.connection);
        writer->pixels = X11WindowPixels::open(writer->connection->raw(), writer->window, /*sharedMemory=*/true);
        if (!writer->pixels) return nullptr;
        return writer;
    }

    void move(const QPoint& to) {
        const std::uint32_t place[] = {std::uint32_t(std::int32_t(to.x())), std::uint32_t(std::int32_t(to.y()))};
        xcb_configure_window(connection->raw(), window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    }
};

// The reading thread: holds the newest wanted square and reads it at once, then every
// kRefreshIntervalMs, never sooner than kMinReadIntervalMs after the last read. With a
// DirectWriter it also puts each read into the Picture and writes it to the window, moving the
// window to the place wanted with the square: before the read where the lens stands over the
// square, else with the new picture. Without one, each read goes to the main thread.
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

    // `corner`: where the window goes with this square, device pixels of the desktop (only
    // with a DirectWriter).
    void want(const QRect& area, const QPoint& corner = {}) {
        {
            std::lock_guard guard(lock_);
            if (area == area_ && corner == corner_ && !fresh_) return;
            area_ = area;
            corner_ = corner;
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
            const QPoint corner = corner_;
            fresh_ = false;
            guard.unlock();
            // The read would take in the lens where it stands (or it has no place yet): it
            // moves first, and the server has moved it before the read is asked for.
            if (direct_ && (!placed_ || QRect(*placed_, QSize(picture_->side(), picture_->side())).intersects(area))) {
                direct_->move(corner);
                placed_ = corner;
                direct_->connection->roundTrip();
            }
            QImage image;
            QString error;
            if (!capture_) {
                error = QStringLiteral("No screen capture is available.");
            } else {
                std::variant<QImage, QString> read = capture_->grab(area, false);
                if (auto* got = std::get_if<QImage>(&read)) image = got->convertToFormat(QImage::Format_RGB32);
                else error = std::get<QString>(read);
            }
            if (!direct_) {
                deliver_(area, image, error);
            } else if (!error.isEmpty()) {
                failing = true;
                deliver_(area, {}, error);
            } else {
                picture_->show(image);
                picture_->withLens([this](const QImage& lens) { direct_->pixels->put(lens, lens.rect(), QPoint(0, 0)); });
                if (placed_ != corner) {
                    direct_->move(corner);
                    placed_ = corner;
                }
                direct_->pixels->flush();
                shown_.fetch_add(1, std::memory_order_relaxed);
                if (failing) {
                    failing = false;
                    deliver_(area, {}, {});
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
    std::optional<QPoint> placed_; // where the reading thread last put the window
    std::atomic<int> shown_{0};
    std::mutex lock_;
    std::condition_variable wake_;
    QRect area_;
    QPoint corner_;
    bool fresh_ = false;
    bool stop_ = false;
    std::thread thread_;
};

MagnifierLens::MagnifierLens(Screens& screens, std::function<ScreenCapture*()> capture,
                             std::function<bool()> compositorActive, QObject* parent)
    : QObject(parent),
      screens_(screens),
      capture_(std::move(capture)),
      compositorActive_(std::move(compositorActive)),
      picture_(std::make_shared<Picture>()) {}

MagnifierLens::~MagnifierLens() { hide(); }

QWidget* MagnifierLens::window() const { return window_.get(); }

void MagnifierLens::makeWindow() {
    const bool translucent = compositorActive_ ? compositorActive_() : compositorRunning();
    window_ = std::make_unique<Window>(translucent, picture_);
    const int side = int(std::lround(2 * std::max(radius, 1.0)));
    window_->setSide(side);
}

void MagnifierLens::present() {
    if (!window_) return;
    // A new size (or a second showing) starts with a new reading thread: one writing the window
    // itself must not keep a place the toolkit may have set again with the size.
    reader_.reset();
    window_->setSide(int(std::lround(2 * std::max(radius, 1.0))));
    placed_ = false;
    pendingPlaces_.clear();
    window_->show();
    window_->raise();
}

void MagnifierLens::update(QPointF point) {
    if (!window_) return;
    const QList<ScreenInfo> screens = screens_.screens();
    const ScreenInfo* screen = nullptr;
    for (const ScreenInfo& candidate : screens)
        if (QRectF(candidate.frame).contains(point)) {
            screen = &candidate;
            break;
        }
    if (!screen) return;
    const QRect frame = screen->frame;
    // The square shown, in points of the desktop.
    const SpotlightGeometry::Rect unit =
        SpotlightGeometry::sourceRect({point.x() - frame.x(), point.y() - frame.y()}, radius, zoom,
                                      {double(frame.width()), double(frame.height())});
    const QRectF source(frame.x() + unit.x * frame.width(), frame.y() + unit.y * frame.height(), unit.width * frame.width(),
                        unit.height * frame.height());
    const int side = window_->width();
    const QPoint corner = ColorLoupe::originBeside(source.toAlignedRect(), QSize(side, side), screens, kGap);
    if (QGuiApplication::screens().size() > 1)
        for (QScreen* qtScreen : QGuiApplication::screens())
            if (qtScreen->name() == screen->name && window_->screen() != qtScreen) window_->setScreen(qtScreen);

    const QRect area = screen->pixelRect(source.toAlignedRect()).intersected(screen->pixelFrame());
    if (area.isEmpty()) return;
    sourceArea_ = area;
    if (!reader_) {
        ScreenCapture* capture = capture_ ? capture_() : nullptr;
        // Where the window takes the lens's pixels as they are, the reading thread shows each
        // read itself; else each read comes here.
        std::unique_ptr<DirectWriter> direct = DirectWriter::open(*window_);
        // The reader ends before the lens does, and a delivery still queued then is dropped with it.
        reader_ = std::make_unique<Reader>(
            capture,
            [this](const QRect& read, const QImage& image, const QString& error) {
                QMetaObject::invokeMethod(
                    this, [this, read, image, error] { readArrived(read, image, error); }, Qt::QueuedConnection);
            },
            std::move(direct), picture_);
    }
    if (reader_->direct()) {
        // The corner in the device pixels of the screen it lies on, as the server places windows.
        const QRect place(corner, QSize(side, side));
        const ScreenInfo* on = screen;
        for (const ScreenInfo& candidate : screens)
            if (candidate.frame.contains(corner)) {
                on = &candidate;
                break;
            }
        reader_->want(area, on->pixelRect(place).topLeft());
        return;
    }
    // The lens moves when the read of its new square arrives, in the same step as its new image,
    // so the compositor redraws the screen once for both. It moves at once only where it still
    // stands over the new square (a read would show the lens itself) or has no place yet.
    if (!placed_ || window_->geometry().intersects(source.toAlignedRect())) {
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
    if (!window_ || !reader_) return;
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
    if (shownThere) return;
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
    reader_.reset();
    if (window_) window_->hide();
    window_.reset();
    picture_ = std::make_shared<Picture>();
    sourceArea_ = QRect();
    placed_ = false;
    pendingPlaces_.clear();
}

} // namespace tocka
