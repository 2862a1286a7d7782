/*
 * Owns, serves and reads the X CLIPBOARD selection over two connections. Keeper has one of them
 * and a thread that takes ownership, answers other programs and counts changes of owner; Reader
 * uses the other on the calling thread, one read at a time under readLock_. A read first asks who
 * owns the selection, then answers from Keeper's memory, from Qt's, or by asking the owner through
 * the server. A write is posted to Keeper's thread, which needs a server time before it can take
 * ownership, and the caller waits for the outcome. If either half cannot start, neither is kept
 * and calls give empty or failed results.
 */
#include "platform/linux/xcb_clipboard.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include "core/foundation/log.h"
#include "platform/linux/x11_connection.h"

namespace tocka {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Added by XcbClipboard::write() to contents that are marked transient or concealed.
constexpr const char* kPasswordHint = "x-kde-passwordManagerHint";
constexpr const char* kConcealedType = "org.nspasteboard.ConcealedType";
// Plain text under the names X programs ask for, in the order they are taken from.
constexpr const char* kUtf8Mime = "text/plain;charset=utf-8";
constexpr const char* kUtf8String = "UTF8_STRING";
// Targets that describe the selection or act on it rather than hold its contents.
constexpr std::array<const char*, 7> kMetaTargets = {"TARGETS",          "TIMESTAMP",       "MULTIPLE", "SAVE_TARGETS",
                                                     "INSERT_SELECTION", "INSERT_PROPERTY", "DELETE"};
// Pieces of a large format are at most this big, as are the parts in which a property is read.
constexpr qsizetype kChunkBytes = 256 * 1024;
// A transfer in pieces that stalls this long is dropped (the asking program went away).
constexpr std::chrono::seconds kTransferStall{5};

// Waits until `fd` is readable or `until` passed; false when time is up.
bool waitReadable(int fd, SteadyClock::time_point until, int wakeFd = -1) {
    while (true) {
        // Worked out again on each pass, so a signal that interrupts poll() does not lengthen the
        // wait. Rounding up keeps a remainder below a millisecond from becoming a timeout of 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - SteadyClock::now()).count();
        if (left <= 0) return false;
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        // One poll lasts 60 seconds at most, so with a later `until` the answer can be false
        // early; run() simply goes round again. Without a wake descriptor only the first entry is
        // passed.
        const int r = poll(fds, wakeFd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 60'000)));
        if (r < 0 && errno == EINTR) continue;
        // True also when just `wakeFd` fired, so the caller has to look for itself what there is
        // to do.
        return r > 0;
    }
}

std::optional<QByteArray> latin1From(const QByteArray& utf8) {
    const QString text = QString::fromUtf8(utf8);
    // "é" is U+00E9 and fits, while "€" is U+20AC and gives none. Without this test toLatin1()
    // would quietly put a substitute in its place.
    for (const QChar c : text)
        if (c.unicode() > 0xff) return std::nullopt;
    return text.toLatin1();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The thread that holds what this program wrote and counts changes of the selection's owner.

class XcbClipboard::Keeper {
public:
    // `onFetched` is called on the keeper's thread, after contents were given to another program.
    Keeper(std::unique_ptr<X11Connection> x, std::function<void()> onFetched)
        : x_(std::move(x)), onFetched_(std::move(onFetched)) {}
    ~Keeper() { stop(); }

    // Creates the window, asks for XFixes notifications and starts the thread.
    Availability start();
    // Ends the thread and waits for it; a second call does nothing.
    void stop();

    // Atomic, so that other threads can read it without a lock.
    qint64 changeCount() const { return count_.load(); }
    xcb_window_t window() const { return window_; }
    // What this program holds, when `owner` is its window.
    std::optional<ClipboardFormats> heldBy(xcb_window_t owner) const {
        // The caller gets its own copy and holds no lock afterwards.
        std::lock_guard guard(heldLock_);
        // The owner is compared as well, because held_ can outlast a loss of ownership until the
        // thread has handled the event about it.
        if (owner != window_ || !held_) return std::nullopt;
        return *held_;
    }
    bool write(const ClipboardFormats& formats, std::chrono::milliseconds wait);

private:
    // One write on its way to the thread. The promise is held by shared_ptr because the task is
    // stored in a std::function, which needs a copyable callable, and a promise can only be moved.
    struct PendingWrite {
        ClipboardFormats formats;
        std::shared_ptr<std::promise<bool>> done;
        // Set by write() once it stopped waiting, and looked at by takeOwnership() before it acts.
        std::shared_ptr<std::atomic<bool>> abandoned;
    };
    // One answer being sent in pieces, identified by the asking window and its property. It keeps
    // the bytes itself, so a later write that replaces held_ does not disturb it.
    struct Transfer {
        xcb_window_t requestor = XCB_WINDOW_NONE;
        xcb_atom_t property = XCB_ATOM_NONE;
        xcb_atom_t type = XCB_ATOM_NONE;
        QByteArray bytes;
        qsizetype offset = 0;
        bool finished = false; // the empty closing piece went out
        SteadyClock::time_point lastActivity;
    };

    void run();
    void post(std::function<void()> task);
    void handle(const xcb_generic_event_t* event);
    void takeOwnership(xcb_timestamp_t time);
    void serve(const xcb_selection_request_event_t& request);
    std::optional<std::pair<xcb_atom_t, QByteArray>> bytesFor(xcb_atom_t target, const ClipboardFormats& formats);
    std::vector<xcb_atom_t> targetsOf(const ClipboardFormats& formats);
    void continueTransfer(xcb_window_t window, xcb_atom_t property);
    void dropStalledTransfers();
    void watchProperties(xcb_window_t window, bool on);

    std::unique_ptr<X11Connection> x_;
    std::function<void()> onFetched_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_atom_t clipboard_ = XCB_ATOM_NONE;
    xcb_atom_t timeProperty_ = XCB_ATOM_NONE;
    // The first event number the server gave to XFixes; it differs between servers, so handle()
    // adds the event's own offset to it.
    uint8_t xfixesEvent_ = 0;

    std::thread thread_;
    // An eventfd that ends the thread's wait when a task is posted or a stop is asked for.
    int wakeFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::mutex tasksLock_;
    std::deque<std::function<void()>> tasks_;

    std::atomic<qint64> count_{0};
    mutable std::mutex heldLock_;
    // Shared and const, so serve() can take a reference under the lock and go on using it without
    // the lock while a new write replaces the pointer.
    std::shared_ptr<const ClipboardFormats> held_; // what this program holds; none when it holds nothing

    // Thread only.
    xcb_timestamp_t heldSince_ = XCB_CURRENT_TIME;
    std::deque<PendingWrite> pending_;
    std::vector<std::pair<xcb_window_t, xcb_timestamp_t>> ownChanges_; // owner changes made here
    std::vector<Transfer> transfers_;
};

Availability XcbClipboard::Keeper::start() {
    xcb_connection_t* c = x_->raw();
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!ext || !ext->present) return Availability::no(QStringLiteral("The X server does not offer the XFixes extension."));
    // XFixes wants the client to state its version before it makes other requests.
    XcbPtr<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    if (!version || version->major_version < 1)
        return Availability::no(QStringLiteral("The X server does not answer about XFixes."));
    xfixesEvent_ = ext->first_event;
    x_->internAtoms({"CLIPBOARD", "TARGETS", "TIMESTAMP", "MULTIPLE", "INCR", "ATOM", "INTEGER", kUtf8String, "TEXT",
                     "STRING", kUtf8Mime, "_TOCKA_CLIPBOARD_TIME"});
    clipboard_ = x_->atom("CLIPBOARD");
    timeProperty_ = x_->atom("_TOCKA_CLIPBOARD_TIME");
    if (clipboard_ == XCB_ATOM_NONE || timeProperty_ == XCB_ATOM_NONE)
        return Availability::no(QStringLiteral("The X server does not answer."));

    // A tiny input-only window that is not mapped. It stands as the selection's owner and receives
    // the events.
    window_ = xcb_generate_id(c);
    // Needed for the property events from which write() gets its server time.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, x_->root(), -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    // An owner whose window or program goes away is reported too, so that counts as a change just
    // like a new owner.
    xcb_xfixes_select_selection_input(c, window_, clipboard_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Once this returns the server has handled the requests above, so changes of owner made from
    // now on are reported.
    x_->roundTrip();
    if (x_->broken()) return Availability::no(QStringLiteral("The X server closed the connection."));

    // Non-blocking, so run() can empty it without waiting when nobody has written to it. Several
    // writes add up to a single wake-up.
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) return Availability::no(QStringLiteral("The clipboard's thread could not be made."));
    // Started last, since the thread reads the window, atoms and descriptor set above without a
    // lock.
    thread_ = std::thread(&Keeper::run, this);
    pthread_setname_np(thread_.native_handle(), "tocka.clipboard");
    return Availability::yes();
}

// The order is needed: the flag first, then the wake-up that makes the thread see it, then the
// join, and the descriptor is closed only when the thread can no longer use it. Not joinable means
// it was not started or has been stopped already.
void XcbClipboard::Keeper::stop() {
    if (!thread_.joinable()) return;
    stopping_.store(true);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
    close(wakeFd_);
    wakeFd_ = -1;
}

void XcbClipboard::Keeper::post(std::function<void()> task) {
    {
        std::lock_guard guard(tasksLock_);
        tasks_.push_back(std::move(task));
    }
    // The task is queued before the wake-up is written, so the thread finds it when it wakes.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

// Called from other threads. Empty formats clear the clipboard. The answer is true only once the
// server confirmed the change; a longer wait than `wait` gives false.
bool XcbClipboard::Keeper::write(const ClipboardFormats& formats, std::chrono::milliseconds wait) {
    if (!thread_.joinable()) return false;
    PendingWrite pending{formats, std::make_shared<std::promise<bool>>(), std::make_shared<std::atomic<bool>>(false)};
    std::future<bool> done = pending.done->get_future();
    auto abandoned = pending.abandoned;
    // The task runs on the keeper's thread, so it can use pending_ and the connection without a
    // lock.
    post([this, pending = std::move(pending)]() mutable {
        // A server time for the change: the time of a property change on our own window.
        pending_.push_back(std::move(pending));
        // Appending no data leaves the property's contents alone but still raises a property
        // event, whose time takeOwnership() uses. A real server time lets the server decide
        // between two programs that claim the selection at once.
        xcb_change_property(x_->raw(), XCB_PROP_MODE_APPEND, window_, timeProperty_, XCB_ATOM_INTEGER, 32, 0, nullptr);
        x_->flush();
    });
    if (done.wait_for(wait) == std::future_status::ready) return done.get();
    // The thread still has the entry and drops it when its turn comes.
    abandoned->store(true);
    return false;
}

// One pass runs posted tasks, handles events, drops stalled transfers and then sleeps until the
// socket or the wake descriptor has something. Work that turns up late in a pass starts a new pass
// instead of a sleep.
void XcbClipboard::Keeper::run() {
    xcb_connection_t* c = x_->raw();
    while (!stopping_.load()) {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard guard(tasksLock_);
            // Taken out in one swap, so the tasks run without the lock and post() is not held up
            // by them.
            tasks.swap(tasks_);
        }
        for (auto& task : tasks) task();
        while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(c)}) handle(event.get());
        dropStalledTransfers();
        // Sending a piece may read what the server sends meanwhile into xcb's queue, where the
        // wait on the socket below would not see it: handle it first.
        x_->flush();
        if (XcbPtr<xcb_generic_event_t> queued{xcb_poll_for_queued_event(c)}) {
            handle(queued.get());
            continue;
        }
        // The loop ends here for good, as this class does not connect again.
        if (x_->broken()) {
            logLine("the clipboard lost its X server connection");
            break;
        }
        // The wake-up is taken before looking for work, so a task or stop that comes later wakes
        // the wait below.
        uint64_t drained = 0;
        [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &drained, sizeof drained);
        {
            std::lock_guard guard(tasksLock_);
            if (!tasks_.empty() || stopping_.load()) continue;
        }
        // With transfers under way, look at them now and then, to drop stalled ones.
        const auto until = transfers_.empty() ? SteadyClock::now() + std::chrono::hours(24) : SteadyClock::now() + std::chrono::seconds(1);
        // The result is not needed, because the next pass looks at every source of work anyway.
        waitReadable(x_->fileDescriptor(), until, wakeFd_);
    }
    // Pending writes will not happen any more.
    for (PendingWrite& p : pending_) p.done->set_value(false);
    pending_.clear();
}

