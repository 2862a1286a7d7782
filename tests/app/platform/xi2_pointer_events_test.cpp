// The real event tap against a real X server. Runs when TOCKA_TEST_XVFB_DISPLAY names a display
// (for example an "Xvfb :58 -screen 0 1280x800x24" started for the purpose); the test drives the
// pointer through XTEST on a connection of its own and checks what the tap delivers.
//
// The tap asks the server where the pointer is when it handles an event, so the test waits for
// each delivery before it moves the pointer again.

#include "platform/linux/xi2_pointer_events.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include "tests/app/platform/tap_helpers.h"
#include "tests/app/platform/x_server_test.h"

namespace tocka {
namespace {

using namespace std::chrono_literals;
using Kind = PointerEvent::Kind;

using Recorder = TapRecorder<PointerEvent>;

} // namespace

void PrintTo(const PointerEvent& e, std::ostream* os) {
    static const char* const kinds[] = {"press", "release", "drag", "scroll"};
    *os << kinds[static_cast<int>(e.kind)] << " button " << e.button << " at (" << e.x << ", " << e.y << ") click "
        << e.clickState << (e.continuous ? " continuous" : "") << " lines (" << e.lineDeltaAxis1 << ", "
        << e.lineDeltaAxis2 << ") points (" << e.pointDeltaAxis1 << ", " << e.pointDeltaAxis2 << ")";
}

namespace {

bool hasTapThread() { return hasThreadNamed("tocka.eventtap"); }

class Xi2PointerEventsTest : public XServerTest {
protected:
    Xi2PointerEventsTest() : XServerTest(true) {}
    void SetUp() override {
        XServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        tap_ = std::make_unique<Xi2PointerEvents>(display_);
        // The clicks land on a window of the test's own, over the whole screen: on the bare
        // desktop a right click opens the window manager's menu, which holds the keyboard and
        // would keep later tests' keys from arriving.
        cover_ = xcb_generate_id(conn_);
        const uint32_t overrideRedirect = 1;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
        xcb_create_window(conn_, 0, cover_, root_, 0, 0, screen->width_in_pixels, screen->height_in_pixels, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        xcb_map_window(conn_, cover_);
        sync();
    }
    void TearDown() override {
        if (tap_) tap_->stop();
        if (conn_) {
            if (cover_) xcb_destroy_window(conn_, cover_);
            for (uint8_t b = 1; b <= 9; ++b) fake(XCB_BUTTON_RELEASE, b); // leave no button held
            if (!savedMap_.empty()) setPointerMap(savedMap_);
        }
        XServerTest::TearDown();
    }

    // Posts one XTEST event and waits until the server has processed it.
    void fake(uint8_t type, uint8_t detail, int16_t x = 0, int16_t y = 0) {
        xcb_test_fake_input(conn_, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root_ : xcb_window_t{XCB_WINDOW_NONE},
                            x, y, 0);
        sync();
    }
    void moveTo(int16_t x, int16_t y) { fake(XCB_MOTION_NOTIFY, 0, x, y); }
    void click(uint8_t button) {
        fake(XCB_BUTTON_PRESS, button);
        fake(XCB_BUTTON_RELEASE, button);
    }
    // Publishes an XSETTINGS blob with one integer, as a desktop's settings manager does.
    void publishDoubleClickTime(int32_t ms) {
        const xcb_window_t owner = xcb_generate_id(conn_);
        xcb_create_window(conn_, 0, owner, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                          nullptr);
        const std::string name = "Net/DoubleClickTime"; // 19 bytes, padded to 20
        std::string blob;
        auto put32 = [&](uint32_t v) { blob.append(reinterpret_cast<const char*>(&v), 4); };
        blob += std::string("\0\0\0\0", 4); // little-endian byte order (this test host's)
        put32(1);                           // serial
        put32(1);                           // one setting
        blob += std::string("\0\0", 2);     // integer, unused
        const uint16_t len = static_cast<uint16_t>(name.size());
        blob.append(reinterpret_cast<const char*>(&len), 2);
        blob += name + std::string(1, '\0');
        put32(0); // last change
        put32(static_cast<uint32_t>(ms));
        const xcb_atom_t settings = atom("_XSETTINGS_SETTINGS");
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, owner, settings, settings, 8,
                            static_cast<uint32_t>(blob.size()), blob.data());
        xcb_set_selection_owner(conn_, owner, atom("_XSETTINGS_S0"), XCB_CURRENT_TIME);
        sync();
    }

