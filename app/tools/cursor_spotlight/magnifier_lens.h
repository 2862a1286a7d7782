#pragma once
// The magnifier look: a round, click-through window showing the screen around the pointer
// magnified, with a 3 px brand-orange border, black until the first read.
//
// X11 reads include tocka's own windows, so the lens cannot sit over the pixels it shows: it sits
// beside the pointer (lower right, flipped at the screen's edges) and never over the square it
// reads. The square (SpotlightGeometry::sourceRect, in device pixels, the pointer left out) is
// read on the "tocka.magnifier" thread, through ScreenCapture::grab (or, where the lens is a
// window of its own, into memory shared with the server on the lens's own connection, the
// capture reading only where that cannot be done or fails): at once after a pointer
// move, again every 1/30 s for content changes, never more than 60 reads a second; only the
// newest wanted square is read. The lens moves to its new place with the read of the new
// square, or at once where it stands over that square. A read that fails is reported through
// onError ("The magnifier could not read the screen: " and the reason); the next good read
// clears it.
//
// Where a compositor runs on X11, the lens is a window of its own on the reading thread's own X
// connection (X11OverlayWindow: override-redirect, click-through, 32-bit ARGB), not a toolkit
// window: the reading thread composes each read straight into the memory the server takes the
// window's picture from and moves the window, so no frame and no move passes through the main
// thread or the toolkit (whose event thread would wake for every move's ConfigureNotify). The
// pointer watch hands it positions on its own thread (follower(), a PointerMotion taker), so a
// pointer move wakes only the watch, the reading thread and the server. Elsewhere (the shaped
// lens without a compositor, tests off X11) the lens is a toolkit window: each read comes to the
// main thread, which moves and paints it. The lens's own connection opens on $DISPLAY.
//
// Points of the desktop throughout, device pixels only for the read and the lens's own window.
// Main thread, except the reading thread and the follower, which touch nothing of the lens but
// the guarded aim, the reader's request slot, the guarded picture and the lens's own window.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRect>

#include "core/spotlight/spotlight_geometry.h"
#include "platform/ports/pointer_motion.h"

class QWidget;

namespace tocka {

class ScreenCapture;
class Screens;

class MagnifierLens final : public QObject {
    Q_OBJECT
public:
    static constexpr int kBorderWidth = 3;
    // The lens keeps this far from the square it shows.
    static constexpr int kGap = 16;
    static constexpr int kMinReadIntervalMs = 1000 / 60;
    static constexpr int kRefreshIntervalMs = 1000 / 30;

    // `screens` must outlive the lens; `capture` may give none (then every read fails).
    MagnifierLens(Screens& screens, std::function<ScreenCapture*()> capture, std::function<bool()> compositorActive = {},
                  QObject* parent = nullptr);
    ~MagnifierLens() override;

    double radius = SpotlightGeometry::defaultRadius;
    double zoom = 2;
    // A problem to show (text) or its end (none). Main thread.
    std::function<void(const std::optional<QString>&)> onError;

    // Builds the window at the current radius (not shown): the lens's own X window where a
    // compositor runs on X11, else a toolkit window.
    void makeWindow();
    bool hasWindow() const { return window_ != nullptr || drawsItself_; }
    // The toolkit window; none where the lens is a window of its own.
    QWidget* window() const;
    // While shown as a window of its own: where the pointer watch hands each position, on its own
    // thread (device pixels of the desktop); none otherwise.
    PointerMotion::Taker follower() const;
    // Sizes the window to the radius and shows it.
    void present();
    // Moves the lens beside `point` and asks for the square around it.
    void update(QPointF point);
    // Takes the window away and stops reading.
    void hide();

    // The last square asked for on the main thread, device pixels of the desktop; the last image
    // read.
    const QRect& sourceArea() const { return sourceArea_; }
    QImage shownImage() const;
    // How many reads were shown or failed (for tests).
    int reads() const;

private:
    class Picture;
    class Window;
    struct DirectWriter;
    class Reader;
    class Aim;

    void readArrived(const QRect& area, const QImage& image, const QString& error);
    // A reading thread whose reads reach readArrived on the main thread; `direct` (may be null)
    // draws and moves the lens's own window on that thread.
    void startReader(std::unique_ptr<DirectWriter> direct);

    Screens& screens_;
    std::function<ScreenCapture*()> capture_;
    std::function<bool()> compositorActive_;
    std::shared_ptr<Picture> picture_; // shared with the window and the reading thread
    std::unique_ptr<Window> window_;
    std::unique_ptr<DirectWriter> directReady_; // the lens's own window, made and not yet shown
    bool drawsItself_ = false;
    std::shared_ptr<Aim> aim_; // shared with the follower
    std::unique_ptr<Reader> reader_;
    QRect sourceArea_;
    // Where the lens goes once the read of each square asked for arrives (newest last).
    struct PendingPlace {
        QRect area;
        QPoint corner;
    };
    static constexpr std::size_t kPendingPlaces = 8;
    std::vector<PendingPlace> pendingPlaces_;
    bool placed_ = false; // moved beside the pointer since shown
    bool failing_ = false;
    int reads_ = 0;
};

} // namespace tocka
