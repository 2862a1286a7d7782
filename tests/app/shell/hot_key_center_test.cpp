/*
 * Drives HotKeyCenter against a fake grabber and checks how stored key specs become desktop grabs
 * and how presses become actions. A registration is turned into a key combination, compared with
 * what is already held, and passed to the grabber under a number that belongs to its id. A press
 * comes back from the grabber by number and queues the action, which runs only when the main event
 * loop turns. That is why the tests call runMainQueue between a press and a look at `ran`. The
 * fake's call counters show when the desktop was not asked at all.
 */
#include "app/shell/hot_key_center.h"

#include <memory>
#include <vector>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "platform/fake/fake_hot_key_grabber.h"
#include "tests/app/qt_test_printers.h"

namespace tocka {
namespace {

// Mac key codes and Carbon bits of the stored format.
constexpr std::uint32_t kKeyT = 17, kKeyK = 40, kSpace = 49, kF5 = 96;
constexpr std::uint32_t kCommand = 256, kShift = 512, kOption = 2048, kControl = 4096;

// The display text is only for messages. It plays no part in the combination, so most tests leave
// it empty.
HotKeySpec spec(std::uint32_t keyCode, std::uint32_t modifiers, std::string display = {}) {
    return HotKeySpec{keyCode, modifiers, std::move(display)};
}

// Evdev codes of the same keys.
const KeyCombination kCtrlAltT{20, {.ctrl = true, .alt = true}};
const KeyCombination kCtrlAltSpace{57, {.ctrl = true, .alt = true}};
const KeyCombination kShiftSuperK{37, {.shift = true, .super = true}};

// Turns the event loop a fixed number of times instead of waiting for a condition, so the tests
// can also use it to show that nothing ran.
void runMainQueue() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

class HotKeyCenterTest : public testing::Test {
protected:
    FakeHotKeyGrabber grabber;
    // Built from `grabber`, so it must be declared after it. Members are destroyed in reverse
    // order, which means the centre goes while the grabber still exists.
    HotKeyCenter center{grabber};
    std::vector<std::string> ran;

