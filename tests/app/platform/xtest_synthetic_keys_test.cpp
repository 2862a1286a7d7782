// Posting and typing keys through XTEST against a real X server (TOCKA_TEST_XVFB_DISPLAY). The
// test's own window has the keyboard focus and records what arrives; the test plays the user
// holding modifier keys through XTEST on its own connection.

#include "platform/linux/xtest_synthetic_keys.h"

#include <linux/input-event-codes.h>

#include <poll.h>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

#include <QProcess>
#include <QStandardPaths>

#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <gtest/gtest.h>

#include "platform/linux/posted_key_ledger.h"
#include "platform/linux/x11_connection.h"
#include "tests/app/event_loop.h"
#include "tests/app/platform/x_server_test.h"
#include "tests/app/qt_test_printers.h"

namespace tocka {
namespace {

// X key codes (evdev + 8) of the US layout.
constexpr uint8_t kShiftL = 50, kCtrlL = 37, kAltL = 64, kCapsLock = 66;
constexpr uint8_t kMarker = 96; // F12, which the test taps to know that what came before has arrived
// Caps Lock (Lock) and Mod2 are left out, so the state they add to an event does not disturb a
// comparison with the modifiers a test asked for.
constexpr uint16_t kModifierMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// The fixture plays both sides: conn_ posts the user's keys and owns the window that receives
// everything, while keys_ is the object under test. The key state, the keymap and the Caps Lock
// state belong to the server and outlive a test, so whatever a test presses or remaps has to be
// undone before the next one.
class XTestSyntheticKeysTest : public XServerTest {
protected:
    XTestSyntheticKeysTest() : XServerTest(true) {}

    void SetUp() override {
        XServerTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function alone, so it has
        // to be checked here before conn_ is used.
        if (IsSkipped() || HasFatalFailure()) return;
        window_ = xcb_generate_id(conn_);
        // The values must stand in the order of their mask bits: override-redirect first, then the
        // event mask. Override-redirect keeps a window manager from placing or framing the window.
        const uint32_t values[] = {1, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE};
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(conn_, window_);
        sync();
        // This has to come before takeFocus(), whose grab fails while another client holds the
        // keyboard.
        freeKeyboard();
        takeFocus();
        keys_ = std::make_unique<XTestSyntheticKeys>(display_);
        ASSERT_TRUE(keys_->available()) << keys_->available().reason.toStdString();
        // Reads away the key events the setup left behind, so that a test's first events() call
        // returns its own keys.
        events();
        PostedKeyLedger::shared().clear();
    }
    void TearDown() override {
        keys_.reset();
        if (conn_) {
            for (uint8_t key : {kShiftL, kAltL, kCtrlL}) fake(XCB_KEY_RELEASE, key);
            if (layoutChanged_) setLayout({"-layout", "us"});
            xcb_ungrab_keyboard(conn_, XCB_CURRENT_TIME);
            xcb_destroy_window(conn_, window_);
            sync();
        }
        PostedKeyLedger::shared().clear();
        XServerTest::TearDown();
    }