    // Swaps the buttons as a left-handed xmodmap setup does; TearDown restores the mapping.
    void setPointerMap(std::vector<uint8_t> map) {
        if (savedMap_.empty()) {
            auto* reply = xcb_get_pointer_mapping_reply(conn_, xcb_get_pointer_mapping(conn_), nullptr);
            ASSERT_NE(reply, nullptr);
            const uint8_t* current = xcb_get_pointer_mapping_map(reply);
            savedMap_.assign(current, current + xcb_get_pointer_mapping_map_length(reply));
            std::free(reply);
        }
        map.resize(savedMap_.size());
        for (size_t i = 0; i < map.size(); ++i)
            if (map[i] == 0) map[i] = static_cast<uint8_t>(i + 1);
        std::free(xcb_set_pointer_mapping_reply(conn_, xcb_set_pointer_mapping(conn_, static_cast<uint8_t>(map.size()), map.data()), nullptr));
    }

    std::vector<uint8_t> savedMap_;
    std::unique_ptr<Xi2PointerEvents> tap_;
    xcb_window_t cover_ = 0;
    Recorder recorder_;
};

TEST(Xi2PointerEvents, WithoutAnXServerItIsUnavailableAndDoesNotStart) {
    Xi2PointerEvents tap(QStringLiteral(":7777"));
    const Availability a = tap.available();
    EXPECT_FALSE(a.available);
    EXPECT_FALSE(a.reason.isEmpty());
    EXPECT_FALSE(tap.start([](const PointerEvent&) {}));
    EXPECT_FALSE(tap.running());
    tap.stop(); // nothing to stop
}

TEST_F(Xi2PointerEventsTest, ButtonsArriveAsPressAndReleaseWithPosition) {
    EXPECT_TRUE(tap_->available().available);
    ASSERT_TRUE(tap_->start(recorder_.handler()));
    struct Case {
        uint8_t xButton;
        int button;
    };
    const std::vector<Case> cases{{1, 0}, {3, 1}, {2, 2}, {8, 3}, {9, 4}};
    int16_t x = 100;
    for (const Case& c : cases) {
        x += 50; // far apart: each press starts its own series
        moveTo(x, 200);
        click(c.xButton);
        const auto events = recorder_.waitFor(2);
        ASSERT_EQ(events.size(), 2u) << "X button " << int(c.xButton);
        PointerEvent press{Kind::press, c.button, double(x), 200, 1};
        PointerEvent release{Kind::release, c.button, double(x), 200, 1};
        EXPECT_EQ(events[0], press) << "X button " << int(c.xButton);
        EXPECT_EQ(events[1], release) << "X button " << int(c.xButton);
        recorder_.take();
    }
}

TEST_F(Xi2PointerEventsTest, ButtonsFollowThePointerMapping) {
    ASSERT_TRUE(tap_->start(recorder_.handler()));
    setPointerMap({3, 2, 1, 5, 4}); // left-handed, wheel reversed
    moveTo(700, 100);
    click(1); // the physical left button now acts as the right one
    ASSERT_EQ(recorder_.waitFor(2).size(), 2u);
    click(4); // the wheel's "up" now scrolls down
    const auto events = recorder_.waitFor(3);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].button, 1);
    EXPECT_EQ(events[1].button, 1);
    EXPECT_EQ(events[2].lineDeltaAxis1, -1);
}

TEST_F(Xi2PointerEventsTest, AQuickSecondPressNearbyIsADoubleClick) {
    ASSERT_TRUE(tap_->start(recorder_.handler()));
    struct Step {
        int16_t x, y;
        uint8_t button;
        int clickState;
    };
    const std::vector<Step> steps{
        {300, 300, 1, 1},
        {303, 296, 1, 2}, // within 5 px
        {303, 296, 1, 3},
        {320, 296, 1, 1}, // too far: a new series
        {320, 296, 3, 1}, // another button: a new series
    };
    size_t delivered = 0;
    for (const Step& step : steps) {
        moveTo(step.x, step.y);
        click(step.button);
        delivered += 2;
        const auto events = recorder_.waitFor(delivered);
        ASSERT_EQ(events.size(), delivered);
        EXPECT_EQ(events[delivered - 2].clickState, step.clickState) << "press at " << step.x << ", " << step.y;
        EXPECT_EQ(events[delivered - 1].clickState, step.clickState) << "its release";
    }
}

