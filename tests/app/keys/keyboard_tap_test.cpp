/*
 * Drives a KeyboardTap over a FakeKeyEvents port and checks what its named handlers receive and
 * when the port starts and stops. Input is built with press() and clickPress() and goes in through
 * push() or pushOnOwnThread(); Received collects what comes out, under a lock because the handler
 * may run on another thread than the checks. Where the tap acts later, from a retry or from the
 * main thread, the test has to run the event loop with processEventsUntil() before it looks.
 */
#include "app/keys/keyboard_tap.h"

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/foundation/log.h"
#include "platform/fake/fake_key_events.h"
#include "tests/app/event_loop.h"

namespace tocka {

// GoogleTest finds this through argument-dependent lookup, so it has to stay in namespace tocka
// itself; inside the unnamed namespace below it would not be found. The stream is put back to
// decimal because the rest of the failure message is written to it too.
void PrintTo(const KeyboardTap::Event& e, std::ostream* os) {
    if (e.kind == KeyboardTap::Event::Kind::click) {
        *os << "click";
        return;
    }
    *os << "key " << e.code << " \"" << e.characters.toStdString() << "\" flags 0x" << std::hex << e.flags << std::dec
        << (e.isRepeat ? " repeat" : "");
}

namespace {

using Event = KeyboardTap::Event;

KeyEvent press(int evdevCode, const char* text, KeyModifiers modifiers = {}, bool isRepeat = false) {
    KeyEvent e;
    e.evdevCode = evdevCode;
    e.characters = QString::fromUtf8(text);
    e.modifiers = modifiers;
    e.isRepeat = isRepeat;
    return e;
}

KeyEvent clickPress() {
    KeyEvent e;
    e.kind = KeyEvent::Kind::click;
    e.modifiers.shift = true; // a click carries no modifiers on to the handlers
    return e;
}

// Events one handler received, from whichever thread.
class Received {
public:
    // The returned handler points back at this object, so a Received must outlive the last event
    // pushed to a tap it is registered with.
    KeyboardTap::Handler handler() {
        return [this](const Event& e) {
            std::lock_guard guard(lock_);
            events_.push_back(e);
        };
    }
    // Hands out a copy made under the lock, so a caller can compare it at leisure while further
    // events arrive.
    std::vector<Event> events() const {
        std::lock_guard guard(lock_);
        return events_;
    }

private:
    mutable std::mutex lock_;
    std::vector<Event> events_;
};

class KeyboardTapTest : public testing::Test {
protected:
    // The order matters: the tap is built on the port and, as the later member, is destroyed
    // first, while the port it stops still exists.
    FakeKeyEvents port;
    KeyboardTap tap{port, 20};
};

TEST_F(KeyboardTapTest, ThePortRunsOnlyWhileAHandlerIsRegistered) {
    EXPECT_FALSE(port.running());
    tap.addHandler("keyboard-sounds", [](const Event&) {});
    EXPECT_TRUE(tap.listening());
    tap.addHandler("text-expander", [](const Event&) {});
    tap.addHandler("keyboard-sounds", [](const Event&) {}); // replaces its own handler
    tap.start();
    // Three registrations and an explicit start() add up to one start of the port: only the first
    // handler had anything to start.
    EXPECT_EQ(port.startCount(), 1); // no second tap while listening

    tap.removeHandler("keyboard-sounds");
    tap.removeHandler("unknown"); // nothing to remove
    EXPECT_TRUE(tap.listening());
    EXPECT_TRUE(tap.hasHandlers());

    tap.removeHandler("text-expander");
    EXPECT_FALSE(tap.hasHandlers());
    EXPECT_FALSE(port.running());
    EXPECT_EQ(port.stopCount(), 1);

    tap.addHandler("keyboard-sounds", [](const Event&) {});
    // The count goes on from before the stop, so 2 means exactly one new start for the handler
    // that came after the set was empty.
    EXPECT_EQ(port.startCount(), 2);
}

TEST_F(KeyboardTapTest, EveryHandlerGetsEachPressAsAMacKeyOrAClick) {
    Received sounds;
    Received expander;
    tap.addHandler("keyboard-sounds", sounds.handler());
    tap.addHandler("text-expander", expander.handler());
    struct Case {
        KeyEvent press;
        Event expected;
    };
    // Codes go in as Linux evdev numbers and come out as Mac ones: 30 becomes 0, 28 becomes 36.
    // Alt and super arrive as the Option and Command flags, or-ed together. A code without a Mac
    // counterpart, such as 240 or -5, becomes -1, yet the event is still delivered with its
    // characters.
    const std::vector<Case> cases{
        {press(30, "a"), Event::key(0, QStringLiteral("a"), 0)},
        {press(30, "A", {.shift = true}), Event::key(0, QStringLiteral("A"), KeyboardTap::kFlagShift)},
        {press(28, "\r", {.ctrl = true}), Event::key(36, QStringLiteral("\r"), KeyboardTap::kFlagControl)},
        {press(14, "\b", {.alt = true, .super = true}),
         Event::key(51, QStringLiteral("\b"), KeyboardTap::kFlagOption | KeyboardTap::kFlagCommand)},
        {press(105, ""), Event::key(123, QString(), 0)},          // Left: no text
        {press(57, " ", {}, true), Event::key(49, QStringLiteral(" "), 0, true)}, // a repeat stays one
        {press(240, "x"), Event::key(-1, QStringLiteral("x"), 0)}, // a key the table lacks
        {press(-5, ""), Event::key(-1, QString(), 0)},
        {clickPress(), Event::click()},
    };
    std::vector<KeyEvent> presses;
    std::vector<Event> expected;
    for (const Case& c : cases) {
        presses.push_back(c.press);
        expected.push_back(c.expected);
    }
    // The checks follow without any wait, so they rely on this call returning only after the whole
    // batch was delivered.
    port.pushOnOwnThread(presses);
    EXPECT_EQ(sounds.events(), expected);
    EXPECT_EQ(expander.events(), expected);
}

TEST_F(KeyboardTapTest, ARegisteredNameKeepsOnlyItsLatestHandler) {
    Received first;
    Received second;
    tap.addHandler("text-expander", first.handler());
    tap.addHandler("text-expander", second.handler());
    port.push(press(30, "a"));
    EXPECT_TRUE(first.events().empty());
    EXPECT_EQ(second.events().size(), 1u);
}

TEST_F(KeyboardTapTest, NothingIsReportedWhileSecureInputIsOn) {
    Received received;
    tap.addHandler("keyboard-sounds", received.handler());
    port.setSecureInputActive(true);
    port.pushOnOwnThread({press(30, "s"), clickPress(), press(28, "\r")});
    EXPECT_TRUE(received.events().empty());
    port.setSecureInputActive(false);
    // A click the port marks as made while another client held the keyboard is not reported
    // either: neither keys nor clicks of a secret's typing.
    KeyEvent heldClick = clickPress();
    // The mark on the event counts by itself: the port's own secure input state is already off
    // again here.
    heldClick.secureInput = true;
    // Four events go in and two come out: the marked clicks at both ends are dropped, the key and
    // the plain click between them pass in order.
    port.pushOnOwnThread({heldClick, press(30, "a"), clickPress(), heldClick});
    EXPECT_EQ(received.events(), (std::vector<Event>{Event::key(0, QStringLiteral("a"), 0), Event::click()}));
}

TEST_F(KeyboardTapTest, HandlersChangingTheSetDuringAnEventTakeEffectFromTheNext) {
    Received b;
    Received c;
    int aCalls = 0;
    // The handler calls back into the tap that is calling it, which would hang if the tap held a
    // non-recursive lock across handler calls.
    tap.addHandler("a", [&](const Event&) {
        ++aCalls;
        tap.removeHandler("a");
        tap.addHandler("c", c.handler());
    });
    tap.addHandler("b", b.handler());
    port.pushOnOwnThread({press(30, "a")});
    EXPECT_EQ(aCalls, 1);
    EXPECT_EQ(b.events().size(), 1u); // called for the event that changed the set
    EXPECT_TRUE(c.events().empty());  // added during it: from the next one
    // The set is now b and c: b reaches 2 calls, c gets its first, and a stays at 1.
    port.pushOnOwnThread({press(48, "b")});
    EXPECT_EQ(aCalls, 1);
    EXPECT_EQ(b.events().size(), 2u);
    EXPECT_EQ(c.events().size(), 1u);
}

TEST_F(KeyboardTapTest, TheLastHandlerRemovingItselfOnTheTapThreadStopsThePortFromTheMainThread) {
    tap.addHandler("once", [&](const Event&) { tap.removeHandler("once"); });
    port.pushOnOwnThread({press(30, "a")});
    // The stop arrives through the main thread's event loop, so running() may still be true right
    // after the push.
    EXPECT_TRUE(processEventsUntil([&] { return !port.running(); }));
    EXPECT_EQ(port.stopCount(), 1);
}

TEST_F(KeyboardTapTest, WhileThePortCannotStartItRetriesUntilItCan) {
    port.setRefuseStart(true);
    Received received;
    tap.addHandler("keyboard-sounds", received.handler());
    EXPECT_FALSE(tap.listening());
    EXPECT_TRUE(tap.retrying());
    tap.start(); // a second start keeps the one retry timer
    EXPECT_TRUE(tap.retrying());

    port.setRefuseStart(false);
    ASSERT_TRUE(processEventsUntil([&] { return tap.listening(); }));
    EXPECT_FALSE(tap.retrying());
    // Attempts the port refused are not counted, so this is 1 however many retries it took.
    EXPECT_EQ(port.startCount(), 1);
    port.push(press(30, "a"));
    EXPECT_EQ(received.events().size(), 1u); // the handler registered while waiting is the one called
}

TEST_F(KeyboardTapTest, RemovingTheLastHandlerWhileWaitingEndsTheRetries) {
    port.setRefuseStart(true);
    tap.addHandler("keyboard-sounds", [](const Event&) {});
    ASSERT_TRUE(tap.retrying());
    tap.removeHandler("keyboard-sounds");
    EXPECT_FALSE(tap.retrying());
    port.setRefuseStart(false);
    // Another handler of a later tool starts its own attempt.
    tap.addHandler("text-expander", [](const Event&) {});
    // No event loop ran since the removal, so this start is the new registration's own attempt and
    // not a leftover retry firing.
    EXPECT_TRUE(tap.listening());
}

TEST_F(KeyboardTapTest, NothingOfAKeyIsKeptOrLoggedPastTheHandlerCall) {
    std::vector<std::string> logged;
    setLogSinkForTesting([&](std::string_view line) { logged.emplace_back(line); });
    QString kept;
    tap.addHandler("keyboard-sounds", [&](const Event& e) { kept = e.characters; });
    {
        // The braces end the life of the secret and of the copy in the pushed list. QString copies
        // share one buffer, and isDetached() holds only when a single reference is left, so a copy
        // surviving in the tap or the port would fail the check below.
        KeyEvent secret = press(31, "");
        secret.characters = QString::fromUtf8("s3cr\xc3\xa9t"); // its own text buffer
        port.pushOnOwnThread({secret});
    }
    // The sink refers to the local list of lines, so it must be taken out before the test returns.
    setLogSinkForTesting({});
    EXPECT_EQ(kept, QString::fromUtf8("s3cr\xc3\xa9t"));
    // The handler's copy is the only one left: neither the tap nor the port holds the text.
    EXPECT_TRUE(kept.isDetached());
    EXPECT_TRUE(logged.empty());

    tap.removeHandler("keyboard-sounds");
    EXPECT_FALSE(port.running()); // no handler: no port, no thread, no connection
}

TEST(KeyboardTap, DestroyingTheTapStopsThePort) {
    FakeKeyEvents port;
    {
        // Built without the fixture so that the tap can end before the port, which is still there
        // to be asked.
        KeyboardTap tap(port, 20);
        tap.addHandler("keyboard-sounds", [](const Event&) {});
        ASSERT_TRUE(port.running());
    }
    EXPECT_FALSE(port.running());
}

} // namespace
} // namespace tocka
