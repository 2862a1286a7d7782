// The real key tap against a real X server. Runs when TOCKA_TEST_XVFB_DISPLAY names a display
// (for example an "Xvfb :58 -screen 0 1280x800x24" started for the purpose); the test types
// through XTEST on a connection of its own, or through xdotool, and checks what the tap delivers.
//
// "Nothing arrived" is checked with a marker: after the keys that must not arrive the test types
// one that must, waits for it, and then sees what came before it (the server delivers in order).

#include "platform/linux/xi2_key_events.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include "app/keys/keyboard_tap.h"
#include "core/foundation/log.h"
#include "platform/linux/posted_key_ledger.h"
#include "tests/app/event_loop.h"
#include "tests/app/platform/tap_helpers.h"
#include "tests/app/platform/x_server_test.h"

namespace tocka {

void PrintTo(const KeyEvent& e, std::ostream* os) {
    *os << (e.kind == KeyEvent::Kind::key ? "key " : "click ") << e.evdevCode << " \""
        << e.characters.toStdString() << "\"" << (e.modifiers.ctrl ? " ctrl" : "") << (e.modifiers.alt ? " alt" : "")
        << (e.modifiers.shift ? " shift" : "") << (e.modifiers.super ? " super" : "")
        << (e.synthetic ? " synthetic" : "") << (e.secureInput ? " secure" : "");
}

namespace {

using namespace std::chrono_literals;
using Recorder = TapRecorder<KeyEvent>;

// X key codes (evdev + 8) of the test's keys on a US keyboard.
constexpr uint8_t kA = 38, kZ = 52, kQ = 24, kW = 25, k1 = 10, kReturn = 36, kLeft = 113, kF5 = 71;
// The password-field watcher's thread.
constexpr const char* kWatcherThread = "tocka-atspi";

constexpr uint8_t kShiftL = 50, kControlL = 37, kAltL = 64, kSuperL = 133, kCapsLock = 66, kNumLock = 77;

KeyEvent typed(uint8_t xKeycode, const char* text, KeyModifiers modifiers = {}) {
    KeyEvent e;
    e.evdevCode = xKeycode - 8;
    e.characters = QString::fromUtf8(text);
    e.modifiers = modifiers;
    e.synthetic = true; // XTEST and xdotool post through the XTEST device
    return e;
}

KeyEvent clickEvent() {
    KeyEvent e;
    e.kind = KeyEvent::Kind::click;
    e.synthetic = true;
    return e;
}

int openDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

class Xi2KeyEventsTest : public XServerTest {
protected:
    Xi2KeyEventsTest() : XServerTest(true) {}
    void SetUp() override {
        XServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        PostedKeyLedger::shared().clear();
        tap_ = std::make_unique<Xi2KeyEvents>(display_);
    }
    void TearDown() override {
        if (tap_) tap_->stop();
        if (conn_) {
            for (uint8_t key : {kShiftL, kControlL, kAltL, kSuperL, kA}) fake(XCB_KEY_RELEASE, key); // nothing held
            if (layoutChanged_) runTool("setxkbmap", {"-layout", "us"});
        }
        PostedKeyLedger::shared().clear();
        XServerTest::TearDown();
    }