void XcbClipboard::Keeper::handle(const xcb_generic_event_t* event) {
    // The top bit marks events another client sent with SendEvent; without the mask they would
    // match no case.
    const uint8_t type = event->response_type & 0x7f;
    switch (type) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        // Property events serve two purposes. A new value of the time property on our own window
        // brings the time for a waiting write, and a deletion on an asker's window says that it
        // has taken a piece.
        if (e->window == window_ && e->atom == timeProperty_ && e->state == XCB_PROPERTY_NEW_VALUE) takeOwnership(e->time);
        else if (e->state == XCB_PROPERTY_DELETE) continueTransfer(e->window, e->atom);
        return;
    }
    case XCB_SELECTION_REQUEST:
        serve(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
        return;
    case XCB_SELECTION_CLEAR: {
        const auto* e = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
        // Another client took the selection, so the contents are let go. The change is counted
        // from the XFixes event, not here.
        if (e->selection == clipboard_ && e->owner == window_) {
            std::lock_guard guard(heldLock_);
            held_.reset();
        }
        return;
    }
    default:
        break;
    }
    if (xfixesEvent_ != 0 && type == xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto* e = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (e->selection != clipboard_) return;
        // The server reports this program's own changes as well. Owner and time together tell them
        // apart from changes made by others.
        const auto own = std::find(ownChanges_.begin(), ownChanges_.end(), std::make_pair(e->owner, e->selection_timestamp));
        if (own != ownChanges_.end()) {
            // Events arrive in the order of the changes, so entries older than the match have had
            // their turn and go with it.
            ownChanges_.erase(ownChanges_.begin(), own + 1); // counted when it was made
            return;
        }
        // Also covers a selection left without an owner.
        if (e->owner != window_) {
            std::lock_guard guard(heldLock_);
            held_.reset();
        }
        count_.fetch_add(1);
    }
}