    // Waits until no other client holds the keyboard. A window manager's menu left open (a
    // right click on the desktop opens openbox's) holds it; Escape closes it.
    void freeKeyboard() {
        constexpr uint8_t kEscape = 9;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (true) {
            // The grab is a probe: it succeeds when no other client holds the keyboard, and is
            // given up at once. takeFocus() takes the lasting one.
            XcbPtr<xcb_grab_keyboard_reply_t> grab(xcb_grab_keyboard_reply(
                conn_, xcb_grab_keyboard(conn_, 0, window_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                nullptr));
            if (grab && grab->status == XCB_GRAB_STATUS_SUCCESS) {
                xcb_ungrab_keyboard(conn_, XCB_CURRENT_TIME);
                sync();
                return;
            }
            // The deadline is checked after a failed try, so the keyboard is tried at least once
            // however slow the machine is.
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "another client keeps holding the keyboard";
            fake(XCB_KEY_PRESS, kEscape);
            fake(XCB_KEY_RELEASE, kEscape);
            pollfd fd{xcb_get_file_descriptor(conn_), POLLIN, 0};
            poll(&fd, 1, 50);
        }
    }
    // Gives our window the keyboard focus (again: a window manager may have moved it since).
    // It also holds the keyboard, so that a window manager that gets round to an earlier test's
    // click late on a busy machine (openbox's desktop menu) cannot take the keys typed meanwhile.
    void takeFocus() {
        // Setting the focus has no reply, so the focus is read back to confirm it. The window must
        // already be mapped, because the server refuses the focus to a window that is not
        // viewable.
        xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
        XcbPtr<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
        ASSERT_TRUE(focus && focus->focus == window_) << "the test window cannot take the keyboard focus";
        // A client may grab again what it already holds, so a test can call this in each round of
        // a loop. TearDown gives the keyboard back.
        XcbPtr<xcb_grab_keyboard_reply_t> grab(xcb_grab_keyboard_reply(
            conn_, xcb_grab_keyboard(conn_, 0, window_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr));
        ASSERT_TRUE(grab && grab->status == XCB_GRAB_STATUS_SUCCESS) << "the test window cannot hold the keyboard";
    }
    void fake(uint8_t type, uint8_t key) {
        xcb_test_fake_input(conn_, type, key, XCB_CURRENT_TIME, root_, 0, 0, 0);
        sync();
    }
    // The reply is a bit per key code, 32 bytes in all: key 50 is bit 2 of byte 6. A failed query
    // counts as not down.
    bool down(uint8_t key) {
        XcbPtr<xcb_query_keymap_reply_t> keymap(xcb_query_keymap_reply(conn_, xcb_query_keymap(conn_), nullptr));
        return keymap && (keymap->keys[key / 8] & (1u << (key % 8)));
    }
    // The key events our window received since the last call: the test taps a marker key and
    // reads until it comes back, so everything posted before it has arrived.
    std::vector<xcb_key_press_event_t> events() {
        xcb_test_fake_input(conn_, XCB_KEY_PRESS, kMarker, XCB_CURRENT_TIME, root_, 0, 0, 0);
        xcb_test_fake_input(conn_, XCB_KEY_RELEASE, kMarker, XCB_CURRENT_TIME, root_, 0, 0, 0);
        // Flushing is enough here, with no round trip, because the loop below waits for the marker
        // anyway.
        xcb_flush(conn_);
        std::vector<xcb_key_press_event_t> out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            while (XcbPtr<xcb_generic_event_t> e{xcb_poll_for_event(conn_)}) {
                // The top bit marks events sent by another client with SendEvent; without the mask
                // such an event would not compare equal to its type.
                const uint8_t type = e->response_type & 0x7f;
                if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) continue;
                const auto key = *reinterpret_cast<const xcb_key_press_event_t*>(e.get());
                // Reading ends at the marker's release, not its press. A release left in the queue
                // would end the next call before that call's own keys had arrived.
                if (key.detail != kMarker) out.push_back(key);
                else if (type == XCB_KEY_RELEASE) return out;
            }
            // The socket is polled after xcb's queue has been emptied, since events xcb has
            // already read no longer make the socket readable. The 50 ms limit lets the deadline
            // be checked again.
            pollfd fd{xcb_get_file_descriptor(conn_), POLLIN, 0};
            poll(&fd, 1, 50);
        }
        ADD_FAILURE() << "the marker key never came back";
        return out;
    }
    static std::vector<xcb_key_press_event_t> pressesOf(const std::vector<xcb_key_press_event_t>& all, uint8_t key) {
        std::vector<xcb_key_press_event_t> out;
        for (const auto& e : all)
            if ((e.response_type & 0x7f) == XCB_KEY_PRESS && e.detail == key) out.push_back(e);
        return out;
    }
    // The text the presses type under the server's keymap as it is now.
    QString textOf(const std::vector<xcb_key_press_event_t>& all) {
        // The keymap is fetched anew on each call because borrowed keys change it. xkbReady() must
        // have succeeded on this connection before, and the text must be read while the borrowed
        // keys still have their characters.
        xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        const int32_t device = xkb_x11_get_core_keyboard_device_id(conn_);
        xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context, conn_, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
        QString text;
        for (const auto& e : all) {
            if ((e.response_type & 0x7f) != XCB_KEY_PRESS) continue;
            // A new state for each press means the modifiers recorded in that event alone decide
            // its text, with nothing carried over from the key before.
            xkb_state* state = xkb_state_new(keymap);
            const uint32_t lock = e.state & XCB_MOD_MASK_LOCK;
            // The low eight bits of the state are the modifiers, and bits 13 and 14 the layout
            // group; the mouse button bits between are dropped. A state of 0x2001 gives Shift held
            // and group 1. Lock is passed as locked rather than held, as Caps Lock sets it.
            xkb_state_update_mask(state, e.state & 0xff & ~lock, 0, lock, 0, 0, (e.state >> 13) & 3);
            std::array<char, 64> buffer{};
            xkb_state_key_get_utf8(state, e.detail, buffer.data(), buffer.size());
            text += QString::fromUtf8(buffer.data());
            xkb_state_unref(state);
        }
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
        return text;
    }
    // The first keysym of a key code in the core mapping.
    uint32_t keysymOf(uint8_t key) {
        // Zero means the key code has no symbol; a failed request gives zero as well.
        XcbPtr<xcb_get_keyboard_mapping_reply_t> m(
            xcb_get_keyboard_mapping_reply(conn_, xcb_get_keyboard_mapping(conn_, key, 1), nullptr));
        return m && m->keysyms_per_keycode ? xcb_get_keyboard_mapping_keysyms(m.get())[0] : 0;
    }
    bool setLayout(const QStringList& arguments) {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("setxkbmap"));
        if (program.isEmpty()) return false;
        // Set before the tool runs, so that TearDown restores the US layout even if the change
        // fails halfway.
        layoutChanged_ = true;
        return QProcess::execute(program, QStringList{"-display", display_} + arguments) == 0;
    }
    // The X server has the hold of xkbcommon-x11's setup on the test's connection.
    bool xkbReady() {
        return xkb_x11_setup_xkb_extension(conn_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                           XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr);
    }

