/*
 * Runs a tap session on a thread that waits on both the X socket and an eventfd, so that either an
 * event or stop() wakes it. Each turn of the loop drains the session, checks the connection and
 * then waits; a lost connection is dropped and replaced after a growing delay, with the same
 * session attached to the new one. stop() sets the flag, wakes the thread and joins it. The
 * availability cache is separate from the loop and guards its answer with a mutex.
 */
#include "platform/linux/x11_tap_thread.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "core/foundation/log.h"
#include "platform/linux/x11_connection.h"

namespace tocka {

X11TapThread::~X11TapThread() { stop(); }

bool X11TapThread::start(const QString& displayName, const char* threadName, std::string tapName,
                         std::unique_ptr<X11Connection> connection, std::unique_ptr<X11TapSession> session) {
    // Already running counts as success, but the connection and session passed in are then
    // destroyed unused.
    if (thread_.joinable()) return true;
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) return false;
    displayName_ = displayName;
    tapName_ = std::move(tapName);
    stopping_.store(false);
    thread_ = std::thread(&X11TapThread::run, this, std::move(connection), std::move(session));
    pthread_setname_np(thread_.native_handle(), threadName);
    return true;
}

void X11TapThread::stop() {
    if (!thread_.joinable()) return;
    stopping_.store(true);
    const uint64_t one = 1;
    // Nobody reads the eventfd, so it stays readable and every later poll of the thread returns at
    // once too.
    [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
    thread_.join();
    // Closed only after the join, because the thread polls this descriptor until it ends.
    close(wakeFd_);
    wakeFd_ = -1;
}

bool X11TapThread::sleepUnlessStopped(int ms) const {
    pollfd wake{wakeFd_, POLLIN, 0};
    while (true) {
        const int r = poll(&wake, 1, ms);
        if (r < 0 && errno == EINTR) continue; // the remaining time is not kept: a retry comes a little later
        return r > 0 || stopping_.load();
    }
}

void X11TapThread::run(std::unique_ptr<X11Connection> connection, std::unique_ptr<X11TapSession> session) {
    int retryMs = kFirstRetryMs;
    while (!stopping_.load()) {
        if (!connection) {
            if (sleepUnlessStopped(retryMs)) break;
            // Doubled before the attempt, so repeated failures wait 250, 500, 1000, 2000, 4000 and
            // then 8000 ms each time. A refused attach() counts as a failure as well.
            retryMs = std::min(retryMs * 2, kMaxRetryMs);
            auto opened = X11Connection::open(displayName_);
            if (!opened.connection || !session->attach(*opened.connection)) continue;
            connection = std::move(opened.connection);
            retryMs = kFirstRetryMs;
            logLine("the " + tapName_ + " is connected to the X server again");
        }
        // Drained before waiting: xcb may already have read events into its own queue, and poll()
        // on the socket would not report those.
        session->drain();
        if (connection->broken()) {
            logLine("the " + tapName_ + " lost its X server connection; reconnecting");
            connection.reset();
            continue;
        }
        pollfd fds[2] = {{connection->fileDescriptor(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int r = poll(fds, 2, session->waitLimitMs());
        if (r < 0 && errno != EINTR) {
            logLine("the " + tapName_ + " cannot wait for events; stopping it");
            break;
        }
        if (fds[1].revents != 0) break;
    }
    // An event the server took before the stop still counts: after a round trip every event it
    // queued for us is in hand, and is handled like any other.
    if (connection && !connection->broken()) {
        connection->roundTrip();
        session->drain();
    }
}

// The check runs without the lock, so a slow server does not block other callers. Two threads may
// therefore both ask, and the later answer is kept.
Availability X11TapAvailability::get(const QString& displayName, const Check& check) const {
    {
        std::lock_guard guard(lock_);
        if (known_) return *known_;
    }
    auto opened = X11Connection::open(displayName);
    if (!opened.connection) return Availability::no(opened.error); // no server now: ask again later
    const Availability answer = check(*opened.connection);
    std::lock_guard guard(lock_);
    known_ = answer;
    return answer;
}

// Does not consult the kept answer but replaces it, so a start can turn an earlier no into a yes.
// Null means no server or a refusal.
std::unique_ptr<X11Connection> X11TapAvailability::openChecked(const QString& displayName, const Check& check) const {
    auto opened = X11Connection::open(displayName);
    if (!opened.connection) return nullptr;
    const Availability answer = check(*opened.connection);
    {
        std::lock_guard guard(lock_);
        known_ = answer;
    }
    if (!answer) return nullptr;
    return std::move(opened.connection);
}

} // namespace tocka