// Carries out the oldest write still wanted, using `time` from the property event. Abandoned and
// refused writes are passed over, and the first success ends the loop.
void XcbClipboard::Keeper::takeOwnership(xcb_timestamp_t time) {
    while (!pending_.empty()) {
        PendingWrite p = std::move(pending_.front());
        pending_.pop_front();
        if (p.abandoned->load()) {
            p.done->set_value(false);
            continue;
        }
        xcb_connection_t* c = x_->raw();
        // Empty formats clear the clipboard by leaving it without an owner.
        const xcb_window_t newOwner = p.formats.isEmpty() ? xcb_window_t{XCB_WINDOW_NONE} : window_;
        // The server ignores a request whose time is older than the last change and sends no
        // error. So the owner is read back to learn whether the request took effect.
        xcb_set_selection_owner(c, newOwner, clipboard_, time);
        XcbPtr<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard_), nullptr));
        if (!owner || owner->owner != newOwner) {
            p.done->set_value(false); // someone changed it with a later time: theirs stands
            continue;
        }
        {
            // The contents are published after ownership is confirmed, so a refused write leaves
            // what was held before as it was.
            std::lock_guard guard(heldLock_);
            if (p.formats.isEmpty()) held_.reset();
            else held_ = std::make_shared<const ClipboardFormats>(std::move(p.formats));
        }
        heldSince_ = time;
        // Noted so that handle() does not count the XFixes event for this change a second time.
        ownChanges_.emplace_back(newOwner, time);
        // Keeps the list to 16 entries should some events not arrive.
        if (ownChanges_.size() > 16) ownChanges_.erase(ownChanges_.begin());
        // Counted before the promise is kept, so a caller whose write() returned true already
        // finds its own change in changeCount().
        count_.fetch_add(1);
        p.done->set_value(true);
        return; // one write per server time; a later write waits for its own
    }
}