    // Posts one XTEST event and waits until the server has processed it.
    void fake(uint8_t type, uint8_t detail) {
        xcb_test_fake_input(conn_, type, detail, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        sync();
    }
    void tap(uint8_t key) {
        fake(XCB_KEY_PRESS, key);
        fake(XCB_KEY_RELEASE, key);
    }
    // Clicks over a window of the test's own that takes the buttons itself: on the bare desktop a
    // window manager would open its menus, and an open menu holds the keyboard.
    void click(uint8_t button) {
        if (clickTarget_ == XCB_WINDOW_NONE) {
            clickTarget_ = xcb_generate_id(conn_);
            const uint32_t values[] = {1, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE};
            xcb_create_window(conn_, XCB_COPY_FROM_PARENT, clickTarget_, root_, 0, 0, 100, 100, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                              XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
            xcb_map_window(conn_, clickTarget_);
            const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
            xcb_configure_window(conn_, clickTarget_, XCB_CONFIG_WINDOW_STACK_MODE, above);
        }
        xcb_test_fake_input(conn_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, 50, 50, 0);
        fake(XCB_BUTTON_PRESS, button);
        fake(XCB_BUTTON_RELEASE, button);
    }
    // Types the marker key and takes everything delivered up to it.
    std::vector<KeyEvent> untilMarker() {
        tap(kZ);
        const KeyEvent marker = typed(kZ, "z");
        recorder_.waitUntil([&](const std::vector<KeyEvent>& events) { return !events.empty() && events.back() == marker; });
        auto events = recorder_.take();
        EXPECT_TRUE(!events.empty() && events.back() == marker) << "the marker never arrived";
        if (!events.empty() && events.back() == marker) events.pop_back();
        return events;
    }

    // Runs a desktop tool on the test's display; false when it is missing or fails.
    bool runTool(const QString& tool, const QStringList& args) {
        const QString path = QStandardPaths::findExecutable(tool);
        if (path.isEmpty()) return false;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        p.setProcessEnvironment(env);
        p.start(path, args);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    std::unique_ptr<Xi2KeyEvents> tap_;
    Recorder recorder_;
    bool layoutChanged_ = false;
    xcb_window_t clickTarget_ = XCB_WINDOW_NONE;
};

TEST(Xi2KeyEvents, WithoutAnXServerItIsUnavailableAndDoesNotStart) {
    Xi2KeyEvents tap(QStringLiteral(":7777"));
    const Availability a = tap.available();
    EXPECT_FALSE(a.available);
    EXPECT_FALSE(a.reason.isEmpty());
    EXPECT_FALSE(tap.start([](const KeyEvent&) {}));
    EXPECT_FALSE(tap.running());
    EXPECT_FALSE(tap.secureInputActive());
    tap.stop(); // nothing to stop
}

TEST_F(Xi2KeyEventsTest, KeysArriveWithTheTextTheyTypeAndTheModifiersHeld) {
    EXPECT_TRUE(tap_->available().available);
    ASSERT_TRUE(tap_->start(recorder_.handler()));
    struct Case {
        std::vector<uint8_t> held;
        uint8_t key;
        KeyEvent expected;
    };
    const std::vector<Case> cases{
        {{}, kA, typed(kA, "a")},
        {{kShiftL}, kA, typed(kA, "A", {.shift = true})},
        {{}, k1, typed(k1, "1")},
        {{kShiftL}, k1, typed(k1, "!", {.shift = true})},
        {{kControlL}, kA, typed(kA, "\x01", {.ctrl = true})},
        {{kAltL, kSuperL}, kQ, typed(kQ, "q", {.alt = true, .super = true})},
        {{}, kReturn, typed(kReturn, "\r")},
        {{}, kLeft, typed(kLeft, "")},
        {{}, kF5, typed(kF5, "")},
    };
    for (const Case& c : cases) {
        recorder_.take();
        for (uint8_t m : c.held) fake(XCB_KEY_PRESS, m);
        tap(c.key);
        for (uint8_t m : c.held) fake(XCB_KEY_RELEASE, m);
        const auto events = recorder_.waitFor(1);
        ASSERT_EQ(events.size(), 1u) << "key " << int(c.key);
        EXPECT_EQ(events[0], c.expected) << "key " << int(c.key);
    }
    // Caps Lock on, a letter, Caps Lock off again.
    recorder_.take();
    tap(kCapsLock);
    tap(kA);
    tap(kCapsLock);
    const auto events = recorder_.waitFor(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].characters, QStringLiteral("A"));
}

TEST_F(Xi2KeyEventsTest, ModifiersAloneReleasesAndOtherButtonsGiveNothingLeftAndRightClick) {
    ASSERT_TRUE(tap_->start(recorder_.handler()));
    for (uint8_t modifier : {kShiftL, kControlL, kAltL, kSuperL, kCapsLock, kCapsLock, kNumLock, kNumLock}) tap(modifier);
    for (uint8_t button : {2, 4, 5, 6, 7, 8}) click(button); // middle, wheel, back
    EXPECT_TRUE(untilMarker().empty());
    click(1);
    click(3);
    EXPECT_EQ(untilMarker(), (std::vector<KeyEvent>{clickEvent(), clickEvent()}));
}

TEST_F(Xi2KeyEventsTest, APressTockaPostedIsDroppedTheSameKeyFromXdotoolArrives) {
    ASSERT_TRUE(tap_->start(recorder_.handler()));
    PostedKeyLedger::shared().notePosted(kA);
    tap(kA); // posted through XTEST, like tocka's own keys: the note is used up
    EXPECT_TRUE(untilMarker().empty());

    if (!runTool("xdotool", {"key", "a"})) GTEST_SKIP() << "xdotool is not installed";
    const auto events = untilMarker();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], typed(kA, "a"));

