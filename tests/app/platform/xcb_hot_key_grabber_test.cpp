// The real hot-key grabber against a real X server. Runs when TOCKA_TEST_XVFB_DISPLAY names a
// display (for example an "Xvfb :61 -screen 0 1280x800x24 -noreset" started for the purpose);
// the test types through XTEST on a connection of its own, which also plays "another program"
// holding a grab.

#include "platform/linux/xcb_hot_key_grabber.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include "tests/app/platform/x_server_test.h"
#include "tests/app/qt_test_printers.h"

namespace tocka {
namespace {

// X key codes (evdev + 8) of the keys the test types.
constexpr uint8_t kCtrl = 37, kAlt = 64, kT = 28, kY = 29, kCapsLock = 66, kNumLock = 77;
constexpr uint16_t kCtrlAltMask = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
const KeyCombination kCtrlAltT{kT - 8, {.ctrl = true, .alt = true}};
const KeyCombination kCtrlAltY{kY - 8, {.ctrl = true, .alt = true}};

class XcbHotKeyGrabberTest : public XServerTest {
protected:
    XcbHotKeyGrabberTest() : XServerTest(true) {}
    void SetUp() override {
        XServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Make sure the server repeats held keys, so a held combination really sends repeats.
        const uint32_t repeatOn = XCB_AUTO_REPEAT_MODE_ON;
        xcb_change_keyboard_control(conn_, XCB_KB_AUTO_REPEAT_MODE, &repeatOn);
        sync();

        grabber_ = std::make_unique<XcbHotKeyGrabber>(display_);
        ASSERT_TRUE(grabber_->available()) << grabber_->available().reason.toStdString();
        QObject::connect(grabber_.get(), &HotKeyGrabber::activated, [this](quint32 n) { fired_.push_back(n); });
    }
    void TearDown() override {
        grabber_.reset();
        if (conn_)
            for (uint8_t key : {kT, kY, kAlt, kCtrl}) fake(XCB_KEY_RELEASE, key);
        XServerTest::TearDown();
    }