// Builds the answer to a TARGETS request: the two targets serve() handles itself, the stored
// formats, then the other names under which stored text can be given.
std::vector<xcb_atom_t> XcbClipboard::Keeper::targetsOf(const ClipboardFormats& formats) {
    std::vector<std::string_view> names;
    std::vector<std::string> owned;
    for (auto it = formats.begin(); it != formats.end(); ++it) owned.push_back(it.key().toStdString());
    // The views are taken after `owned` is complete, since a growing vector moves its strings and
    // would leave earlier views dangling.
    for (const std::string& n : owned) names.emplace_back(n);
    x_->internAtoms(names);
    std::vector<xcb_atom_t> atoms = {x_->atom("TARGETS"), x_->atom("TIMESTAMP")};
    // Keeps the list free of duplicates, as text stored under UTF8_STRING would otherwise be
    // listed twice.
    auto add = [&](xcb_atom_t a) {
        if (a != XCB_ATOM_NONE && std::find(atoms.begin(), atoms.end(), a) == atoms.end()) atoms.push_back(a);
    };
    for (const std::string& n : owned) add(x_->atom(n));
    const QByteArray* text = nullptr;
    for (const char* key : {kUtf8Mime, kUtf8String})
        if (!text && formats.contains(QLatin1String(key))) text = &*formats.find(QLatin1String(key));
    if (text) {
        add(x_->atom(kUtf8String));
        add(x_->atom(kUtf8Mime));
        add(x_->atom("TEXT"));
        // Offered only when the text fits Latin-1, matching bytesFor(), which declines STRING
        // otherwise: "naïve" is offered as STRING, "5 €" is not.
        if (latin1From(*text)) add(x_->atom("STRING"));
    }
    return atoms;
}

// Gives the type and bytes for one target, or none to decline it. It has to agree with
// targetsOf(), which advertises what this function can deliver.
std::optional<std::pair<xcb_atom_t, QByteArray>> XcbClipboard::Keeper::bytesFor(xcb_atom_t target,
                                                                              const ClipboardFormats& formats) {
    // A stored format goes out byte for byte, ahead of any conversion from the text.
    for (auto it = formats.begin(); it != formats.end(); ++it)
        if (x_->atom(it.key().toStdString()) == target) return std::make_pair(target, it.value());
    std::optional<QByteArray> text;
    for (const char* key : {kUtf8Mime, kUtf8String})
        if (!text && formats.contains(QLatin1String(key))) text = formats.value(QLatin1String(key));
    if (!text) return std::nullopt;
    // TEXT leaves the encoding to the owner, so the type in the answer names the one used,
    // UTF8_STRING.
    if (target == x_->atom(kUtf8String) || target == x_->atom("TEXT")) return std::make_pair(x_->atom(kUtf8String), *text);
    if (target == x_->atom(kUtf8Mime)) return std::make_pair(target, *text);
    // Reached only when no format was stored under STRING itself; the text is then converted if it
    // fits.
    if (target == XCB_ATOM_STRING) {
        if (auto latin1 = latin1From(*text)) return std::make_pair(xcb_atom_t{XCB_ATOM_STRING}, *latin1);
    }
    return std::nullopt;
}