TEST_F(Xi2PointerEventsTest, TheDesktopsDoubleClickIntervalIsUsed) {
    publishDoubleClickTime(100);
    ASSERT_TRUE(tap_->start(recorder_.handler()));
    moveTo(500, 500);
    fake(XCB_BUTTON_PRESS, 1);
    fake(XCB_BUTTON_RELEASE, 1);
    std::this_thread::sleep_for(160ms); // beyond 100 ms, well within the default 400 ms
    fake(XCB_BUTTON_PRESS, 1);
    fake(XCB_BUTTON_RELEASE, 1);
    const auto events = recorder_.waitFor(4);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2].clickState, 1);
}

TEST_F(Xi2PointerEventsTest, MovesNeverArriveAndDragsOnlyWhileAButtonIsHeld) {
    ASSERT_TRUE(tap_->start(recorder_.handler()));
    moveTo(10, 10);
    moveTo(40, 60); // plain moves
    fake(XCB_BUTTON_PRESS, 1);
    auto events = recorder_.waitFor(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (PointerEvent{Kind::press, 0, 40, 60, 1}));
    moveTo(60, 60);
    ASSERT_EQ(recorder_.waitFor(2).size(), 2u);
    moveTo(80, 70);
    ASSERT_EQ(recorder_.waitFor(3).size(), 3u);
    fake(XCB_BUTTON_RELEASE, 1);
    ASSERT_EQ(recorder_.waitFor(4).size(), 4u);
    moveTo(200, 200); // released: a move again
    moveTo(210, 200);
    click(2); // a marker after the moves
    events = recorder_.waitFor(6);
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[1], (PointerEvent{Kind::drag, 0, 60, 60, 0}));
    EXPECT_EQ(events[2], (PointerEvent{Kind::drag, 0, 80, 70, 0}));
    EXPECT_EQ(events[3], (PointerEvent{Kind::release, 0, 80, 70, 1}));
    EXPECT_EQ(events[4].kind, Kind::press);
    EXPECT_EQ(events[4].button, 2);
    EXPECT_EQ(events[5].kind, Kind::release);
}

TEST_F(Xi2PointerEventsTest, ARightDragIsARightDrag) {
    ASSERT_TRUE(tap_->start(recorder_.handler()));
    moveTo(100, 100);
    fake(XCB_BUTTON_PRESS, 3);
    ASSERT_EQ(recorder_.waitFor(1).size(), 1u);
    moveTo(130, 100);
    const auto events = recorder_.waitFor(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], (PointerEvent{Kind::drag, 1, 130, 100, 0}));
}

TEST_F(Xi2PointerEventsTest, WheelClicksScrollOneLineEach) {
    ASSERT_TRUE(tap_->start(recorder_.handler()));
    moveTo(640, 400);
    size_t delivered = 0;
    for (uint8_t b : {4, 5, 6, 7}) {
        click(b);
        ASSERT_EQ(recorder_.waitFor(++delivered).size(), delivered) << "button " << int(b);
    }
    const auto events = recorder_.waitFor(4);
    auto scroll = [](int64_t axis1, int64_t axis2) {
        PointerEvent e{Kind::scroll, 0, 640, 400};
        e.lineDeltaAxis1 = axis1;
        e.lineDeltaAxis2 = axis2;
        return e;
    };
    EXPECT_EQ(events[0], scroll(1, 0));  // up
    EXPECT_EQ(events[1], scroll(-1, 0)); // down
    EXPECT_EQ(events[2], scroll(0, 1));  // left
    EXPECT_EQ(events[3], scroll(0, -1)); // right
}

TEST_F(Xi2PointerEventsTest, StartIsIdempotentAndStopEndsTheThread) {
    ASSERT_TRUE(tap_->start(recorder_.handler()));
    Recorder second;
    EXPECT_TRUE(tap_->start(second.handler())); // already running: keeps the first handler
    EXPECT_TRUE(tap_->running());
    EXPECT_TRUE(hasTapThread());
    click(1);
    EXPECT_EQ(recorder_.waitFor(2).size(), 2u);
    EXPECT_TRUE(second.take().empty());

    tap_->stop();
    EXPECT_FALSE(tap_->running());
    EXPECT_TRUE(threadEnded("tocka.eventtap"));
    recorder_.take();
    click(1);
    sync();

    ASSERT_TRUE(tap_->start(recorder_.handler()));
    EXPECT_TRUE(recorder_.take().empty()); // nothing of the stopped time is replayed
    click(3);
    const auto events = recorder_.waitFor(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].button, 1);
}

} // namespace
} // namespace tocka
