#include "platform/linux/xi2_pointer_motion.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include "platform/linux/x11_connection.h"

namespace tocka {

// The state of one connection's motion watch, used by the watch thread only (and by
// startWatching() before the thread exists). Made afresh for every connection.
class Xi2MotionSession final : public X11TapSession {
public:
    using Clock = std::chrono::steady_clock;
    using Post = std::function<void(QPointF)>;
    using PostButton = std::function<void(bool down)>;

    Xi2MotionSession(Post post, PostButton postButton) : post_(std::move(post)), postButton_(std::move(postButton)) {}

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
        return true;
    }

    void drain() override {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(x_->raw())) {
            if ((ev->response_type & 0x7f) == XCB_GE_GENERIC) {
                const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(ev);
                if (ge->extension == opcode_ && ge->event_type == XCB_INPUT_RAW_MOTION) pending_ = true;
                if (ge->extension == opcode_ &&
                    (ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS || ge->event_type == XCB_INPUT_RAW_BUTTON_RELEASE)) {
                    const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(ev);
                    if (raw->detail == 1) {
                        // Where the pointer stood goes first, then the button.
                        if (pending_) query();
                        postButton_(ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS);
                    }
                }
            }
            std::free(ev);
        }
        if (pending_ && Clock::now() >= nextQuery_) query();
    }

    int waitLimitMs() const override {
        if (!pending_) return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextQuery_ - Clock::now()).count();
        return left > 0 ? static_cast<int>(left) : 0;
    }

private:
    void query() {
        pending_ = false;
        nextQuery_ = Clock::now() + std::chrono::milliseconds(PointerMotion::kMinIntervalMs);
        xcb_connection_t* c = x_->raw();
        XcbPtr<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(c, xcb_query_pointer(c, x_->root()), nullptr));
        if (!reply) return;
        const QPointF at(reply->root_x, reply->root_y);
        if (last_ == at) return; // a pressure or tilt change of a tablet moves nothing
        last_ = at;
        post_(at);
    }

    Post post_;
    PostButton postButton_;
    X11Connection* x_ = nullptr;
    uint8_t opcode_ = 0;
    bool pending_ = false;
    Clock::time_point nextQuery_{};
    std::optional<QPointF> last_;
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
    auto session = std::make_unique<Xi2MotionSession>([this](QPointF at) { post(at); },
                                                      [this](bool down) { postLeftButton(down); });
    if (!session->attach(*connection)) return false;
    return thread_.start(displayName_, "tocka.motion", "pointer motion watch", std::move(connection), std::move(session));
}

void Xi2PointerMotion::stopWatching() { thread_.stop(); }

} // namespace tocka