// Answers one request from another program. A notification is sent in every case, since the asker
// waits for it; one without a property means no.
void XcbClipboard::Keeper::serve(const xcb_selection_request_event_t& request) {
    xcb_connection_t* c = x_->raw();
    xcb_selection_notify_event_t answer{};
    answer.response_type = XCB_SELECTION_NOTIFY;
    answer.time = request.time;
    answer.requestor = request.requestor;
    answer.selection = request.selection;
    answer.target = request.target;
    answer.property = XCB_ATOM_NONE; // declined unless given below
    // Old clients may leave the property out; by convention the target's name is then used as the
    // property.
    const xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;

    std::shared_ptr<const ClipboardFormats> held;
    {
        std::lock_guard guard(heldLock_);
        held = held_;
    }
    // Declined when nothing is held, when the request concerns another selection or owner, or when
    // its time lies before this program took ownership. A request without a time is accepted.
    const bool ours = held && request.selection == clipboard_ && request.owner == window_ &&
                      (request.time == XCB_CURRENT_TIME || request.time >= heldSince_);
    bool fetched = false;
    if (ours) {
        if (request.target == x_->atom("TARGETS")) {
            const std::vector<xcb_atom_t> atoms = targetsOf(*held);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                static_cast<uint32_t>(atoms.size()), atoms.data());
            answer.property = property;
        } else if (request.target == x_->atom("TIMESTAMP")) {
            const uint32_t time = heldSince_;
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32, 1, &time);
            answer.property = property;
        } else if (request.target != x_->atom("MULTIPLE")) {
            // MULTIPLE is left out above and so declined; targetsOf() does not offer it either.
            if (auto found = bytesFor(request.target, *held)) {
                const auto& [type, bytes] = *found;
                // 262144 bytes still go in one piece; one byte more starts a transfer in pieces.
                if (bytes.size() > kChunkBytes) {
                    // In pieces: announce the size, then a piece each time the asker deleted the last.
                    watchProperties(request.requestor, true);
                    // The asker takes this as a lower bound, so capping it at 32 bits does no
                    // harm.
                    const uint32_t size = static_cast<uint32_t>(std::min<qsizetype>(bytes.size(), UINT32_MAX));
                    // Sent after the asker's window is being watched. The other way round, its
                    // first deletion could come unnoticed and the transfer would not move on.
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, x_->atom("INCR"), 32, 1, &size);
                    transfers_.push_back({request.requestor, property, type, bytes, 0, false, SteadyClock::now()});
                } else {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, type, 8,
                                        static_cast<uint32_t>(bytes.size()), bytes.constData());
                }
                answer.property = property;
                // Set for contents only, so a program that just looks at TARGETS or TIMESTAMP does
                // not count as having fetched. For a transfer in pieces this is its start, not its
                // end.
                fetched = true;
            }
        }
    }
    // Sent after the property was written, so the asker finds the data when the notification
    // arrives. With no event mask it goes to the client that made the window.
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&answer));
    x_->flush();
    if (fetched && onFetched_) onFetched_();
}

// Event masks are kept per client, so this does not change what the window's own program receives.
void XcbClipboard::Keeper::watchProperties(xcb_window_t window, bool on) {
    const uint32_t mask = on ? XCB_EVENT_MASK_PROPERTY_CHANGE : XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(x_->raw(), window, XCB_CW_EVENT_MASK, &mask);
}

// Sends the next piece after the asker deleted the last one. 600000 bytes go out as 262144,
// 262144, 75712 and finally 0 bytes.
void XcbClipboard::Keeper::continueTransfer(xcb_window_t window, xcb_atom_t property) {
    auto it = std::find_if(transfers_.begin(), transfers_.end(),
                           [&](const Transfer& t) { return t.requestor == window && t.property == property; });
    // Deletions that belong to no transfer are ignored.
    if (it == transfers_.end()) return;
    Transfer& t = *it;
    if (t.finished) {
        // The closing empty piece was taken: done.
        const xcb_window_t requestor = t.requestor;
        transfers_.erase(it);
        // The same window may be receiving another format under another property, so watching
        // stops with its last transfer.
        if (std::none_of(transfers_.begin(), transfers_.end(), [&](const Transfer& o) { return o.requestor == requestor; }))
            watchProperties(requestor, false);
        return;
    }
    const qsizetype n = std::min(kChunkBytes, t.bytes.size() - t.offset);
    xcb_change_property(x_->raw(), XCB_PROP_MODE_REPLACE, t.requestor, t.property, t.type, 8, static_cast<uint32_t>(n),
                        t.bytes.constData() + t.offset);
    t.offset += n;
    // The empty piece tells the asker that this is the end. The entry stays until that piece is
    // deleted too.
    t.finished = n == 0;
    t.lastActivity = SteadyClock::now();
}

// Runs on each pass of run(), which wakes at least about once a second while transfers exist, so a
// stalled one goes soon after its five seconds.
void XcbClipboard::Keeper::dropStalledTransfers() {
    const auto now = SteadyClock::now();
    for (auto it = transfers_.begin(); it != transfers_.end();) {
        if (now - it->lastActivity > kTransferStall) {
            const xcb_window_t requestor = it->requestor;
            // erase() gives the next entry, which is why the loop advances only in the other
            // branch.
            it = transfers_.erase(it);
            if (std::none_of(transfers_.begin(), transfers_.end(), [&](const Transfer& o) { return o.requestor == requestor; }))
                watchProperties(requestor, false);
        } else {
            ++it;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Reading on the calling thread.

class XcbClipboard::Reader {
public:
    // Has a connection of its own, so waiting for another program here does not hold up the
    // keeper, nor do the two take each other's events.
    Reader(std::unique_ptr<X11Connection> x, Limits limits) : x_(std::move(x)), limits_(limits) {
        x_->internAtoms({"CLIPBOARD", "TARGETS", "INCR", "_TOCKA_CLIPBOARD_READ"});
        clipboard_ = x_->atom("CLIPBOARD");
        property_ = x_->atom("_TOCKA_CLIPBOARD_READ");
        makeWindow();
    }
    ~Reader() {
        if (window_ != XCB_WINDOW_NONE) xcb_destroy_window(x_->raw(), window_);
        x_->flush();
    }

    const Limits& limits() const { return limits_; }

    // None means the server did not answer, while XCB_WINDOW_NONE means the clipboard is empty;
    // contents() treats the two differently.
    std::optional<xcb_window_t> owner() {
        xcb_connection_t* c = x_->raw();
        XcbPtr<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard_), nullptr));
        if (!reply) return std::nullopt;
        return reply->owner;
    }

    struct Read {
        // `declined` is an owner that answered no, after which the next format can be asked for.
        // `failed` is the default, so the early returns in read() mean failure.
        enum Outcome { ok, declined, failed } outcome = failed;
        xcb_atom_t type = XCB_ATOM_NONE;
        QByteArray bytes;
    };
    // Asks the owner for `target`, waiting at most until `until`; the bytes may not exceed `maxBytes`.
    Read read(xcb_atom_t target, SteadyClock::time_point until, qsizetype maxBytes);

    // The offered formats by name, contents left out; none when the owner did not tell.
    std::optional<QStringList> targets(SteadyClock::time_point until);

    // The atom of a format name, only when the server knows it (else nobody can offer it).
    xcb_atom_t existingAtom(const QString& name) {
        const QByteArray n = name.toUtf8();
        xcb_connection_t* c = x_->raw();
        // The 1 asks the server not to create the atom, so looking for an unknown name leaves
        // nothing behind.
        XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::min<qsizetype>(n.size(), UINT16_MAX)), n.constData()), nullptr));
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