    // Returns an action that records its label in `ran`, so a test can tell which of several
    // registrations ran and in what order.
    HotKeyCenter::Action note(std::string what) {
        return [this, what] { ran.push_back(what); };
    }
};

// Covers the translation on its own, without registering anything. Command becomes super and
// option becomes alt. The extra modifier bit 0x10000 is ignored, while an unknown key code gives
// no combination. 0x10011 is 65536 + 17, so cutting it down to 16 bits would wrongly yield the T
// key.
TEST_F(HotKeyCenterTest, StoredSpecsMapToTheKeyInTheSamePlace) {
    struct Case {
        HotKeySpec spec;
        std::optional<KeyCombination> expected;
    } cases[] = {
        {spec(kKeyT, kControl | kOption), kCtrlAltT},
        {spec(kSpace, kControl | kOption), kCtrlAltSpace},
        {spec(kKeyK, kCommand | kShift), kShiftSuperK},
        {spec(kF5, kControl | kShift | 0x10000), KeyCombination{63, {.ctrl = true, .shift = true}}},
        {spec(0xFFFF, kControl), std::nullopt},
        {spec(0x10011, kControl), std::nullopt}, // beyond 16 bits, not key 17
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec.keyCode);
        EXPECT_EQ(HotKeyCenter::combinationFor(c.spec), c.expected);
    }
}

// A number is bound to an id at its first grab and is not given to another id afterwards. Here "a"
// gets 1 and "b" gets 2. After "a" is removed, "c" gets 3 although 1 is idle, and "a" finds its 1
// again when it returns.
TEST_F(HotKeyCenterTest, NumbersFollowTheFirstRegistrationAndStayReserved) {
    center.registerHotKey("a", spec(kKeyT, kControl | kOption), note("a"));
    center.registerHotKey("b", spec(kSpace, kControl | kOption), note("b"));
    center.registerHotKey("a", spec(kKeyK, kCommand | kShift), note("a"));
    // "a" has moved to another combination but is still number 1: the number follows the id, not
    // the keys.
    EXPECT_EQ(grabber.registered(), (std::map<quint32, KeyCombination>{{1, kShiftSuperK}, {2, kCtrlAltSpace}}));

    center.registerHotKey("a", std::nullopt, note("a"));
    center.registerHotKey("c", spec(kKeyT, kControl | kOption), note("c"));
    EXPECT_EQ(grabber.registered(), (std::map<quint32, KeyCombination>{{2, kCtrlAltSpace}, {3, kCtrlAltT}}));
    EXPECT_EQ(center.registrations().count("a"), 0u);

    center.registerHotKey("a", spec(kKeyK, kCommand | kShift), note("a"));
    EXPECT_EQ(grabber.registered().at(1), kShiftSuperK);
}

TEST_F(HotKeyCenterTest, RemovingAnIdWithoutCombinationTouchesNothing) {
    EXPECT_TRUE(center.registerHotKey("a", std::nullopt, note("a")).ok);
    EXPECT_EQ(grabber.registerCalls(), 0);
    EXPECT_EQ(grabber.unregisterCalls(), 0);
    // Nor does it take a number: the first id with a combination still gets 1.
    center.registerHotKey("b", spec(kKeyT, kControl | kOption), note("b"));
    EXPECT_EQ(grabber.registered().count(1), 1u);
}

TEST_F(HotKeyCenterTest, PressRunsTheNewestActionOnceAndLater) {
    center.registerHotKey("a", spec(kKeyT, kControl | kOption), note("first"));
    // Owners re-register on every settings change: the grab stays, only the action is new.
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(center.registerHotKey("a", spec(kKeyT, kControl | kOption, "Ctrl+Alt+T"), note("second")).ok);
    // 51 registrations led to one grab. The later ones differ in display text and action only, and
    // neither is a reason to release the keys and ask for them again.
    EXPECT_EQ(grabber.registerCalls(), 1);
    EXPECT_EQ(grabber.unregisterCalls(), 0);

    ASSERT_EQ(grabber.press(kCtrlAltT), 1u);
    EXPECT_TRUE(ran.empty()) << "the action must not run inside the grabber's delivery";
    runMainQueue();
    // The action is the one from the latest registration, even though the grab dates from the
    // first.
    EXPECT_EQ(ran, std::vector<std::string>{"second"});

    // A combination nobody holds runs nothing.
    grabber.press(kCtrlAltSpace);
    runMainQueue();
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(HotKeyCenterTest, AChangedCombinationIsGrabbedAfresh) {
    center.registerHotKey("a", spec(kKeyT, kControl | kOption), note("a"));
    center.registerHotKey("a", spec(kKeyT, kControl | kOption | kShift), note("a"));
    // Adding shift makes it another combination, so the old grab is released once and a second one
    // is made, again under number 1.
    EXPECT_EQ(grabber.registerCalls(), 2);
    EXPECT_EQ(grabber.unregisterCalls(), 1);
    EXPECT_EQ(grabber.registered(),
              (std::map<quint32, KeyCombination>{{1, {20, {.ctrl = true, .alt = true, .shift = true}}}}));
}

TEST_F(HotKeyCenterTest, ACombinationAnotherIdHoldsIsRefusedWithoutAskingTheDesktop) {
    center.registerHotKey("a", spec(kKeyK, kControl | kOption), note("a"));
    center.registerHotKey("b", spec(kSpace, kControl | kOption), note("b"));
    // Counts taken before the conflict, so that the checks below see only what the refused
    // registration did.
    const int registers = grabber.registerCalls(), unregisters = grabber.unregisterCalls();

    // "b" moves onto the combination "a" holds: refused, and "b" lets go of its own.
    const HotKeyResult result = center.registerHotKey("b", spec(kKeyK, kControl | kOption, "⌃⌥K"), note("b"));
    // The reason names the keys as Ctrl+Alt+K although the spec's display text is "⌃⌥K", so it is
    // worded from the combination and not from the stored text.
    EXPECT_EQ(result, HotKeyResult::refused(QStringLiteral("Ctrl+Alt+K is already used by another tocka hot key.")));
    EXPECT_EQ(center.lastResult("b"), result);
    EXPECT_EQ(grabber.registerCalls(), registers);
    // The one release is "b" giving up Ctrl+Alt+Space. A refused change does not fall back to the
    // old keys.
    EXPECT_EQ(grabber.unregisterCalls(), unregisters + 1);
    EXPECT_EQ(grabber.registered(), (std::map<quint32, KeyCombination>{{1, {37, {.ctrl = true, .alt = true}}}}));
    EXPECT_EQ(center.registrations().count("b"), 0u);

    grabber.press({37, {.ctrl = true, .alt = true}});
    runMainQueue();
    EXPECT_EQ(ran, std::vector<std::string>{"a"});

    // Once "a" lets go, "b" may have it.
    center.registerHotKey("a", std::nullopt, {});
    EXPECT_TRUE(center.registerHotKey("b", spec(kKeyK, kControl | kOption), note("b")).ok);
    EXPECT_EQ(grabber.registered(), (std::map<quint32, KeyCombination>{{2, {37, {.ctrl = true, .alt = true}}}}));
}

TEST_F(HotKeyCenterTest, EachIdKeepsItsLastOutcomeAndSaysWhenItChanges) {
    std::vector<QString> changed;
    QObject::connect(&center, &HotKeyCenter::resultChanged, [&](const QString& id) { changed.push_back(id); });
    // An id that was never registered has no outcome, which is different from a refused one.
    EXPECT_EQ(center.lastResult("a"), std::nullopt);

    center.registerHotKey("a", spec(kSpace, kControl | kOption), note("a"));
    EXPECT_EQ(center.lastResult("a"), HotKeyResult::accepted());
    EXPECT_EQ(changed, std::vector<QString>{"a"});
    center.registerHotKey("a", spec(kSpace, kControl | kOption), note("a"));
    EXPECT_EQ(changed.size(), 1u) << "the same outcome again is no change";

    // The desktop's refusal is kept with its reason; asking again with the same answer is no change.
    const QString taken = QStringLiteral("Ctrl+Alt+T is already used by another program.");
    grabber.markTaken(kCtrlAltT, taken);
    center.registerHotKey("a", spec(kKeyT, kControl | kOption), note("a"));
    EXPECT_EQ(center.lastResult("a"), HotKeyResult::refused(taken));
    center.registerHotKey("a", spec(kKeyT, kControl | kOption), note("a"));
    // Three outcomes gave two signals in this order: accepted, then refused. The second refusal
    // carries the same reason and is silent.
    EXPECT_EQ(changed, (std::vector<QString>{"a", "a"}));

    // Other ids are apart; removing a key leaves no outcome to show.
    center.registerHotKey("b", spec(kKeyK, kCommand | kShift), note("b"));
    EXPECT_EQ(center.lastResult("a"), HotKeyResult::refused(taken));
    center.registerHotKey("a", std::nullopt, {});
    EXPECT_EQ(center.lastResult("a"), std::nullopt);
    EXPECT_EQ(center.lastResult("b"), HotKeyResult::accepted());
    // Removing "a" counts as a change as well, because its refusal disappears. That adds the last
    // entry, after the one for "b".
    EXPECT_EQ(changed, (std::vector<QString>{"a", "a", "b", "a"}));
}

// A press that was already delivered belongs to the registration of that moment, so removing the
// key before the queue runs does not cancel it.
TEST_F(HotKeyCenterTest, PressScheduledBeforeRemovalStillRunsOnce) {
    center.registerHotKey("a", spec(kKeyT, kControl | kOption), note("a"));
    grabber.press(kCtrlAltT);
    center.registerHotKey("a", std::nullopt, {});
    EXPECT_TRUE(grabber.registered().empty());
    runMainQueue();
    EXPECT_EQ(ran, std::vector<std::string>{"a"});

    // A report for a number that lost its registration is swallowed.
    emit grabber.activated(1);
    runMainQueue();
    EXPECT_EQ(ran.size(), 1u);
}

// The action replaces its own registration while it is running. The centre has to cope with the
// stored action changing during the call, and the next press must reach the new one.
TEST_F(HotKeyCenterTest, ActionsMayChangeTheirOwnRegistration) {
    center.registerHotKey("a", spec(kKeyT, kControl | kOption), [this] {
        ran.push_back("a");
        center.registerHotKey("a", spec(kSpace, kControl | kOption), note("moved"));
    });
    grabber.press(kCtrlAltT);
    runMainQueue();
    grabber.press(kCtrlAltSpace);
    runMainQueue();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "moved"}));
}

