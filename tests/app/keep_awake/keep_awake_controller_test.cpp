/*
 * Drives the keep-awake controller over a fake power service, app watcher and hot key grabber,
 * with a clock that tests move by hand. A test usually calls make() to store settings and start
 * the controller, then causes an event and looks at the controller's status beside the holds the
 * fake power service lists. Sessions, watched apps and the power source are separate reasons to
 * stay awake, and the tests check which one wins and what remains when it ends. Settings changes
 * and hot key presses are followed by settle(), which runs the event loop before the result is
 * read.
 */
#include "app/tools/keep_awake/keep_awake_controller.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/shell/hot_key_center.h"
#include "app/tools/keep_awake/keep_awake_tool.h"
#include "core/foundation/defaults_store.h"
#include "platform/fake/fake_front_app_watcher.h"
#include "platform/fake/fake_hot_key_grabber.h"
#include "platform/fake/fake_power.h"
#include "tests/app/event_loop.h"

namespace tocka {
namespace {

class KeepAwakeControllerTest : public ::testing::Test {
protected:
    // The store's path comes from the temporary folder, so dir has to be declared before defaults:
    // members are initialized in declaration order.
    KeepAwakeControllerTest() : defaults(std::make_shared<DefaultsStore>(dir.filePath("defaults.json").toStdString())) {}

    // Writes to the store only when the settings differ from the defaults. A test that has put its
    // own raw bytes under the key can therefore call make() without arguments and have the
    // controller start from those bytes.
    KeepAwakeController& make(const KeepAwakeSettings& stored = {}) {
        if (!(stored == KeepAwakeSettings{})) defaults->setData("tool.keep-awake", *encodeToolSettings(stored));
        // The callbacks capture the fixture, so a test can change battery after the controller is
        // built and the next query sees it. The name lookup knows xterm alone and returns an empty
        // string for other ids.
        controller = std::make_unique<KeepAwakeController>(
            KeepAwakeController::Services{
                [this]() -> Power& { return power; },
                [this]() -> HotKeyCenter& { return hotKeys; },
                [this]() -> FrontAppWatcher* { return &apps; },
                [](const QString& id) { return id == QLatin1String("xterm") ? QStringLiteral("XTerm") : QString(); },
                [this]() { return battery; },
                [this](KeepAwakeController&, bool on) { powerWatched = on; },
                &clock,
                42,
            },
            defaults);
        controller->start();
        settle();
        return *controller;
    }

    // The condition is never true, so the loop runs for the whole 30 ms instead of stopping early.
    void settle() { processEventsUntil([] { return false; }, 30); }

