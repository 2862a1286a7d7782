#include "platform/linux/xi2_pointer_motion.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include "platform/linux/x11_connection.h"

namespace tocka {

// The state of one connection's motion watch, used by the watch thread only (and by
// startWatching() before the thread exists). Made afresh for every connection.
//
// Where each position is needed as it is taken, raw motion is selected and every move (at most
// one per kMinIntervalMs) is answered by asking the server where the pointer is and waiting for
// the answer: two wakes a move. Where a late position will do (PointerMotion::lateAllowed), the
// first move turns raw motion off and the thread reads the pointer on a steady tick instead
// (kLateIntervalMs), asking on a second connection whose answers it does not wait on: each tick
// hands on the answer to the question asked at the tick before (long since arrived) and asks
// again. One wake a tick, none for the moves between. When two readings in a row agree, the
// pointer is at rest: raw motion is selected again, then the pointer read once more on the
// event connection (after the selection, so no move can fall between), and the thread sleeps
// until the next move. Buttons stay selected throughout and come at once.
class Xi2MotionSession final : public X11TapSession {
public:
    using Clock = std::chrono::steady_clock;
    using Post = std::function<void(QPointF)>;
    using PostButton = std::function<void(bool down)>;
    using LateAllowed = std::function<bool()>;

    Xi2MotionSession(QString displayName, Post post, PostButton postButton, LateAllowed lateAllowed)
        : displayName_(std::move(displayName)), post_(std::move(post)), postButton_(std::move(postButton)),
          lateAllowed_(std::move(lateAllowed)) {}

    bool attach(X11Connection& x) override {
        x_ = &x;
        if (!x.xinput22()) return false;
        opcode_ = x.xinputOpcode();
        if (opcode_ == 0) return false;
        if (x.errorOf(select(true, true))) return false;
        // Listeners start from where the pointer is, not from their first move (read at once,
        // even where late positions would do).
        pending_ = true;
        first_ = true;
        polling_ = false;
        nextQuery_ = Clock::time_point{};
        last_.reset();
        // The answers connection belongs to the connection before, if any: a new one when needed.
        asked_.reset();
        asker_.reset();
        askerFailed_ = false;
        return true;
    }

    void drain() override {
        // Waiting for an answer on this connection reads whatever else the server sent meanwhile
        // into xcb's queue, where polling the socket no longer sees it: a press right after a
        // move would wait there for the next move. So after such a wait the queue is read again.
        do {
            waitedHere_ = false;
            handleEvents();
            decide();
        } while (waitedHere_);
    }

    int waitLimitMs() const override {
        Clock::time_point until;
        if (polling_) until = nextTick_;
        else if (pending_) until = nextQuery_;
        else return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        return left > 0 ? static_cast<int>(left) : 0;
    }

private:
    // Selects raw presses and releases of the master pointers on the root window, and raw motion
    // when `motion`. Master pointers only: each physical move arrives once. The cookie is for
    // xcb_request_check only when `checked`.
    xcb_void_cookie_t select(bool motion, bool checked = false) {
        struct Mask {
            xcb_input_event_mask_t head;
            uint32_t bits;
        };
        uint32_t bits = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
        if (motion) bits |= XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
        const std::array<Mask, 1> masks{Mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, bits}};
        const auto count = static_cast<uint16_t>(masks.size());
        return checked ? xcb_input_xi_select_events_checked(x_->raw(), x_->root(), count, &masks[0].head)
                       : xcb_input_xi_select_events(x_->raw(), x_->root(), count, &masks[0].head);
    }

