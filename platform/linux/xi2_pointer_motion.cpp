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
// A position is asked for when raw motion arrives. Where each position is needed as it is taken,
// the thread waits for the answer: a second wake for every move. Where a move late will do
// (PointerMotion::lateAllowed), the question goes out on a second connection whose answers the
// thread does not wait on: the next move's wake reads the answer to the question asked at the
// move before (long since arrived), and kSettleMs after the last move the thread reads the
// answer that tells where the pointer came to rest. One wake a move.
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
        struct Mask {
            xcb_input_event_mask_t head;
            uint32_t bits;
        };
        // Master pointers only: each physical move arrives once.
        const std::array<Mask, 1> masks{Mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                                             XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                                                 XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE}};
        const xcb_void_cookie_t cookie = xcb_input_xi_select_events_checked(
            x.raw(), x.root(), static_cast<uint16_t>(masks.size()), &masks[0].head);
        if (x.errorOf(cookie)) return false;
        // Listeners start from where the pointer is, not from their first move.
        pending_ = true;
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
        if (pending_) until = nextQuery_;
        else if (asked_) until = settleAt_;
        else return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        return left > 0 ? static_cast<int>(left) : 0;
    }

private:
    void handleEvents() {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(x_->raw())) {
            if ((ev->response_type & 0x7f) == XCB_GE_GENERIC) {
                const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(ev);
                if (ge->extension == opcode_ && ge->event_type == XCB_INPUT_RAW_MOTION) pending_ = true;
                if (ge->extension == opcode_ &&
                    (ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS || ge->event_type == XCB_INPUT_RAW_BUTTON_RELEASE)) {
                    const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(ev);
                    if (raw->detail == 1) {
                        // Where the pointer stood goes first, then the button.
                        takeAnswer(); // older than the press, so handed on before it
                        if (pending_) query();
                        postButton_(ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS);
                    }
                }
            }
            std::free(ev);
        }
    }

    // Reads the pointer when a move asks for it, or hands on where it came to rest.
    void decide() {
        const Clock::time_point now = Clock::now();
        const bool due = pending_ && now >= nextQuery_;
        if (!lateAllowed_()) {
            takeAnswer(); // asked while a late answer would still do
            if (due) query();
            return;
        }
        if (due) {
            takeAnswer();
            ask(now);
        } else if (asked_ && !pending_ && now >= settleAt_) {
            takeAnswer(); // the pointer came to rest: where it did
        }
    }

    // Asks where the pointer is and waits for the answer.
    void query() {
        pending_ = false;
        waitedHere_ = true;
        nextQuery_ = Clock::now() + std::chrono::milliseconds(PointerMotion::kMinIntervalMs);
        xcb_connection_t* c = x_->raw();
        XcbPtr<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(c, xcb_query_pointer(c, x_->root()), nullptr));
        hand(reply.get());
    }

    // Asks on the answers connection without waiting; the answer is read by takeAnswer(). Where
    // that connection cannot be had, asks and waits instead.
    void ask(Clock::time_point now) {
        if (!asker_ && !askerFailed_) {
            asker_ = X11Connection::open(displayName_).connection;
            askerFailed_ = !asker_;
        }
        if (!asker_ || asker_->broken()) {
            query();
            return;
        }
        pending_ = false;
        nextQuery_ = now + std::chrono::milliseconds(PointerMotion::kMinIntervalMs);
        settleAt_ = now + std::chrono::milliseconds(PointerMotion::kSettleMs);
        asked_ = xcb_query_pointer(asker_->raw(), asker_->root());
        asker_->flush();
    }

    // Hands on the answer to the question asked by ask(), if one is out (waiting for it only if
    // it has not come yet).
    void takeAnswer() {
        if (!asked_) return;
        const xcb_query_pointer_cookie_t cookie = *asked_;
        asked_.reset();
        XcbPtr<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(asker_->raw(), cookie, nullptr));
        hand(reply.get());
    }

    void hand(const xcb_query_pointer_reply_t* reply) {
        if (!reply) return;
        const QPointF at(reply->root_x, reply->root_y);
        if (last_ == at) return; // a pressure or tilt change of a tablet moves nothing
        last_ = at;
        post_(at);
    }

    const QString displayName_;
    Post post_;
    PostButton postButton_;
    LateAllowed lateAllowed_;
    X11Connection* x_ = nullptr;
    uint8_t opcode_ = 0;
    bool pending_ = false;
    bool waitedHere_ = false; // drain() waited for an answer on this connection
    Clock::time_point nextQuery_{};
    std::optional<QPointF> last_;
    std::unique_ptr<X11Connection> asker_; // the answers connection, opened when first needed
    bool askerFailed_ = false;
    std::optional<xcb_query_pointer_cookie_t> asked_; // a question out on asker_
    Clock::time_point settleAt_{};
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

} // namespace tocka
