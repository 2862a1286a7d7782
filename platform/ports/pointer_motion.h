#pragma once
// Where the pointer moves, for features that follow it (eyes that look at it, a window dragged
// to a screen edge). The pointer is watched only while someone listens: no listener, no thread,
// no connection, no wake-ups.
//
// Positions are in device pixels of the desktop (X11's root coordinates, as the pointer tap
// reports them); Screens::pointFromPixels turns them into points. They reach the main thread at
// most once per kMinIntervalMs, and only the newest: a burst of motion is one position.
//
// A listener that cares only about part of the desktop (a strip at the top) names that region;
// while every listener names one, positions outside all of them are dropped where they are read,
// except the first one after a position inside (the pointer left) and the first after the
// watching starts or a region changes. The main thread then does not wake for the rest. A
// listener still gets positions outside its own region (another listener's, or the leaving one)
// and checks them as before.
//
// A listener that needs only something worked out from the position (where a pair of eyes
// looks, in whole steps) can name that working instead, as a gist: a position whose gist is the
// gist of the last one handed on for that listener is no news to it. While every listener has a
// gist, a position goes on only when one of them changed, and the main thread does not wake for
// the rest. A new gist is tried at once on the newest position read.
//
// While every listener has a gist, nobody needs a position the moment it is taken: the watch may
// then hand one on a move late (the position it asked for at the previous move), so long as the
// one where the pointer comes to rest follows within kSettleMs of the last move.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include <QObject>
#include <QPointF>
#include <QRegion>

#include "platform/ports/availability.h"

namespace tocka {

class PointerMotion : public QObject {
    Q_OBJECT
public:
    // The shortest time between two positions handed to the main thread: a frame at 120 Hz.
    static constexpr int kMinIntervalMs = 8;
    // While lateAllowed(): how long after the last move the position it ends at is handed on.
    static constexpr int kSettleMs = 25;

    // What a listener works out from a position (device pixels of the desktop). Called on the
    // watching thread, under the watch's lock: it may only read what it holds itself.
    using Gist = std::function<std::uint64_t(QPointF pixels)>;

    // A listener's hold on the watching: while one is alive the pointer is watched. Moving it
    // moves the hold; destroying or reset() ends it. Main thread.
    class Listening {
    public:
        Listening() = default;
        ~Listening() { reset(); }
        Listening(Listening&& other) noexcept
            : motion_(std::exchange(other.motion_, nullptr)), id_(std::exchange(other.id_, 0)) {}
        Listening& operator=(Listening&& other) noexcept {
            if (this != &other) {
                reset();
                motion_ = std::exchange(other.motion_, nullptr);
                id_ = std::exchange(other.id_, 0);
            }
            return *this;
        }
        Listening(const Listening&) = delete;
        Listening& operator=(const Listening&) = delete;

        bool active() const { return motion_ != nullptr; }
        void reset();
        // Where this listener wants positions from now on, in device pixels of the desktop;
        // empty: everywhere. Nothing on an inactive hold.
        void setRegion(const QRegion& region);
        // Positions only when this gist of them changes (instead of a region); none: every
        // position (or the region's). Nothing on an inactive hold.
        void setGist(Gist gist);

    private:
        friend class PointerMotion;
        Listening(PointerMotion* motion, int id) : motion_(motion), id_(id) {}
        PointerMotion* motion_ = nullptr;
        int id_ = 0;
    };

    using QObject::QObject;
    ~PointerMotion() override = default;

    // Whether the desktop can report pointer motion at all (XInput 2.2 present).
    virtual Availability available() const = 0;

    // Starts watching unless someone already listens. The hold is inactive when the watching
    // could not start (available() says why). Connect to moved() for the positions. `region`
    // (device pixels of the desktop) is where this listener wants them; empty: everywhere.
    [[nodiscard]] Listening listen(const QRegion& region = {});
    int listenerCount() const { return listeners_; }
    // Whether positions may come a move late: every listener has a gist. Any thread.
    bool lateAllowed() const { return gistsOnly_.load(std::memory_order_relaxed); }
    bool watching() const { return watching_; }

signals:
    // The pointer's newest position, in device pixels of the desktop. Main thread.
    void moved(QPointF pixels);
    // The left button went down or up (for drags). Main thread, in order with the positions:
    // a position taken before the press arrives before it.
    void leftPressed();
    void leftReleased();

protected:
    // Start and stop the platform's watching; called on the main thread as the first listener
    // comes and the last goes. stopWatching() ends every delivery before it returns.
    virtual bool startWatching() = 0;
    virtual void stopWatching() = 0;

    // Hands a position to the main thread; any thread. When an earlier one still waits there,
    // this one replaces it, so a busy main thread gets the newest position once.
    void post(QPointF pixels);
    // Hands a left press (true) or release (false) to the main thread; any thread. Never merged.
    void postLeftButton(bool down);

private:
    enum class Side { Unknown, Inside, Outside };

    void release(int id);
    void setRegion(int id, const QRegion& region);
    void setGist(int id, Gist gist);
    // Whether a position read now goes on to the main thread; under postLock_.
    bool wantedLocked(QPointF pixels);
    // Puts the position on its way to the main thread, after asking wantedLocked when `judge`.
    void hand(QPointF pixels, bool judge);
    // The positions the listeners' regions let through, handed to post(); main thread.
    void updateFilter();
    void deliverPosted();

    int listeners_ = 0;
    bool watching_ = false;
    int nextId_ = 0;
    std::map<int, QRegion> regions_; // each listener's; empty: everywhere. Main thread.
    struct GistState {
        Gist gist;
        std::optional<std::uint64_t> last; // of the last position handed on
    };
    std::mutex postLock_;
    std::map<int, GistState> gists_; // under postLock_
    bool plain_ = false;             // under postLock_: a listener without a gist listens
    std::atomic<bool> gistsOnly_{false}; // written under postLock_: gists, and nobody without one
    std::optional<QPointF> lastRead_; // under postLock_: the newest position read
    std::optional<QPointF> posted_; // waiting for the main thread
    std::optional<QRegion> filter_; // under postLock_; none: every position goes on
    Side side_ = Side::Unknown;      // under postLock_: where the last position read was
};

} // namespace tocka
