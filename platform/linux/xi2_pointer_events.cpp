#include "platform/linux/xi2_pointer_events.h"

#include <array>
#include <bit>
#include <cstdlib>
#include <string>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include "platform/linux/double_click_tracker.h"
#include "platform/linux/scroll_valuators.h"
#include "platform/linux/x11_connection.h"

namespace tocka {

namespace {

double fromFp3232(const xcb_input_fp3232_t& v) {
    return static_cast<double>(v.integral) + static_cast<double>(v.frac) / 4294967296.0;
}

// X button numbers to PointerEvent buttons: 1 left, 3 right, 2 middle, 8 and up further
// buttons (4 to 7 are the wheel and never get here).
int pointerButtonOf(uint32_t xButton) {
    switch (xButton) {
    case 1: return 0;
    case 3: return 1;
    case 2: return 2;
    default: return static_cast<int>(xButton) - 5; // 8 -> 3, 9 -> 4, ...
    }
}

// The most raw valuator changes one motion event is read for; pointers report a handful.
constexpr size_t kMaxValuators = 16;

} // namespace

// The state of one connection's tap, used by the tap thread only (and by start() before the
// thread exists). Made afresh for every connection.
class Xi2TapSession final : public X11TapSession {
public:
    explicit Xi2TapSession(PointerEvents::Handler handler) : handler_(std::move(handler)) {}

    // Reads the settings and devices and selects the events. False when the server refused.
    bool attach(X11Connection& x) override {
        x_ = &x;
        if (!x.xinput22()) return false;
        opcode_ = x.xinputOpcode();
        if (opcode_ == 0) return false;
        tracker_.reset();
        tracker_.setIntervalMs(doubleClickInterval(x));
        loadButtonMap();
        held_ = 0;
        loadDevices();
        motionSelected_ = wantsMotion();
        return select(motionSelected_, true);
    }