    // A note for one key never hides another.
    PostedKeyLedger::shared().notePosted(kQ);
    tap(kA);
    EXPECT_EQ(untilMarker(), std::vector<KeyEvent>{typed(kA, "a")});
}

TEST_F(Xi2KeyEventsTest, NoKeyArrivesAndClicksAreMarkedWhileAnotherClientGrabsTheKeyboard) {
    ASSERT_TRUE(tap_->start(recorder_.handler()));
    auto* grab = xcb_grab_keyboard_reply(
        conn_, xcb_grab_keyboard(conn_, 1, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    ASSERT_NE(grab, nullptr);
    const uint8_t status = grab->status;
    std::free(grab);
    ASSERT_EQ(status, XCB_GRAB_STATUS_SUCCESS);
    tap(kA);
    tap(kQ);
    runTool("xdotool", {"key", "w"});
    // The buttons still come, but say that the keyboard is held: the grab stays until the tap
    // has handled them.
    click(1);
    click(3);
    KeyEvent heldClick = clickEvent();
    heldClick.secureInput = true;
    EXPECT_EQ(recorder_.waitFor(2, 30s), (std::vector<KeyEvent>{heldClick, heldClick}));
    recorder_.take();
    xcb_ungrab_keyboard(conn_, XCB_CURRENT_TIME);
    sync();
    EXPECT_TRUE(untilMarker().empty());
    tap(kA);
    click(1);
    EXPECT_EQ(untilMarker(), (std::vector<KeyEvent>{typed(kA, "a"), clickEvent()}));

    // Asking never takes the keyboard from anyone: the test grabs it again at once.
    grab = xcb_grab_keyboard_reply(
        conn_, xcb_grab_keyboard(conn_, 1, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    ASSERT_NE(grab, nullptr);
    EXPECT_EQ(grab->status, XCB_GRAB_STATUS_SUCCESS);
    std::free(grab);
    xcb_ungrab_keyboard(conn_, XCB_CURRENT_TIME);
    sync();
}

TEST_F(Xi2KeyEventsTest, ALayoutChangeChangesTheText) {
    ASSERT_TRUE(tap_->start(recorder_.handler()));
    if (!runTool("setxkbmap", {"-layout", "us", "-variant", "dvorak"})) GTEST_SKIP() << "setxkbmap cannot switch to Dvorak";
    layoutChanged_ = true;
    tap(kQ);
    tap(kW);
    tap(kA);
    // The same places type other text; the key codes stay the keys' places.
    EXPECT_EQ(recorder_.waitFor(3), (std::vector<KeyEvent>{typed(kQ, "'"), typed(kW, ","), typed(kA, "a")}));
    recorder_.take();
    ASSERT_TRUE(runTool("setxkbmap", {"-layout", "us"}));
    tap(kQ);
    EXPECT_EQ(recorder_.waitFor(1), std::vector<KeyEvent>{typed(kQ, "q")});
}

// The tap's connection, its thread and the password-field watcher's thread exist only while it
// runs: a tap nobody listens to keeps nothing open.
TEST_F(Xi2KeyEventsTest, TheConnectionAndThreadsLiveOnlyBetweenStartAndStop) {
    const int descriptorsBefore = openDescriptors();
    EXPECT_TRUE(threadEnded("tocka.keytap"));
    EXPECT_TRUE(threadEnded(kWatcherThread));
    ASSERT_TRUE(tap_->start(recorder_.handler()));
    Recorder second;
    EXPECT_TRUE(tap_->start(second.handler())); // already running: keeps the first handler
    EXPECT_TRUE(tap_->running());
    EXPECT_TRUE(hasThreadNamed("tocka.keytap"));
    EXPECT_TRUE(hasThreadNamed(kWatcherThread));
    tap(kA);
    EXPECT_EQ(recorder_.waitFor(1).size(), 1u);
    EXPECT_TRUE(second.take().empty());

    tap_->stop();
    EXPECT_FALSE(tap_->running());
    EXPECT_TRUE(threadEnded("tocka.keytap"));
    EXPECT_TRUE(threadEnded(kWatcherThread));
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
    recorder_.take();
    tap(kQ); // while stopped

    ASSERT_TRUE(tap_->start(recorder_.handler()));
    EXPECT_TRUE(recorder_.take().empty()); // nothing of the stopped time is replayed
    EXPECT_TRUE(untilMarker().empty());
}

// The whole road on a real server: xdotool's keys reach a handler of the shared-tap type with
// the Mac key code of their place, their text and their modifier flags; nothing of them is
// logged.
TEST_F(Xi2KeyEventsTest, XdotoolKeysReachKeyboardTapHandlersAsMacKeys) {
    std::vector<std::string> logged;
    setLogSinkForTesting([&logged](std::string_view line) { logged.emplace_back(line); });
    KeyboardTap keyboardTap(*tap_);
    TapRecorder<KeyboardTap::Event> events;
    keyboardTap.addHandler("test", events.handler());
    ASSERT_TRUE(keyboardTap.listening());
    if (!runTool("xdotool", {"key", "s", "shift+d", "ctrl+Return", "super+F5"})) {
        setLogSinkForTesting({});
        GTEST_SKIP() << "xdotool is not installed";
    }
    const std::vector<KeyboardTap::Event> expected{
        KeyboardTap::Event::key(1, QStringLiteral("s"), 0),
        KeyboardTap::Event::key(2, QStringLiteral("D"), KeyboardTap::kFlagShift),
        KeyboardTap::Event::key(36, QStringLiteral("\r"), KeyboardTap::kFlagControl),
        KeyboardTap::Event::key(96, QString(), KeyboardTap::kFlagCommand),
    };
    EXPECT_EQ(events.waitFor(expected.size()), expected);
    keyboardTap.removeHandler("test");
    EXPECT_FALSE(keyboardTap.listening());
    EXPECT_TRUE(threadEnded("tocka.keytap"));
    EXPECT_TRUE(threadEnded(kWatcherThread));
    setLogSinkForTesting({});
    EXPECT_TRUE(logged.empty()) << logged.front();
}

} // namespace
} // namespace tocka