    // The title of the status-menu item and its submenu's titles.
    std::pair<QString, QStringList> menu() {
        // A temporary tool over the same controller builds the menu anew on each call, so the
        // texts reflect the state at that moment. The title and the submenu texts are copied out
        // before qDeleteAll frees the actions.
        KeepAwakeTool tool(ToolIdentity{"keep-awake", "Keep Awake", "cup.and.saucer", "", ToolCategory::system},
                           controller.get());
        const QList<QAction*> items = tool.menuItems();
        EXPECT_EQ(items.size(), 1);
        QStringList titles;
        // The tick is appended to the text, so one string comparison checks both the wording and
        // the checked state.
        for (QAction* a : items.first()->menu()->actions())
            if (!a->isSeparator()) titles << a->text() + (a->isChecked() ? QStringLiteral(" ✓") : QString());
        const QString title = items.first()->text();
        qDeleteAll(items);
        return {title, titles};
    }

    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> defaults;
    FakePower power;
    FakeHotKeyGrabber grabber;
    HotKeyCenter hotKeys{grabber};
    FakeFrontAppWatcher apps;
    ManualClock clock{1000, 2'000'000'000};
    // Empty means the power source is unknown, true means running on battery, and false means on
    // external power.
    std::optional<bool> battery;
    bool powerWatched = false;
    // Declared last so that it is destroyed first, while the fakes and the clock its services
    // refer to still exist.
    std::unique_ptr<KeepAwakeController> controller;
};

TEST_F(KeepAwakeControllerTest, ATimedSessionHoldsCountsDownAndEndsByTheWallClock) {
    KeepAwakeController& c = make();
    EXPECT_EQ(c.statusText(), "Off");
    EXPECT_EQ(power.holds().size(), 0u);
    EXPECT_EQ(menu().first, "Keep Awake: Off");
    EXPECT_EQ(menu().second, (QStringList{"Off ✓", "15 minutes", "1 hour", "2 hours", "Until turned off"}));

    c.startSession(KeepAwakeDuration::hour1);
    ASSERT_EQ(power.holds().size(), 1u);
    const FakePower::Hold& hold = power.holds().begin()->second;
    EXPECT_EQ(hold.kind, PowerInhibition::displaySleep);
    EXPECT_EQ(hold.request, (InhibitRequest{"idle", "tocka", "tocka Keep Awake", "block"}));
    EXPECT_EQ(menu().first, "Keep Awake: 1 h left");
    EXPECT_EQ(menu().second.first(), "Off");
    clock.advance(1800);
    // Half of the 3600 s session has passed: 3600 - 1800 = 1800 s, shown as 30 minutes.
    EXPECT_EQ(c.statusText(), "30 min left");
    // Evaluations that change nothing keep the one hold.
    c.evaluate();
    c.evaluate();
    // Counts requests rather than current holds. Releasing and taking the hold again would still
    // leave one hold, but would make this 2.
    EXPECT_EQ(power.inhibitCalls(), 1);
    // A suspend: the wall clock passed the end while timers stood still; the resume ends it.
    clock.advance(3600);
    // By now 1800 + 3600 = 5400 s have passed, 1800 s beyond the end of the session. The resume
    // event is what makes the controller compare the clock with that end.
    power.announceResume();
    EXPECT_FALSE(c.session());
    EXPECT_EQ(power.holds().size(), 0u);
    EXPECT_EQ(c.statusText(), "Off");
}

TEST_F(KeepAwakeControllerTest, TheDisplaySettingSwapsTheKindOfHold) {
    KeepAwakeController& c = make();
    c.settings.update([](KeepAwakeSettings& s) { s.keepDisplayOn = false; });
    settle();
    EXPECT_EQ(power.holds().size(), 0u); // not awake: nothing taken
    c.startSession(KeepAwakeDuration::untilOff);
    ASSERT_EQ(power.holds().size(), 1u);
    EXPECT_EQ(power.holds().begin()->second.kind, PowerInhibition::systemSleep);
    EXPECT_EQ(c.statusText(), "Until turned off");
    c.settings.update([](KeepAwakeSettings& s) { s.keepDisplayOn = true; });
    settle();
    // Still exactly one: the system-sleep hold was given up and not kept beside the display-sleep
    // one.
    ASSERT_EQ(power.holds().size(), 1u);
    EXPECT_EQ(power.holds().begin()->second.kind, PowerInhibition::displaySleep);
    // The session has no end time and is still running, so this shows that shutdown itself
    // releases the hold.
    c.shutdown();
    EXPECT_EQ(power.holds().size(), 0u);
}

TEST_F(KeepAwakeControllerTest, WatchedAppsAndPowerFollowTheirEvents) {
    KeepAwakeSettings stored;
    stored.whileAppsRun = {"xterm"};
    KeepAwakeController& c = make(stored);
    apps.launch(QStringLiteral("other"));
    EXPECT_FALSE(c.reason());
    apps.launch(QStringLiteral("xterm"));
    EXPECT_EQ(c.statusText(), "On while XTerm runs");
    EXPECT_EQ(power.heldCount(), 1);
    // "Off" stays checked: only a manual session unchecks it; choosing it changes nothing.
    EXPECT_EQ(menu().second.first(), "Off ✓");
    c.endSession();
    EXPECT_EQ(power.heldCount(), 1);
    // A session wins; ending it leaves the app's reason.
    c.startSession(KeepAwakeDuration::minutes15);
    // Both reasons apply here, and the manual one is reported. The app's reason comes back after
    // endSession() without a new launch event.
    EXPECT_TRUE(c.reason()->isManual());
    c.endSession();
    EXPECT_EQ(c.statusText(), "On while XTerm runs");
    apps.quit(QStringLiteral("xterm"));
    EXPECT_FALSE(c.reason());
    EXPECT_EQ(power.holds().size(), 0u);

    EXPECT_FALSE(powerWatched);
    c.settings.update([](KeepAwakeSettings& s) { s.whileOnPower = true; });
    settle();
    EXPECT_TRUE(powerWatched);
    EXPECT_EQ(c.statusText(), "On while on power"); // nothing says: counts as on power
    battery = true;
    // Changing battery does not notify the controller. This call makes it query the power source
    // again.
    c.powerSourceChanged();
    EXPECT_FALSE(c.reason());
    battery = false;
    c.powerSourceChanged();
    EXPECT_EQ(c.statusText(), "On while on power");
    // The computer still counts as on power here, so it is the setting alone that removes the
    // reason and stops the watching.
    c.settings.update([](KeepAwakeSettings& s) { s.whileOnPower = false; });
    settle();
    EXPECT_FALSE(powerWatched);
    EXPECT_FALSE(c.reason());
}

TEST_F(KeepAwakeControllerTest, TheHotKeyTogglesASessionOfItsLength) {
    KeepAwakeSettings stored;
    stored.hotkey = HotKeySpec{0, 6144, "Ctrl+Alt+A"};
    stored.hotkeyDuration = KeepAwakeDuration::minutes15;
    stored.whileAppsRun = {"xterm"};
    KeepAwakeController& c = make(stored);
    apps.launch(QStringLiteral("xterm"));
    // Derived from the same spec that is stored, so the simulated press matches the combination
    // the controller asks for.
    const KeyCombination combination = *HotKeyCenter::combinationFor(*stored.hotkey);
    ASSERT_TRUE(grabber.press(combination));
    settle();
    // The watched app was already a reason to stay awake before the press, yet the press starts a
    // session. The toggle goes by whether a session exists, not by whether the computer is being
    // kept awake.
    ASSERT_TRUE(c.session());
    EXPECT_EQ(c.statusText(), "15 min left");
    ASSERT_TRUE(grabber.press(combination));
    settle();
    // Ended, even though the watched app still keeps the computer awake.
    EXPECT_FALSE(c.session());
    EXPECT_TRUE(c.reason());
}

TEST_F(KeepAwakeControllerTest, ARefusedHoldIsSaidAndAskedForAgain) {
    power.refuseWith = QStringLiteral("Access denied");
    KeepAwakeController& c = make();
    c.startSession(KeepAwakeDuration::untilOff);
    EXPECT_EQ(c.holdError(), QStringLiteral("Not held: Access denied"));
    EXPECT_EQ(menu().second.first(), "Not held: Access denied");
    // The refusal does not end the session: the status describes what was asked for, and
    // holdError() tells that it is not in effect.
    EXPECT_EQ(c.statusText(), "Until turned off");
    // Further evaluations do not hammer the service before the retry.
    c.evaluate();
    EXPECT_EQ(power.inhibitCalls(), 1);
    // A holder service appears and now accepts.
    power.refuseWith.reset();
    // The clock has not moved since the refusal, so it is the announcement that brings the new
    // request.
    power.announceHolderService();
    EXPECT_EQ(power.heldCount(), 1);
    EXPECT_FALSE(c.holdError());
    // Pending answers are waited for without blocking; a late refusal is said too.
    c.endSession();
    power.deferDecisions = true;
    c.startSession(KeepAwakeDuration::untilOff);
    EXPECT_FALSE(c.holdError());
    // Ending the earlier session released its hold, so the first entry is the one still waiting
    // for an answer.
    const PowerInhibitId pending = power.holds().begin()->first;
    power.settle(pending, {PowerHoldState::Kind::refused, QStringLiteral("logind did not answer within 5 seconds.")});
    EXPECT_EQ(c.holdError(), QStringLiteral("Not held: logind did not answer within 5 seconds."));
}

TEST_F(KeepAwakeControllerTest, LidClosedModeShowsOnOnlyOnceTheLockIsHeld) {
    KeepAwakeController& c = make();
    power.deferLid = true;
    c.enableLidClosed();
    EXPECT_EQ(power.lastLidRequest, (InhibitRequest{"handle-lid-switch:sleep", "tocka", "Lid-closed mode", "block"}));
    // An unanswered request is pending and not on, so the two states have to be checked
    // separately.
    EXPECT_FALSE(c.lidClosedOn());
    EXPECT_TRUE(c.lidClosedPending());
    power.answerLid();
    EXPECT_TRUE(c.lidClosedOn());
    EXPECT_TRUE(power.lidLockHeld());
    c.disableLidClosed();
    EXPECT_FALSE(power.lidLockHeld());

    power.deferLid = false;
    power.lidFailure = QStringLiteral("Cancelled. Nothing was changed.");
    c.enableLidClosed();
    EXPECT_FALSE(c.lidClosedOn());
    // With deferLid off, the failure is known when the call returns. Its text is passed on
    // unchanged, without the "Not held: " prefix that idle holds get.
    EXPECT_EQ(c.lidClosedError(), QStringLiteral("Cancelled. Nothing was changed."));

    power.lidAvailability = Availability::no(QStringLiteral("logind is not running here."));
    // lidFailure is still set from the previous step. Seeing the availability reason instead shows
    // that an unavailable service is reported ahead of a failed request.
    c.enableLidClosed();
    EXPECT_EQ(c.lidClosedError(), QStringLiteral("logind is not running here."));

    // Quitting releases the lock.
    power.lidAvailability = Availability::yes();
    power.lidFailure.reset();
    c.enableLidClosed();
    ASSERT_TRUE(power.lidLockHeld());
    c.shutdown();
    EXPECT_FALSE(power.lidLockHeld());
}

TEST_F(KeepAwakeControllerTest, BadStoredSettingsFallBackAndHugeListsStayUsable) {
    defaults->setData("tool.keep-awake", R"({"hotkeyDuration": "HOUR1", "keepDisplayOn": false})");
    KeepAwakeController& c = make();
    // One unreadable value rejects the whole record: keepDisplayOn is valid in the stored text,
    // but its false is dropped too and the default stays.
    EXPECT_EQ(c.settings.value(), KeepAwakeSettings{});
    EXPECT_TRUE(defaults->contains("tool.keep-awake.unreadable"));

    KeepAwakeSettings many;
    // Makes 10000 entries with 5000 different ids, each present twice; "<b>app</b>.17" comes from
    // i = 17 and i = 5017.
    for (int i = 0; i < 10000; ++i) many.whileAppsRun.push_back("<b>app</b>." + std::to_string(i % 5000));
    c.settings.setValue(many);
    settle();
    apps.launch(QStringLiteral("<b>app</b>.17"));
    // The lookup has no name for this id, so the id itself is shown, with its markup characters
    // unchanged.
    EXPECT_EQ(c.statusText(), "On while <b>app</b>.17 runs");
}

} // namespace
} // namespace tocka