    // Handles every event that has arrived, without waiting for more.
    void drain() override {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(x_->raw())) {
            handle(ev);
            std::free(ev);
        }
    }

private:
    static uint32_t doubleClickInterval(X11Connection& x) {
        xcb_connection_t* c = x.raw();
        int screenNumber = 0;
        for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem > 0;
             xcb_screen_next(&it), ++screenNumber)
            if (it.data->root == x.root()) break;
        const xcb_atom_t selection = x.atom("_XSETTINGS_S" + std::to_string(screenNumber));
        const xcb_atom_t property = x.atom("_XSETTINGS_SETTINGS");
        if (selection == XCB_ATOM_NONE || property == XCB_ATOM_NONE) return DoubleClickTracker::kDefaultIntervalMs;
        XcbPtr<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
        if (!owner || owner->owner == XCB_WINDOW_NONE) return DoubleClickTracker::kDefaultIntervalMs;
        XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, owner->owner, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 16), nullptr));
        if (!reply || reply->format != 8) return DoubleClickTracker::kDefaultIntervalMs;
        const std::string_view blob(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                    static_cast<size_t>(xcb_get_property_value_length(reply.get())));
        const auto ms = xsettings::integer(blob, "Net/DoubleClickTime");
        return ms && *ms > 0 ? static_cast<uint32_t>(*ms) : DoubleClickTracker::kDefaultIntervalMs;
    }

    // Raw events carry the physical button; the pointer mapping (a left-handed swap, a reversed
    // wheel) says which button it acts as for every other client.
    void loadButtonMap() {
        for (size_t i = 0; i < buttonMap_.size(); ++i) buttonMap_[i] = static_cast<uint8_t>(i);
        xcb_connection_t* c = x_->raw();
        XcbPtr<xcb_get_pointer_mapping_reply_t> reply(xcb_get_pointer_mapping_reply(c, xcb_get_pointer_mapping(c), nullptr));
        if (!reply) return;
        const uint8_t* map = xcb_get_pointer_mapping_map(reply.get());
        const int length = xcb_get_pointer_mapping_map_length(reply.get());
        for (int i = 0; i < length && i + 1 < static_cast<int>(buttonMap_.size()); ++i) buttonMap_[static_cast<size_t>(i + 1)] = map[i];
    }

    // Which devices scroll with valuators, and by how much a notch.
    void loadDevices() {
        scroll_.clear();
        xcb_connection_t* c = x_->raw();
        XcbPtr<xcb_input_xi_query_device_reply_t> reply(
            xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr));
        if (!reply) return;
        std::vector<ScrollValuators::Axis> axes;
        for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem > 0; xcb_input_xi_device_info_next(&it)) {
            axes.clear();
            for (auto ci = xcb_input_xi_device_info_classes_iterator(it.data); ci.rem > 0; xcb_input_device_class_next(&ci)) {
                if (ci.data->type != XCB_INPUT_DEVICE_CLASS_TYPE_SCROLL) continue;
                const auto* s = reinterpret_cast<const xcb_input_scroll_class_t*>(ci.data);
                axes.push_back({s->number, s->scroll_type == XCB_INPUT_SCROLL_TYPE_VERTICAL, fromFp3232(s->increment)});
            }
            scroll_.setDevice(it.data->deviceid, axes);
        }
    }

    bool wantsMotion() const { return held_ != 0 || !scroll_.empty(); }

    // `checked`: waits for the server's answer; false when it refused.
    bool select(bool withMotion, bool checked) {
        struct Mask {
            xcb_input_event_mask_t head;
            uint32_t bits;
        };
        uint32_t raw = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
        if (withMotion) raw |= XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
        // Raw events of the master pointers only: each physical event arrives once, with the
        // slave that made it as its source. Device changes are announced for all devices.
        const std::array<Mask, 2> masks{
            Mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, raw},
            Mask{{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY | XCB_INPUT_XI_EVENT_MASK_DEVICE_CHANGED},
        };
        if (!checked) {
            xcb_input_xi_select_events(x_->raw(), x_->root(), static_cast<uint16_t>(masks.size()), &masks[0].head);
            return true;
        }
        const xcb_void_cookie_t cookie = xcb_input_xi_select_events_checked(
            x_->raw(), x_->root(), static_cast<uint16_t>(masks.size()), &masks[0].head);
        return !x_->errorOf(cookie).has_value();
    }

    void updateMotionSelection() {
        const bool want = wantsMotion();
        if (want == motionSelected_) return;
        motionSelected_ = want;
        select(want, false);
        x_->flush();
    }

    bool locate(PointerEvent& e) {
        xcb_connection_t* c = x_->raw();
        XcbPtr<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(c, xcb_query_pointer(c, x_->root()), nullptr));
        if (!reply) return false;
        e.x = reply->root_x;
        e.y = reply->root_y;
        return true;
    }

    void deliver(PointerEvent& e) {
        if (locate(e)) handler_(e);
    }

    void handle(const xcb_generic_event_t* ev) {
        if ((ev->response_type & 0x7f) == XCB_MAPPING_NOTIFY) {
            if (reinterpret_cast<const xcb_mapping_notify_event_t*>(ev)->request == XCB_MAPPING_POINTER) loadButtonMap();
            return;
        }
        if ((ev->response_type & 0x7f) != XCB_GE_GENERIC) return;
        const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(ev);
        if (ge->extension != opcode_) return;
        switch (ge->event_type) {
        case XCB_INPUT_RAW_BUTTON_PRESS:
        case XCB_INPUT_RAW_BUTTON_RELEASE:
            onButton(reinterpret_cast<const xcb_input_raw_button_press_event_t*>(ev),
                     ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS);
            break;
        case XCB_INPUT_RAW_MOTION:
            onMotion(reinterpret_cast<const xcb_input_raw_motion_event_t*>(ev));
            break;
        case XCB_INPUT_HIERARCHY:
            loadDevices();
            updateMotionSelection();
            break;
        case XCB_INPUT_DEVICE_CHANGED:
            // A slave switch only says which device drives a master now; nothing to re-read.
            if (reinterpret_cast<const xcb_input_device_changed_event_t*>(ev)->reason ==
                XCB_INPUT_CHANGE_REASON_DEVICE_CHANGE) {
                loadDevices();
                updateMotionSelection();
            }
            break;
        default:
            break;
        }
    }

    void onButton(const xcb_input_raw_button_press_event_t* raw, bool press) {
        const uint32_t xButton = raw->detail < buttonMap_.size() ? buttonMap_[raw->detail] : raw->detail;
        if (xButton == 0) return; // physical button 0, or one the mapping turns off
        if (ScrollValuators::isScrollButton(static_cast<int>(xButton))) {
            if (!press) return; // a notch is one press and one release: count it once
            const bool emulated = (raw->flags & XCB_INPUT_POINTER_EVENT_FLAGS_POINTER_EMULATED) != 0;
            if (auto e = scroll_.fromButtonPress(raw->sourceid, static_cast<int>(xButton), emulated)) deliver(*e);
            return;
        }
        const int button = pointerButtonOf(xButton);
        const uint32_t bit = xButton < 32 ? (1u << xButton) : 0;
        held_ = press ? (held_ | bit) : (held_ & ~bit);
        // Asked before the pointer query below, whose answer then also confirms that the
        // server follows the new selection: no drag motion is missed after the press.
        updateMotionSelection();
        PointerEvent e;
        e.kind = press ? PointerEvent::Kind::press : PointerEvent::Kind::release;
        e.button = button;
        if (!locate(e)) return;
        e.clickState = press ? tracker_.press(button, e.x, e.y, raw->time) : tracker_.release(button);
        handler_(e);
    }

    void onMotion(const xcb_input_raw_motion_event_t* raw) {
        if (!scroll_.empty()) {
            std::array<ScrollValuators::ValuatorValue, kMaxValuators> values;
            size_t count = 0;
            const uint32_t* mask = xcb_input_raw_button_press_valuator_mask(raw);
            const int maskWords = xcb_input_raw_button_press_valuator_mask_length(raw);
            const xcb_input_fp3232_t* axis = xcb_input_raw_button_press_axisvalues(raw);
            const int axisCount = xcb_input_raw_button_press_axisvalues_length(raw);
            int k = 0;
            for (int word = 0; word < maskWords && count < kMaxValuators; ++word) {
                for (uint32_t bits = mask[word]; bits != 0 && count < kMaxValuators; bits &= bits - 1) {
                    if (k >= axisCount) break;
                    const int valuator = word * 32 + std::countr_zero(bits);
                    values[count++] = {valuator, fromFp3232(axis[k++])};
                }
            }
            if (auto e = scroll_.fromValuators(raw->sourceid, std::span(values.data(), count))) {
                deliver(*e);
                return;
            }
        }
        if (held_ == 0) return; // a move: never delivered
        PointerEvent e;
        e.kind = PointerEvent::Kind::drag;
        // The drag of the left button when it is held, else of the lowest held button.
        const uint32_t xButton = (held_ & (1u << 1)) ? 1u : static_cast<uint32_t>(std::countr_zero(held_));
        e.button = pointerButtonOf(xButton);
        deliver(e);
    }

    PointerEvents::Handler handler_;
    X11Connection* x_ = nullptr;
    uint8_t opcode_ = 0;
    DoubleClickTracker tracker_;
    ScrollValuators scroll_;
    std::array<uint8_t, 256> buttonMap_{}; // physical button -> the button it acts as; 0 off
    uint32_t held_ = 0; // bit n: X button n is down (buttons below 32)
    bool motionSelected_ = false;
};

Xi2PointerEvents::Xi2PointerEvents(QString displayName) : displayName_(std::move(displayName)) {}

Xi2PointerEvents::~Xi2PointerEvents() { stop(); }

namespace {
Availability pointerAvailability(X11Connection& x) { return x.xinput22(); }
} // namespace

Availability Xi2PointerEvents::available() const { return availability_.get(displayName_, pointerAvailability); }

bool Xi2PointerEvents::start(Handler handler) {
    if (running_.load()) return true;
    std::unique_ptr<X11Connection> connection = availability_.openChecked(displayName_, pointerAvailability);
    if (!connection) return false;
    // Selected before start() returns, so no event after it is missed.
    auto session = std::make_unique<Xi2TapSession>(std::move(handler));
    if (!session->attach(*connection)) return false;
    if (!thread_.start(displayName_, "tocka.eventtap", "event tap", std::move(connection), std::move(session)))
        return false;
    running_.store(true);
    return true;
}

void Xi2PointerEvents::stop() {
    if (!running_.load()) return;
    thread_.stop();
    running_.store(false);
}

} // namespace tocka