private:
    void makeWindow() {
        xcb_connection_t* c = x_->raw();
        window_ = xcb_generate_id(c);
        // Pieces of a large format are announced by property events on this window.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, x_->root(), -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        x_->flush();
    }
    // After a read that did not end as it should: a late answer goes to a window that is gone.
    void abandon() {
        // The new window has another id, so a late answer does not pass the requestor test in
        // read(). Events already queued are thrown away.
        xcb_destroy_window(x_->raw(), window_);
        makeWindow();
        while (XcbPtr<xcb_generic_event_t> e{xcb_poll_for_event(x_->raw())}) {
        }
    }
    // The next event on our window that `wanted` accepts, waiting until `until`.
    template <typename Pred>
    XcbPtr<xcb_generic_event_t> waitFor(Pred wanted, SteadyClock::time_point until) {
        xcb_connection_t* c = x_->raw();
        while (true) {
            // The queue is emptied before waiting on the socket, since xcb may have read events
            // while fetching a reply and poll() would not see those. Events that `wanted` turns
            // down are dropped.
            while (XcbPtr<xcb_generic_event_t> e{xcb_poll_for_event(c)})
                if (wanted(e.get())) return e;
            if (x_->broken() || !waitReadable(x_->fileDescriptor(), until)) return nullptr;
        }
    }
    // The whole of our property; none when it is missing, too large or the request failed.
    std::optional<std::pair<xcb_atom_t, QByteArray>> property(qsizetype maxBytes);

    std::unique_ptr<X11Connection> x_;
    Limits limits_;
    xcb_atom_t clipboard_ = XCB_ATOM_NONE;
    xcb_atom_t property_ = XCB_ATOM_NONE;
    xcb_window_t window_ = XCB_WINDOW_NONE;
};

// Reads in parts of kChunkBytes and leaves the property in place; read() deletes it afterwards,
// because that deletion is a signal to the owner.
std::optional<std::pair<xcb_atom_t, QByteArray>> XcbClipboard::Reader::property(qsizetype maxBytes) {
    xcb_connection_t* c = x_->raw();
    QByteArray bytes;
    xcb_atom_t type = XCB_ATOM_NONE;
    uint32_t offset = 0; // in 32-bit units
    while (true) {
        XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, offset, kChunkBytes / 4), nullptr));
        // A type of none means that the property does not exist.
        if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
        if (offset == 0) type = reply->type;
        const int length = xcb_get_property_value_length(reply.get());
        // Tested before the part is added, so no more than `maxBytes` is ever collected.
        if (bytes.size() + length > maxBytes) return std::nullopt;
        bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
        if (reply->bytes_after == 0) break;
        // The protocol counts in 4-byte units: the second part starts at 65536, which is byte
        // 262144.
        offset += kChunkBytes / 4;
    }
    return std::make_pair(type, bytes);
}

