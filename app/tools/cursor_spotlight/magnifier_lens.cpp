#include "app/tools/cursor_spotlight/magnifier_lens.h"

#include <pthread.h>

#include <chrono>
#include <cmath>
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
#include "platform/ports/screen_capture.h"
#include "platform/ports/screens.h"

namespace tocka {

// The lens is put together in its own buffer, in device pixels: the ring and the disc's edge
// drawn once per size, then each read copied in whole magnified pixels into the disc with the
// ring laid over it. A paint is one copy of that buffer: no clip path, no scaled draw, so
// the raster engine's worker threads stay out of it.
class MagnifierLens::Window final : public QWidget {
public:
    explicit Window(bool translucent)
        : QWidget(nullptr, clickThroughOverlayFlags()),
          translucent_(translucent) {
        setUpClickThroughOverlay(this, translucent, QStringLiteral("tocka magnifier"));
        setAccessibleName(QStringLiteral("Magnifier lens"));
    }

    void setSide(int side) {
        if (size() == QSize(side, side)) return;
        resize(side, side);
        if (!translucent_) setMask(QRegion(QRect(0, 0, side, side), QRegion::Ellipse));
        ring_ = QImage();
    }

    // Painted at once: a move just made goes out with this picture.
    void setImage(const QImage& image) {
        image_ = image;
        compose();
        QWidget::repaint();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (ring_.isNull() || ring_.devicePixelRatio() != devicePixelRatioF()) compose();
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, lens_);
    }

private:
    // The ring and the disc's coverage at the window's size in device pixels, and each row's
    // run of pixels the disc touches.
    void makeFrame() {
        const double ratio = devicePixelRatioF();
        const int side = std::max(1, int(std::lround(width() * ratio)));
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
        ring_.setDevicePixelRatio(ratio);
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

    void compose() {
        if (ring_.isNull() || ring_.devicePixelRatio() != devicePixelRatioF()) makeFrame();
        if (!image_.isNull() && image_.width() > 0 && image_.height() > 0) fill(image_);
    }

    const bool translucent_;
    QImage image_; // the last read, RGB32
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

// The reading thread: holds the newest wanted square and reads it at once, then every
// kRefreshIntervalMs, never sooner than kMinReadIntervalMs after the last read.
class MagnifierLens::Reader {
public:
    using Deliver = std::function<void(const QRect& area, const QImage& image, const QString& error)>;

    Reader(ScreenCapture* capture, Deliver deliver) : capture_(capture), deliver_(std::move(deliver)) {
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

    void want(const QRect& area) {
        {
            std::lock_guard guard(lock_);
            if (area == area_ && !fresh_) return;
            area_ = area;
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
            fresh_ = false;
            guard.unlock();
            QImage image;
            QString error;
            if (!capture_) {
                error = QStringLiteral("No screen capture is available.");
            } else {
                std::variant<QImage, QString> read = capture_->grab(area, false);
                if (auto* got = std::get_if<QImage>(&read)) image = got->convertToFormat(QImage::Format_RGB32);
                else error = std::get<QString>(read);
            }
            deliver_(area, image, error);
            guard.lock();
            lastRead = Steady::now();
        }
    }

    ScreenCapture* capture_;
    Deliver deliver_;
    std::mutex lock_;
    std::condition_variable wake_;
    QRect area_;
    bool fresh_ = false;
    bool stop_ = false;
    std::thread thread_;
};

MagnifierLens::MagnifierLens(Screens& screens, std::function<ScreenCapture*()> capture,
                             std::function<bool()> compositorActive, QObject* parent)
    : QObject(parent), screens_(screens), capture_(std::move(capture)), compositorActive_(std::move(compositorActive)) {}

MagnifierLens::~MagnifierLens() { hide(); }

QWidget* MagnifierLens::window() const { return window_.get(); }

void MagnifierLens::makeWindow() {
    const bool translucent = compositorActive_ ? compositorActive_() : compositorRunning();
    window_ = std::make_unique<Window>(translucent);
    const int side = int(std::lround(2 * std::max(radius, 1.0)));
    window_->setSide(side);
}

void MagnifierLens::present() {
    if (!window_) return;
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
    if (!reader_) {
        ScreenCapture* capture = capture_ ? capture_() : nullptr;
        // The reader ends before the lens does, and a delivery still queued then is dropped with it.
        reader_ = std::make_unique<Reader>(capture, [this](const QRect& read, const QImage& image, const QString& error) {
            QMetaObject::invokeMethod(
                this, [this, read, image, error] { readArrived(read, image, error); }, Qt::QueuedConnection);
        });
    }
    reader_->want(area);
}

void MagnifierLens::readArrived(const QRect& area, const QImage& image, const QString& error) {
    if (!window_ || !reader_) return;
    ++reads_;
    if (!error.isEmpty()) {
        failing_ = true;
        if (onError) onError(QStringLiteral("The magnifier could not read the screen: ") + error);
        return;
    }
    if (failing_) {
        failing_ = false;
        if (onError) onError(std::nullopt);
    }
    image_ = image;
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
    image_ = QImage();
    sourceArea_ = QRect();
    placed_ = false;
    pendingPlaces_.clear();
}

} // namespace tocka