TEST_F(HotKeyCenterTest, RefusalLeavesTheIdWithoutCombinationAndSaysWhy) {
    center.registerHotKey("a", spec(kSpace, kControl | kOption), note("a"));
    grabber.markTaken(kCtrlAltT, QStringLiteral("Ctrl+Alt+T is already used by another program."));

    const HotKeyResult result = center.registerHotKey("a", spec(kKeyT, kControl | kOption, "Ctrl+Alt+T"), note("a"));
    EXPECT_EQ(result, HotKeyResult::refused(QStringLiteral("Ctrl+Alt+T is already used by another program.")));
    // Ctrl+Alt+Space was held until the refusal. It is released even though the new combination
    // could not be had, so pressing it below runs nothing.
    EXPECT_TRUE(grabber.registered().empty()) << "the previous combination is gone";
    EXPECT_EQ(center.registrations().count("a"), 0u);
    grabber.press(kCtrlAltSpace);
    runMainQueue();
    EXPECT_TRUE(ran.empty());

    // The number stays reserved for "a".
    center.registerHotKey("b", spec(kKeyK, kCommand | kShift), note("b"));
    EXPECT_EQ(grabber.registered().count(2), 1u);

    // A key with no counterpart here is refused without asking the desktop.
    const int calls = grabber.registerCalls();
    const HotKeyResult unknown = center.registerHotKey("c", spec(0xFFFF, kControl, "Ctrl+?"), note("c"));
    EXPECT_FALSE(unknown.ok);
    // With no combination to name, the reason starts with the spec's own display text.
    EXPECT_TRUE(unknown.reason.startsWith(QStringLiteral("Ctrl+?"))) << unknown.reason.toStdString();
    EXPECT_EQ(grabber.registerCalls(), calls);
}