// Asks the owner to write the target into our property, waits for its notification and collects
// the value, whole or in pieces. Each wait ends at limits_.answer or at `until`, whichever comes
// first, so a slow owner that keeps sending can go on until `until`.
XcbClipboard::Reader::Read XcbClipboard::Reader::read(xcb_atom_t target, SteadyClock::time_point until, qsizetype maxBytes) {
    xcb_connection_t* c = x_->raw();
    Read out;
    if (x_->broken()) return out;
    // Clears what an earlier read may have left, so that what is found later belongs to this
    // request.
    xcb_delete_property(c, window_, property_);
    xcb_convert_selection(c, window_, clipboard_, target, property_, XCB_CURRENT_TIME);
    x_->flush();
    const xcb_window_t window = window_;
    auto answered = waitFor(
        [&](const xcb_generic_event_t* e) {
            if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
            const auto* n = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
            // The target is compared as well, so an answer to some other request on this window is
            // not taken for this one.
            return n->requestor == window && n->selection == clipboard_ && n->target == target;
        },
        std::min(until, SteadyClock::now() + limits_.answer));
    if (!answered) {
        abandon();
        return out;
    }
    // A refusal is a complete answer, so the window can stay in use and nothing is abandoned.
    if (reinterpret_cast<const xcb_selection_notify_event_t*>(answered.get())->property == XCB_ATOM_NONE) {
        out.outcome = Read::declined;
        return out;
    }
    auto first = property(maxBytes);
    xcb_delete_property(c, window_, property_); // also asks for the first piece of a format sent in pieces
    x_->flush();
    if (!first) {
        abandon();
        return out;
    }
    // INCR is not contents: its value is a size, and the pieces follow.
    if (first->first != x_->atom("INCR")) {
        out.outcome = Read::ok;
        out.type = first->first;
        out.bytes = std::move(first->second);
        return out;
    }
    // In pieces: each new value of the property is the next piece, an empty one the end.
    QByteArray bytes;
    while (true) {
        auto piece = waitFor(
            [&](const xcb_generic_event_t* e) {
                if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
                const auto* n = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                return n->window == window && n->atom == property_ && n->state == XCB_PROPERTY_NEW_VALUE;
            },
            std::min(until, SteadyClock::now() + limits_.answer));
        if (!piece) {
            abandon();
            return out;
        }
        // Each piece may use only what is left of the limit, which therefore holds for the whole
        // format.
        auto part = property(maxBytes - bytes.size());
        // Deleting the property asks the owner for the next piece.
        xcb_delete_property(c, window_, property_);
        x_->flush();
        if (!part) {
            abandon();
            return out;
        }
        // The type comes from the closing piece, and `bytes` holds what came before it.
        if (part->second.isEmpty()) {
            out.outcome = Read::ok;
            out.type = part->first;
            out.bytes = std::move(bytes);
            return out;
        }
        bytes.append(part->second);
    }
}

std::optional<QStringList> XcbClipboard::Reader::targets(SteadyClock::time_point until) {
    // Room for 4096 atoms of 4 bytes; a longer list makes the read fail.
    const Read r = read(x_->atom("TARGETS"), until, qsizetype{4} * 4096);
    if (r.outcome != Read::ok || r.type != XCB_ATOM_ATOM) return std::nullopt;
    // The division drops an incomplete atom at the end, and copying avoids reading the byte array
    // as aligned integers.
    std::vector<xcb_atom_t> atoms(static_cast<size_t>(r.bytes.size()) / 4);
    std::memcpy(atoms.data(), r.bytes.constData(), atoms.size() * 4);
    xcb_connection_t* c = x_->raw();
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    // All names are asked for before the first reply is awaited, which costs about one round trip
    // instead of one for each atom.
    for (xcb_atom_t a : atoms) cookies.push_back(xcb_get_atom_name(c, a));
    QStringList names;
    for (auto cookie : cookies) {
        XcbPtr<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c, cookie, nullptr));
        // An atom the server cannot name is left out and the rest are kept.
        if (!reply) continue;
        const QString name = QString::fromUtf8(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
        const QByteArray latin = name.toLatin1();
        const bool meta = std::any_of(kMetaTargets.begin(), kMetaTargets.end(),
                                      [&](const char* m) { return latin == m; });
        // The owner's order is kept, and repeated names are listed once.
        if (!meta && !name.isEmpty() && !names.contains(name)) names.append(name);
    }
    return names;
}

// ---------------------------------------------------------------------------------------------

namespace {

// The program's own Qt windows hold the clipboard: their contents, read in memory (asking over
// the X server would wait for this very thread). Main thread.
std::optional<ClipboardFormats> heldByQt() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // On another platform plugin Qt's clipboard is not this X selection.
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
    // Qt's clipboard lives on the main thread; a reader elsewhere asks over the server, which the
    // main thread's event loop answers.
    if (QThread::currentThread() != app->thread()) return std::nullopt;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !clipboard->ownsClipboard()) return std::nullopt;
    ClipboardFormats formats;
    // Without mime data the result is an empty set, not none: Qt owns the selection and there is
    // nothing to ask for over the server.
    if (const QMimeData* mime = clipboard->mimeData())
        for (const QString& format : mime->formats()) formats.insert(format, mime->data(format));
    return formats;
}

} // namespace

// When a connection or the thread fails, the object stays usable but empty: available() says no
// and reads and writes give nothing.
XcbClipboard::XcbClipboard(const QString& displayName, Limits limits, QObject* parent) : Clipboard(parent) {
    auto held = X11Connection::open(displayName);
    auto reading = X11Connection::open(displayName);
    if (!held.connection || !reading.connection) {
        logLine("the clipboard cannot reach the X server: " + (held.connection ? reading.error : held.error).toStdString());
        return;
    }
    keeper_ = std::make_unique<Keeper>(std::move(held.connection), [this] {
        // The keeper calls this on its own thread; the queued call has the signal emitted on this
        // object's thread.
        QMetaObject::invokeMethod(this, [this] { emit fetched(); }, Qt::QueuedConnection);
    });
    if (const Availability started = keeper_->start(); !started) {
        logLine("the clipboard cannot start: " + started.reason.toStdString());
        keeper_.reset();
        return;
    }
    // Set last, so reader_ exists only together with keeper_. The reading methods rely on this:
    // they test reader_ alone and then use both.
    reader_ = std::make_unique<Reader>(std::move(reading.connection), limits);
}

