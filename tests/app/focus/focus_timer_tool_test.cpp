/*
 * Takes the focus timer tool through start, pause, resume, end and restart, and checks its menu
 * titles, day totals, ambient sound and pane. Most tests run on a manual clock: they move it with
 * advance() and call tick() themselves, so 25 minutes pass at once; the last one uses the system
 * clock and the tool's own ticker. The settings sit in a DefaultsStore that outlives a single
 * tool, so a test can destroy the tool, build another and find the countdown again. The fixture
 * builds the tool without starting it, which leaves room to change stored data first.
 */
#include "app/tools/focus_timer/focus_timer_tool.h"
#include "app/tools/focus_timer/focus_timer_pane.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/app/event_loop.h"

#include "app/shell/focus_menu_item.h"
#include "app/tools/focus_timer/focus_audio.h"
#include "core/foundation/defaults_store.h"
#include "platform/fake/fake_audio_output.h"

namespace tocka {
namespace {

using Phase = FocusTimerState::Phase;

// 2026-12-17 10:00:00 UTC.
constexpr Date kMorning = 1'797'501'600.0;

class FocusTimerToolTest : public ::testing::Test {
protected:
    FocusTimerToolTest() : clock(1000, kMorning), calendar(std::make_shared<CalendarHelper>("UTC")) {
        auto fake = std::make_unique<FakeAudioOutput>();
        // Taken before the move, since `fake` is null afterwards. FocusAudio owns the output, so
        // this pointer is good for as long as `audio` lives.
        output = fake.get();
        audio = std::make_unique<FocusAudio>(std::move(fake), clock);
        defaults = std::make_shared<DefaultsStore>(std::filesystem::path(folder.path().toStdString()) / "defaults.json", 0);
        tool = makeTool();
    }
    std::unique_ptr<FocusTimerTool> makeTool(const Clock* withClock = nullptr) {
        // The tool gets callbacks and a raw clock pointer into the fixture, so it must not outlive
        // the fixture. A null withClock means the manual clock.
        return std::make_unique<FocusTimerTool>(
            FocusTimerTool::Services{[this]() -> FocusAudio& { return *audio; }, withClock ? withClock : &clock,
                                     [this] { return std::shared_ptr<const CalendarHelper>(calendar); }},
            defaults);
    }
    QStringList menuTitles() {
        QStringList titles;
        for (QAction* action : tool->menuItems()) {
            titles << action->text();
            // The actions belong to the caller. deleteLater() leaves the deletion to the event
            // loop, after the titles have been copied.
            action->deleteLater();
        }
        return titles;
    }
    // Focused seconds counted for the day the manual clock stands on, in UTC.
    double today() { return tool->settings.value().totals.seconds(clock.now(), *calendar); }
    float target(AmbientKind kind) {
        // Audio changes go through a queue; reading the target before it has drained could give
        // the old value.
        audio->waitForQueue();
        return audio->target(int(kind));
    }

