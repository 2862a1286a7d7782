#pragma once
// The thread of an X event tap (the mouse tap, the key tap): it owns a private connection, hands
// every event that arrives to the tap's session, and when the server connection dies it opens a
// new one, retrying with a bounded back-off, until stop(). stop() ends the thread promptly, after
// the events the server queued before it were handled.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <QString>

#include "platform/ports/availability.h"

namespace tocka {

class X11Connection;

// Whether a tap's X server can serve it, asked once a connection answered and then kept (a tap
// asks again, and tells this, each time it starts). Any thread.
class X11TapAvailability {
public:
    using Check = std::function<Availability(X11Connection&)>;

    // The kept answer, or the server's (over a connection of its own) when none is kept yet; no
    // server now is answered without keeping it.
    Availability get(const QString& displayName, const Check& check) const;
    // Opens a connection and keeps the check's answer; the connection when it answered yes.
    std::unique_ptr<X11Connection> openChecked(const QString& displayName, const Check& check) const;

private:
    mutable std::mutex lock_;
    mutable std::optional<Availability> known_;
};

// What a tap does with its connection. Made once per tap run; attached again to every new
// connection after a loss.
class X11TapSession {
public:
    virtual ~X11TapSession() = default;
    // Reads what the tap needs from the server and selects its events. False when the server
    // lacks or refused something; the connection is then not used.
    virtual bool attach(X11Connection& connection) = 0;
    // Handles every event that has arrived, without waiting for more, and whatever work is due.
    virtual void drain() = 0;
    // How long the thread may wait for the next event before drain() is due anyway (work held
    // back for a moment); -1 to wait for events only.
    virtual int waitLimitMs() const { return -1; }
};

class X11TapThread {
public:
    // Retry delays after the connection was lost: the first, doubled up to the last.
    static constexpr int kFirstRetryMs = 250;
    static constexpr int kMaxRetryMs = 8000;

    X11TapThread() = default;
    ~X11TapThread(); // stops
    X11TapThread(const X11TapThread&) = delete;
    X11TapThread& operator=(const X11TapThread&) = delete;

    // Runs `session`, already attached to `connection`, on a new thread named `threadName`
    // (at most 15 characters). New connections go to `displayName` (empty: $DISPLAY).
    // `tapName` names the tap in log lines ("event tap"). False when no thread could be made.
    bool start(const QString& displayName, const char* threadName, std::string tapName,
               std::unique_ptr<X11Connection> connection, std::unique_ptr<X11TapSession> session);
    // Ends the thread before returning. Nothing when it does not run.
    void stop();
    bool running() const { return thread_.joinable(); }

private:
    void run(std::unique_ptr<X11Connection> connection, std::unique_ptr<X11TapSession> session);
    // Sleeps up to `ms`; true when woken by stop().
    bool sleepUnlessStopped(int ms) const;

    QString displayName_;
    std::string tapName_;
    std::thread thread_;
    int wakeFd_ = -1; // eventfd that stop() writes to end the thread's wait
    std::atomic<bool> stopping_{false};
};

} // namespace tocka