    // Posts one XTEST key event and waits until the server has processed it.
    void fake(uint8_t type, uint8_t key) {
        xcb_test_fake_input(conn_, type, key, XCB_CURRENT_TIME, root_, 0, 0, 0);
        sync();
    }
    void tap(uint8_t key) {
        fake(XCB_KEY_PRESS, key);
        fake(XCB_KEY_RELEASE, key);
    }
    // Ctrl+Alt+`key`, holding `key` for `holdMs` while the event loop runs.
    void typeCtrlAlt(uint8_t key, int holdMs = 0) {
        fake(XCB_KEY_PRESS, kCtrl);
        fake(XCB_KEY_PRESS, kAlt);
        fake(XCB_KEY_PRESS, key);
        spin(holdMs);
        fake(XCB_KEY_RELEASE, key);
        fake(XCB_KEY_RELEASE, kAlt);
        fake(XCB_KEY_RELEASE, kCtrl);
    }
    // Runs the event loop for `ms`.
    void spin(int ms) {
        QElapsedTimer timer;
        timer.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (timer.elapsed() < ms);
    }
    // Runs the event loop until `count` activations arrived (at most 2 s), then a little longer
    // so that extra ones would show.
    std::vector<quint32> activations(size_t count) {
        QElapsedTimer timer;
        timer.start();
        while (fired_.size() < count && timer.elapsed() < 2000) spin(5);
        spin(150);
        return std::exchange(fired_, {});
    }
    // Whether a second client can grab `key` with `mask` right now (it lets go at once).
    bool othersCanGrab(uint8_t key, uint16_t mask) {
        xcb_generic_error_t* error = xcb_request_check(
            conn_, xcb_grab_key_checked(conn_, 0, root_, mask, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        xcb_ungrab_key(conn_, key, root_, mask);
        sync();
        return error == nullptr;
    }

    std::unique_ptr<XcbHotKeyGrabber> grabber_;
    std::vector<quint32> fired_;
};

TEST_F(XcbHotKeyGrabberTest, PressFiresOnceAlsoWhenHeld) {
    ASSERT_TRUE(grabber_->registerHotKey(7, kCtrlAltT).ok);
    typeCtrlAlt(kT);
    EXPECT_EQ(activations(1), std::vector<quint32>{7});
    // Held far beyond the repeat delay: the server repeats the key, the grabber reports once.
    typeCtrlAlt(kT, 1500);
    EXPECT_EQ(activations(1), std::vector<quint32>{7});
    // T alone, or with other modifiers, is not the combination.
    tap(kT);
    fake(XCB_KEY_PRESS, kCtrl);
    tap(kT);
    fake(XCB_KEY_RELEASE, kCtrl);
    EXPECT_EQ(activations(0), std::vector<quint32>{});
}

TEST_F(XcbHotKeyGrabberTest, FiresWhateverLockKeysAreOn) {
    ASSERT_TRUE(grabber_->registerHotKey(3, kCtrlAltT).ok);
    for (uint8_t lock : {kNumLock, kCapsLock}) {
        SCOPED_TRACE(lock == kNumLock ? "Num Lock" : "Caps Lock");
        tap(lock); // on
        typeCtrlAlt(kT);
        const auto fired = activations(1);
        tap(lock); // off again
        EXPECT_EQ(fired, std::vector<quint32>{3});
    }
    // Both at once.
    tap(kNumLock);
    tap(kCapsLock);
    typeCtrlAlt(kT);
    const auto fired = activations(1);
    tap(kNumLock);
    tap(kCapsLock);
    EXPECT_EQ(fired, std::vector<quint32>{3});
}

TEST_F(XcbHotKeyGrabberTest, CombinationHeldByAnotherProgramIsRefused) {
    xcb_generic_error_t* error = xcb_request_check(
        conn_, xcb_grab_key_checked(conn_, 0, root_, kCtrlAltMask, kY, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    ASSERT_EQ(error, nullptr);

    EXPECT_EQ(grabber_->registerHotKey(1, kCtrlAltY),
              HotKeyResult::refused(QStringLiteral("Ctrl+Alt+Y is already used by another program.")));
    xcb_ungrab_key(conn_, kY, root_, kCtrlAltMask);
    sync();
    // The lock variants it did get were let go again.
    EXPECT_TRUE(othersCanGrab(kY, kCtrlAltMask | XCB_MOD_MASK_2));
    EXPECT_TRUE(othersCanGrab(kY, kCtrlAltMask | XCB_MOD_MASK_LOCK));

    // The grabber goes on working.
    ASSERT_TRUE(grabber_->registerHotKey(2, kCtrlAltT).ok);
    typeCtrlAlt(kT);
    EXPECT_EQ(activations(1), std::vector<quint32>{2});
}

TEST_F(XcbHotKeyGrabberTest, UnregisterLetsGoOfTheKey) {
    ASSERT_TRUE(grabber_->registerHotKey(4, kCtrlAltT).ok);
    EXPECT_FALSE(othersCanGrab(kT, kCtrlAltMask));
    EXPECT_FALSE(othersCanGrab(kT, kCtrlAltMask | XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK));

    grabber_->unregisterHotKey(4);
    EXPECT_TRUE(othersCanGrab(kT, kCtrlAltMask));
    EXPECT_TRUE(othersCanGrab(kT, kCtrlAltMask | XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK));
    typeCtrlAlt(kT);
    EXPECT_EQ(activations(0), std::vector<quint32>{});

    // Registering a number again replaces its combination.
    ASSERT_TRUE(grabber_->registerHotKey(4, kCtrlAltY).ok);
    ASSERT_TRUE(grabber_->registerHotKey(4, kCtrlAltT).ok);
    EXPECT_TRUE(othersCanGrab(kY, kCtrlAltMask));
    typeCtrlAlt(kT);
    EXPECT_EQ(activations(1), std::vector<quint32>{4});
}

} // namespace
} // namespace tocka