// masterAction looks up onFire when it runs and does not copy it at registration. onFire may
// therefore be set or replaced later without registering again: the first handler brings the count
// to 1, the second adds 10 to make 11.
TEST_F(HotKeyCenterTest, MasterKeyCallsOnFireAsItIsWhenPressed) {
    center.registerHotKey("tocka.toggle", spec(kKeyT, kControl | kOption), center.masterAction());
    grabber.press(kCtrlAltT); // no onFire yet: nothing
    runMainQueue();

    int toggles = 0;
    center.onFire = [&toggles] { ++toggles; }; // set after registering
    grabber.press(kCtrlAltT);
    runMainQueue();
    EXPECT_EQ(toggles, 1);

    center.onFire = [&toggles] { toggles += 10; };
    grabber.press(kCtrlAltT);
    runMainQueue();
    EXPECT_EQ(toggles, 11);

    // The action holds the centre weakly.
    auto other = std::make_unique<HotKeyCenter>(grabber);
    other->onFire = [&toggles] { toggles += 100; };
    HotKeyCenter::Action orphan = other->masterAction();
    other.reset();
    // Called directly, with its centre already destroyed. Had it still reached onFire, the count
    // would have risen by 100.
    orphan();
    EXPECT_EQ(toggles, 11);
}

} // namespace
} // namespace tocka