    QTemporaryDir folder;
    ManualClock clock;
    std::shared_ptr<CalendarHelper> calendar;
    FakeAudioOutput* output = nullptr;
    std::unique_ptr<FocusAudio> audio;
    std::shared_ptr<DefaultsStore> defaults;
    // Declared last so that it is destroyed first, while the audio, clock and store it uses still
    // exist.
    std::unique_ptr<FocusTimerTool> tool;
};

// The second entry is 25 minutes unless 25 is already the chosen length, in which case it is 50. A
// custom length such as 30 therefore also gets 25.
TEST_F(FocusTimerToolTest, MenuOffersTheOtherUsualLength) {
    tool->start();
    EXPECT_EQ(menuTitles(), (QStringList{"Start Focus (25 min)", "Start Focus (50 min)"}));
    tool->selectMinutes(50);
    EXPECT_EQ(menuTitles(), (QStringList{"Start Focus (50 min)", "Start Focus (25 min)"}));
    tool->selectMinutes(30);
    EXPECT_EQ(menuTitles(), (QStringList{"Start Focus (30 min)", "Start Focus (25 min)"}));
    tool->selectMinutes(1'000'000'000'000'000'000); // a hand-edited custom length
    // The cap is three hours, 180 * 60 s. The length has to be limited before it is turned into
    // seconds: 10^18 * 60 no longer fits a signed 64-bit integer.
    EXPECT_EQ(tool->settings.value().timer.duration, 10'800);
}

TEST_F(FocusTimerToolTest, PauseCountsTheFocusedSecondsAndRetitlesTheLiveItem) {
    tool->start();
    // These actions stay alive through the test, as in an open menu, and the tool must retitle
    // them in place as the phase changes.
    QList<QAction*> items = tool->menuItems();
    auto* live = qobject_cast<FocusMenuItem*>(items[0]);
    live->fire();
    EXPECT_TRUE(tool->tickerRunning());
    EXPECT_EQ(live->text(), "Focus 25:00 left \u00B7 Pause");
    clock.advance(10);
    tool->tick();
    EXPECT_EQ(live->text(), "Focus 24:50 left \u00B7 Pause");
    live->fire();
    // The ten seconds are added to the day when the session pauses, without waiting for its end.
    EXPECT_EQ(today(), 10);
    EXPECT_EQ(live->text(), "Focus Paused 24:50 \u00B7 Resume");
    EXPECT_FALSE(tool->tickerRunning());
    // This asks for a second set of items while the first is still alive; both show the same
    // state.
    EXPECT_EQ(menuTitles(), (QStringList{"Focus Paused 24:50 \u00B7 Resume", "Reset Focus Timer"}));
    qDeleteAll(items);

    // Start and pause within a second: too short to count.
    tool->toggle();
    clock.advance(0.5);
    tool->toggle();
    EXPECT_EQ(today(), 10);
}

TEST_F(FocusTimerToolTest, TheEndChimesCountsAndFallsSilent) {
    tool->start();
    tool->setAmbientOn(AmbientKind::rain, true);
    EXPECT_EQ(target(AmbientKind::rain), 0.0f) << "idle and not previewing: nothing plays";
    tool->startSession(25);
    EXPECT_FLOAT_EQ(target(AmbientKind::rain), 0.225f);
    // Three seconds late, as after a delayed tick. The total below is 1500 and not 1503, because
    // counting stops at the planned end.
    clock.advance(25 * 60 + 3);
    tool->tick();
    EXPECT_EQ(tool->settings.value().timer.phase, Phase::finished);
    EXPECT_EQ(today(), 1500);
    EXPECT_EQ(target(AmbientKind::rain), 0.0f);
    EXPECT_TRUE(audio->engineRunning()) << "the chime rings";
    EXPECT_FALSE(tool->tickerRunning());
    EXPECT_EQ(tool->menuTitle(), "Focus Done \u00B7 Start Again");
    QList<QAction*> items = tool->menuItems();
    qobject_cast<FocusMenuItem*>(items[0])->fire();
    EXPECT_EQ(tool->settings.value().timer.phase, Phase::running);
    // Starting again gives a full new 1500 s from now; the three late seconds are not taken off.
    EXPECT_EQ(tool->settings.value().timer.endsAt, clock.now() + 1500);
    qDeleteAll(items);
}

TEST_F(FocusTimerToolTest, ACountdownSurvivesARestart) {
    tool->start();
    tool->startSession(25);
    clock.advance(15 * 60);
    // The tool goes away in mid-session with nothing paused. The end time is stored, so time
    // passing without a tool still counts: 15 + 4 of 25 minutes leave 06:00.
    tool.reset();

    // Four minutes later it runs on.
    clock.advance(4 * 60);
    tool = makeTool();
    tool->start();
    EXPECT_TRUE(tool->tickerRunning());
    EXPECT_EQ(tool->menuTitle(), "Focus 06:00 left \u00B7 Pause");
    tool.reset();

    // Long after its end: finished, counted up to the end, no chime.
    clock.advance(60 * 60);
    tool = makeTool();
    tool->start();
    EXPECT_EQ(tool->settings.value().timer.phase, Phase::finished);
    EXPECT_EQ(today(), 1500);
    audio->waitForQueue();
    // The audio object is shared by all three tools here, so a chime from the last start would
    // show as a running engine.
    EXPECT_FALSE(audio->engineRunning());
    EXPECT_FALSE(tool->tickerRunning());
}

TEST_F(FocusTimerToolTest, AHandEditedCountdownNeverShowsMoreThanItsLength) {
    // The end lies far beyond the clock's 1.8e9 and the segment starts before the epoch.
    // Unlimited, either would give absurd remaining or counted time.
    defaults->setData("tool.focus-timer",
                      R"({"timer":{"phase":"running","duration":1e300,"endsAt":3e10,"segmentStart":-3e9}})");
    tool = makeTool();
    tool->start();
    const FocusTimerState timer = tool->settings.value().timer;
    EXPECT_EQ(timer.duration, 10'800);
    EXPECT_LE(timer.remaining(clock.now()), 10'800);
    // Four hours is more than the three-hour cap, so the countdown must be over whatever end was
    // stored.
    clock.advance(4 * 3600);
    tool->tick();
    EXPECT_EQ(tool->settings.value().timer.phase, Phase::finished);
    EXPECT_LE(today(), 10'800);

    defaults->setData("tool.focus-timer", R"({"timer":{"phase":"running","duration":1500}})");
    tool = makeTool();
    tool->start();
    EXPECT_EQ(tool->settings.value().timer.phase, Phase::idle) << "a countdown without an end would tick forever";
    EXPECT_FALSE(tool->tickerRunning());
}

TEST_F(FocusTimerToolTest, AmbienceSwitchesAndPreview) {
    tool->start();
    tool->setAmbientOn(AmbientKind::rain, true);
    tool->setAmbientOn(AmbientKind::brown, true);
    tool->setAmbientOn(AmbientKind::rain, true);
    // Rain was turned on first and then once more, yet it is listed once, after brown.
    EXPECT_EQ(tool->settings.value().ambientsOn, (std::vector<std::string>{"brown", "rain"}));
    // With no session running, previewing is what lets the chosen ambience sound.
    tool->setPreviewing(true);
    tool->syncAudio();
    EXPECT_FLOAT_EQ(target(AmbientKind::rain), 0.225f);
    tool->setAmbientLevel(AmbientKind::rain, 1.0);
    // Full level gives 0.9, four times the 0.225 of the untouched level.
    EXPECT_FLOAT_EQ(target(AmbientKind::rain), 0.9f);
    tool->setAmbientOn(AmbientKind::rain, false);
    EXPECT_EQ(target(AmbientKind::rain), 0.0f);
    // Switching a sound off keeps its level for the next time it is turned on.
    EXPECT_EQ(tool->ambientLevel(AmbientKind::rain), 1.0);

    // The pane's preview ends when the pane goes.
    auto pane = std::make_unique<FocusTimerPane>(*tool);
    pane->show();
    EXPECT_TRUE(tool->previewing());
    // Hiding is enough, the pane need not be destroyed. Brown is still switched on, so its silence
    // comes from the preview ending.
    pane->hide();
    EXPECT_FALSE(tool->previewing());
    EXPECT_EQ(target(AmbientKind::brown), 0.0f);
}

TEST_F(FocusTimerToolTest, PaneFollowsThePhaseAndChartsTheWeek) {
    // Totals are seconds keyed by day. The chart ends today, so bar 6 is the 17th, bar 4 the 15th,
    // bar 3 the 14th and bar 0 the 11th.
    tool->settings.update([](FocusTimerSettings& s) {
        s.totals.days["2026-12-17"] = 1500;
        s.totals.days["2026-12-15"] = 59;
        s.totals.days["2026-12-14"] = 3000;
    });
    tool->start();
    FocusTimerPane pane(*tool);
    pane.resize(560, 900);
    pane.show();
    EXPECT_EQ(pane.todayText(), "Today: 25 min. Kept on this computer.");
    const std::vector<FocusWeekChart::Bar>& bars = pane.chart()->bars();
    ASSERT_EQ(bars.size(), 7u);
    // The 14th has the week's largest total, 3000 s, and the other bars are scaled against it.
    EXPECT_EQ(bars[3].height, FocusWeekChart::kTallest);
    EXPECT_EQ(bars[3].minutes, "50 min");
    EXPECT_EQ(bars[4].minutes, "") << "59 s shows no label";
    EXPECT_EQ(bars[6].height, 40);
    // A day without an entry still gets a bar of the shortest height.
    EXPECT_EQ(bars[0].height, FocusWeekChart::kShortest);
    EXPECT_FALSE(pane.resetButton()->isEnabled());
    EXPECT_EQ(pane.ring()->clockText(), "25:00");

    pane.primaryButton()->click();
    // The pane catches up through the event loop, so the new text may not be there right after the
    // click.
    processEventsUntil([&] { return pane.primaryButton()->text() == "Pause"; }, 2000);
    EXPECT_EQ(pane.primaryButton()->text(), "Pause");
    EXPECT_TRUE(pane.resetButton()->isEnabled());
    clock.advance(300);
    tool->tick();
    processEventsUntil([&] { return pane.ring()->clockText() == "20:00"; }, 2000);
    EXPECT_EQ(pane.ring()->clockText(), "20:00");
    // 300 of 1500 s have passed: 0.2 of the ring, with 20:00 left.
    EXPECT_DOUBLE_EQ(pane.ring()->progress(), 0.2);
}

// The ticker is a Qt timer: it fires while a tray menu is open, and the live item shows each
// new second there.
TEST_F(FocusTimerToolTest, TheLiveItemFollowsTheClockWhileItsMenuIsOpen) {
    tool = makeTool(&Clock::system());
    tool->start();
    tool->startSession(25);
    QMenu menu;
    const QList<QAction*> items = tool->menuItems();
    for (QAction* action : items) {
        // addAction() does not take ownership. As children of the menu the actions are deleted
        // with it, before the tool goes.
        action->setParent(&menu);
        menu.addAction(action);
    }
    // popup() returns at once where exec() would block, so the test can watch the title while the
    // menu is open.
    menu.popup(QPoint(10, 10));
    QStringList seen;
    processEventsUntil([&] {
        if (seen.isEmpty() || seen.back() != items[0]->text()) seen << items[0]->text();
        // Three different titles mean the first one and two changes made by the ticker, as nothing
        // here calls tick().
        return seen.size() >= 3;
    }, 15'000);
    EXPECT_GE(seen.size(), 3) << seen.join(" | ").toStdString();
    menu.hide();
}

} // namespace
} // namespace tocka