    xcb_window_t window_ = XCB_WINDOW_NONE;
    std::unique_ptr<XTestSyntheticKeys> keys_;
    bool layoutChanged_ = false;
};

// The user's Shift and Alt must not leak into the posted key, and must stay up afterwards. Because
// they stay up, each round can press them afresh.
TEST_F(XTestSyntheticKeysTest, APostedKeyCarriesExactlyItsModifiersAndHeldOnesStayLifted) {
    struct Case {
        KeyModifiers modifiers;
        uint16_t state;
    };
    const Case cases[] = {
        {{}, 0},
        {{.ctrl = true}, XCB_MOD_MASK_CONTROL},
        {{.ctrl = true, .shift = true}, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT},
        {{.alt = true}, XCB_MOD_MASK_1},
        {{.super = true}, XCB_MOD_MASK_4},
    };
    for (const Case& c : cases) {
        takeFocus();
        // The user holds Shift and Alt.
        fake(XCB_KEY_PRESS, kShiftL);
        fake(XCB_KEY_PRESS, kAltL);
        // Takes the user's own modifier presses out of the queue, so that the list below starts
        // with what postKey() caused.
        events();
        ASSERT_TRUE(keys_->postKey(KEY_A, c.modifiers, 1));
        const auto all = events();
        const auto presses = pressesOf(all, KEY_A + 8);
        ASSERT_EQ(presses.size(), 1u);
        EXPECT_EQ(presses[0].state & kModifierMask, c.state);
        for (uint8_t key : {kShiftL, kAltL, kCtrlL}) EXPECT_FALSE(down(key)) << "key " << int(key) << " still down";
        // Nothing of tocka's presses a modifier again after the key.
        bool afterKey = false;
        // After the letter's press, releases are fine (the letter's own, or Ctrl's) but a press of
        // another key would mean that a lifted modifier was put back.
        for (const auto& e : all) {
            if (e.detail == KEY_A + 8) {
                afterKey = true;
            } else if (afterKey) {
                EXPECT_EQ(e.response_type & 0x7f, XCB_KEY_RELEASE) << "key " << int(e.detail);
            }
        }
    }
}

TEST_F(XTestSyntheticKeysTest, AKeyIsHeldWhileAKeyOtherThanAModifierIsDown) {
    EXPECT_FALSE(keys_->keyHeld());
    fake(XCB_KEY_PRESS, kCtrlL);
    fake(XCB_KEY_PRESS, kAltL);
    EXPECT_FALSE(keys_->keyHeld()) << "modifiers alone";
    fake(XCB_KEY_PRESS, KEY_V + 8);
    EXPECT_TRUE(keys_->keyHeld()) << "a hot key's letter with its modifiers";
    fake(XCB_KEY_RELEASE, KEY_V + 8);
    EXPECT_FALSE(keys_->keyHeld());
    fake(XCB_KEY_RELEASE, kAltL);
    fake(XCB_KEY_RELEASE, kCtrlL);
}

// postKey() takes evdev codes, while the window and the ledger see X key codes, hence the + 8. A
// count of zero succeeds and posts nothing.
TEST_F(XTestSyntheticKeysTest, CountTapsAreNotedForTheKeyTapOneByOne) {
    takeFocus();
    EXPECT_TRUE(keys_->postKey(KEY_B, {}, 0));
    EXPECT_TRUE(events().empty());
    ASSERT_TRUE(keys_->postKey(KEY_B, {}, 3));
    const auto all = events();
    ASSERT_EQ(all.size(), 6u);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].detail, KEY_B + 8);
        EXPECT_EQ(all[i].response_type & 0x7f, i % 2 == 0 ? XCB_KEY_PRESS : XCB_KEY_RELEASE);
    }
    // Three taps leave three notes, one for each press and none for the releases, so the fourth
    // consume() finds nothing.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(PostedKeyLedger::shared().consume(KEY_B + 8)) << i;
    EXPECT_FALSE(PostedKeyLedger::shared().consume(KEY_B + 8));
    // 300 + 8 is 308, and X key codes end at 255.
    EXPECT_FALSE(keys_->postKey(300, {}, 1)); // beyond X key codes
}