    void handleEvents() {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(x_->raw())) {
            if ((ev->response_type & 0x7f) == XCB_GE_GENERIC) {
                const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(ev);
                // While the tick reads the pointer, a move sent before raw motion was turned off
                // asks for nothing.
                if (ge->extension == opcode_ && ge->event_type == XCB_INPUT_RAW_MOTION && !polling_) pending_ = true;
                if (ge->extension == opcode_ &&
                    (ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS || ge->event_type == XCB_INPUT_RAW_BUTTON_RELEASE)) {
                    const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(ev);
                    if (raw->detail == 1) {
                        // Where the pointer stood goes first, then the button.
                        takeAnswer(); // older than the press, so handed on before it
                        if (pending_ || polling_) query(); // it moved since, or may have
                        postButton_(ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS);
                    }
                }
            }
            std::free(ev);
        }
    }

    // Reads the pointer when a move or the tick asks for it.
    void decide() {
        const Clock::time_point now = Clock::now();
        if (!lateAllowed_() || first_) {
            if (polling_) stopPolling(now);
            takeAnswer(); // asked while a late answer would still do
            if (pending_ && now >= nextQuery_) query();
            return;
        }
        if (polling_) {
            if (now >= nextTick_) tick(now);
        } else if (pending_ && now >= nextQuery_) {
            startPolling(now);
        }
    }

    // The first move while late positions do: raw motion off, the first question out.
    void startPolling(Clock::time_point now) {
        if (!ask()) {
            query(); // no answers connection: each move waited for, as where none may be late
            return;
        }
        pending_ = false;
        polling_ = true;
        previousTick_.reset();
        select(false);
        x_->flush();
        nextTick_ = now + std::chrono::milliseconds(PointerMotion::kLateIntervalMs);
    }

    // Hands on the answer asked for at the tick before; at rest ends the ticking, else asks again.
    void tick(Clock::time_point now) {
        const std::optional<QPointF> read = takeAnswer();
        if (read && read == previousTick_) {
            stopPolling(now);
            return;
        }
        previousTick_ = read;
        if (!ask()) {
            stopPolling(now);
            return;
        }
        // On a steady grid; one missed on a busy machine is not made up.
        nextTick_ += std::chrono::milliseconds(PointerMotion::kLateIntervalMs);
        if (nextTick_ <= now) nextTick_ = now + std::chrono::milliseconds(PointerMotion::kLateIntervalMs);
    }

    // Raw motion on again, then the pointer read where it is now: a move after the selection
    // comes as an event, one before it is in the answer.
    void stopPolling(Clock::time_point now) {
        polling_ = false;
        takeAnswer();
        select(true);
        pending_ = true;
        nextQuery_ = now;
        query();
    }

    // Asks where the pointer is and waits for the answer.
    void query() {
        pending_ = false;
        first_ = false;
        waitedHere_ = true;
        nextQuery_ = Clock::now() + std::chrono::milliseconds(PointerMotion::kMinIntervalMs);
        xcb_connection_t* c = x_->raw();
        XcbPtr<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(c, xcb_query_pointer(c, x_->root()), nullptr));
        hand(reply.get());
    }

    // Asks on the answers connection without waiting; the answer is read by takeAnswer(). False
    // when that connection cannot be had.
    bool ask() {
        if (!asker_ && !askerFailed_) {
            asker_ = X11Connection::open(displayName_).connection;
            askerFailed_ = !asker_;
        }
        if (!asker_ || asker_->broken()) return false;
        asked_ = xcb_query_pointer(asker_->raw(), asker_->root());
        asker_->flush();
        return true;
    }

    // Hands on the answer to the question asked by ask(), if one is out (waiting for it only if
    // it has not come yet); where it says the pointer is.
    std::optional<QPointF> takeAnswer() {
        if (!asked_) return std::nullopt;
        const xcb_query_pointer_cookie_t cookie = *asked_;
        asked_.reset();
        XcbPtr<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(asker_->raw(), cookie, nullptr));
        return hand(reply.get());
    }

    std::optional<QPointF> hand(const xcb_query_pointer_reply_t* reply) {
        if (!reply) return std::nullopt;
        const QPointF at(reply->root_x, reply->root_y);
        if (last_ == at) return at; // a pressure or tilt change of a tablet moves nothing
        last_ = at;
        post_(at);
        return at;
    }

    const QString displayName_;
    Post post_;
    PostButton postButton_;
    LateAllowed lateAllowed_;
    X11Connection* x_ = nullptr;
    uint8_t opcode_ = 0;
    bool pending_ = false; // a move asks for a reading
    bool first_ = false;   // the first reading of this connection is still to come
    bool waitedHere_ = false; // drain() waited for an answer on this connection
    Clock::time_point nextQuery_{};
    std::optional<QPointF> last_;
    std::unique_ptr<X11Connection> asker_; // the answers connection, opened when first needed
    bool askerFailed_ = false;
    std::optional<xcb_query_pointer_cookie_t> asked_; // a question out on asker_
    bool polling_ = false; // raw motion off, the tick reads the pointer
    Clock::time_point nextTick_{};
    std::optional<QPointF> previousTick_; // what the tick before read
};

namespace {
Availability motionAvailability(X11Connection& x) { return x.xinput22(); }
} // namespace

Xi2PointerMotion::Xi2PointerMotion(QString displayName, QObject* parent)
    : PointerMotion(parent), displayName_(std::move(displayName)) {}

Xi2PointerMotion::~Xi2PointerMotion() { thread_.stop(); }

Availability Xi2PointerMotion::available() const { return availability_.get(displayName_, motionAvailability); }

bool Xi2PointerMotion::startWatching() {
    std::unique_ptr<X11Connection> connection = availability_.openChecked(displayName_, motionAvailability);
    if (!connection) return false;
    auto session = std::make_unique<Xi2MotionSession>(
        displayName_, [this](QPointF at) { post(at); }, [this](bool down) { postLeftButton(down); },
        [this] { return lateAllowed(); });
    if (!session->attach(*connection)) return false;
    return thread_.start(displayName_, "tocka.motion", "pointer motion watch", std::move(connection), std::move(session));
}

void Xi2PointerMotion::stopWatching() { thread_.stop(); }

void Xi2PointerMotion::lateAllowedChanged() { thread_.wake(); }

} // namespace tocka