XcbClipboard::~XcbClipboard() {
    // The thread is joined before members are destroyed, so its callback cannot run on a
    // half-destroyed object.
    if (keeper_) keeper_->stop();
}

Availability XcbClipboard::available() const {
    return keeper_ && reader_ ? Availability::yes()
                              : Availability::no(QStringLiteral("tocka cannot reach the clipboard of the X server."));
}

qint64 XcbClipboard::changeCount() const { return keeper_ ? keeper_->changeCount() : 0; }

QStringList XcbClipboard::types() const {
    if (!reader_) return {};
    // The reader has one window and one property, so two reads at once would mix up their answers.
    std::lock_guard guard(readLock_);
    const std::optional<xcb_window_t> owner = reader_->owner();
    if (!owner || *owner == XCB_WINDOW_NONE) return {};
    // Contents of our own are answered from memory, with no request to the keeper's window through
    // the server.
    if (auto held = keeper_->heldBy(*owner)) return held->keys();
    if (auto held = heldByQt()) return held->keys();
    // Limited to the time for one answer; an owner that does not reply looks the same as one that
    // offers nothing.
    return reader_->targets(SteadyClock::now() + reader_->limits().answer).value_or(QStringList{});
}

std::optional<QByteArray> XcbClipboard::data(const QString& format) const {
    if (!reader_) return std::nullopt;
    std::lock_guard guard(readLock_);
    const std::optional<xcb_window_t> owner = reader_->owner();
    if (!owner || *owner == XCB_WINDOW_NONE) return std::nullopt;
    if (auto held = keeper_->heldBy(*owner)) {
        if (!held->contains(format)) return std::nullopt;
        return held->value(format);
    }
    if (auto held = heldByQt()) {
        if (!held->contains(format)) return std::nullopt;
        return held->value(format);
    }
    // A name the server does not know cannot be on offer, which saves asking the owner.
    const xcb_atom_t target = reader_->existingAtom(format);
    if (target == XCB_ATOM_NONE) return std::nullopt;
    const auto& limits = reader_->limits();
    // Here one format may use the whole time and the whole size limit, which contents() shares
    // among all of them.
    Reader::Read r = reader_->read(target, SteadyClock::now() + limits.whole, limits.maxBytes);
    if (r.outcome != Reader::Read::ok) return std::nullopt;
    return std::move(r.bytes);
}

// Reads every offered format up to the limits. `complete` turns false when something could not be
// asked for or was cut short; what was read until then is still returned.
ClipboardContents XcbClipboard::contents() const {
    ClipboardContents out;
    if (!reader_) {
        out.complete = false;
        return out;
    }
    std::lock_guard guard(readLock_);
    const std::optional<xcb_window_t> owner = reader_->owner();
    if (!owner) {
        out.complete = false;
        return out;
    }
    // An empty clipboard is a full answer, so `complete` is left as it was.
    if (*owner == XCB_WINDOW_NONE) return out;
    if (auto held = keeper_->heldBy(*owner)) {
        out.formats = std::move(*held);
        return out;
    }
    if (auto held = heldByQt()) {
        out.formats = std::move(*held);
        return out;
    }
    const Limits& limits = reader_->limits();
    // One deadline for the list and all formats together, so many slow formats cannot add up their
    // waits.
    const auto until = SteadyClock::now() + limits.whole;
    const std::optional<QStringList> names = reader_->targets(until);
    if (!names) {
        out.complete = false;
        return out;
    }
    qsizetype total = 0;
    for (qsizetype i = 0; i < names->size(); ++i) {
        // Counts the names listed, including those the owner later declines.
        if (i >= kMaxFormats) {
            out.complete = false;
            break;
        }
        const xcb_atom_t target = reader_->existingAtom(names->at(i));
        if (target == XCB_ATOM_NONE) continue;
        // Each format gets what the earlier ones left: with a limit of 100 and 60 read, the next
        // may have 40.
        Reader::Read r = reader_->read(target, until, limits.maxBytes - total);
        // An owner may list a format and then refuse it; that does not make the rest incomplete.
        if (r.outcome == Reader::Read::declined) continue;
        if (r.outcome != Reader::Read::ok) {
            out.complete = false; // the owner hangs, the format is too large or time is up: ask no more
            break;
        }
        total += r.bytes.size();
        out.formats.insert(names->at(i), std::move(r.bytes));
    }
    return out;
}

// Blocks for up to kWriteWait while the keeper takes ownership.
bool XcbClipboard::write(const ClipboardFormats& formats) {
    if (!keeper_) return false;
    ClipboardFormats written = formats;
    const bool transient = formats.contains(QLatin1String(kTransientType)) || formats.contains(QLatin1String(kConcealedType));
    // A hint the caller gave itself is kept with its own value.
    if (transient && !written.contains(QLatin1String(kPasswordHint)))
        written.insert(QLatin1String(kPasswordHint), QByteArrayLiteral("secret"));
    return keeper_->write(written, kWriteWait);
}

} // namespace tocka