// The answer is empty for "V", which needs Shift, and for "ab", which is more than one character.
TEST_F(XTestSyntheticKeysTest, KeysTypingACharacterFollowTheLayoutAndTheFirstLatinOne) {
    struct Case {
        QStringList layout; // setxkbmap arguments; empty: as the server started (US)
        const char* character;
        QList<int> keys;
    };
    const Case cases[] = {
        {{}, "a", {KEY_A}},
        {{}, "1", {KEY_1}},
        {{}, "V", {}},
        {{}, "ab", {}},
        {{"-layout", "us", "-variant", "dvorak"}, "v", {KEY_DOT}},
        {{"-layout", "ru,us"}, "v", {KEY_V}}, // Russian in use: the US layout answers
        {{"-layout", "ru"}, "v", {}},
    };
    // A layout stays set for the cases after it, so those that rely on the US layout the server
    // started with must come first.
    for (const Case& c : cases) {
        if (!c.layout.isEmpty() && !setLayout(c.layout)) GTEST_SKIP() << "setxkbmap cannot change the layout";
        EXPECT_EQ(keys_->keysTyping(c.character), c.keys) << c.layout.join(' ').toStdString() << " " << c.character;
    }
}

// Neither a held Shift nor Caps Lock may change the case of the typed text. Characters the layout
// lacks go through key codes that are given a symbol for a while and emptied again later.
TEST_F(XTestSyntheticKeysTest, TypesTextByKeyAndLevelAndThroughBorrowedKeysGivenBackLater) {
    ASSERT_TRUE(xkbReady());
    struct Case {
        bool holdShift;
        bool capsLock;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        takeFocus();
        if (c.holdShift) fake(XCB_KEY_PRESS, kShiftL);
        if (c.capsLock) {
            fake(XCB_KEY_PRESS, kCapsLock);
            fake(XCB_KEY_RELEASE, kCapsLock);
        }
        events();
        const QString text = QStringLiteral("Hi, you!\n€é~");
        const TypingResult result = keys_->typeText(text);
        // The count is in QString's UTF-16 units, 12 for this text, with the line break, "€" and
        // "é" as one each.
        EXPECT_EQ(result, (TypingResult{text.size(), {}}));
        // Copied now, because the list is empty once the keys have been given back, and their
        // codes are checked after that.
        const QList<int> borrowed = keys_->borrowedKeys();
        EXPECT_EQ(borrowed.size(), 2); // "€" and "é" are not on the US layout
        // The line break comes back as "\r", which is what the Return key types.
        EXPECT_EQ(textOf(events()), QStringLiteral("Hi, you!\r€é~"));
        EXPECT_FALSE(down(kShiftL));

        // The keys are given back while events are processed, so the test has to run the event
        // loop rather than just sleep.
        ASSERT_TRUE(processEventsUntil([&] { return keys_->borrowedKeys().isEmpty(); }, 10'000));
        for (int key : borrowed) EXPECT_EQ(keysymOf(static_cast<uint8_t>(key)), 0u) << "key " << key;
        // Caps Lock is a toggle that TearDown does not reset, so a second tap turns it off for the
        // tests that follow.
        if (c.capsLock) {
            fake(XCB_KEY_PRESS, kCapsLock);
            fake(XCB_KEY_RELEASE, kCapsLock);
        }
    }
}

TEST_F(XTestSyntheticKeysTest, ABorrowedKeySomeoneElseChangedMeanwhileIsLeftToThem) {
    ASSERT_EQ(keys_->typeText(QStringLiteral("€")).typed, 1);
    const QList<int> borrowed = keys_->borrowedKeys();
    ASSERT_EQ(borrowed.size(), 1);
    const uint8_t key = static_cast<uint8_t>(borrowed.front());
    const std::array<xcb_keysym_t, 2> theirs = {0x61, 0x41}; // a, A
    xcb_change_keyboard_mapping(conn_, 1, key, 2, theirs.data());
    // The server must have the other mapping before the keys are returned, or there would be no
    // foreign change to notice.
    sync();
    keys_->returnBorrowedKeys();
    EXPECT_EQ(keysymOf(key), 0x61u);
    // The returned key kept the foreign symbols, so the test empties the key code itself; the
    // mapping would otherwise stay on the server.
    const std::array<xcb_keysym_t, 2> none = {0, 0};
    xcb_change_keyboard_mapping(conn_, 1, key, 2, none.data());
    sync();
}

} // namespace
} // namespace tocka
