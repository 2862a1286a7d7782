/*
 * Feeds the battery health tool made-up power supplies and checks the daily capacity samples, the
 * charge reminders and the figures in its pane. A test sets the supplies, calls announceChange()
 * and lets the event loop run through settle() before it looks at the outcome. The samples are
 * kept in a JSON file in a temporary folder, which tests also write, damage or delete to see when
 * the tool reads and writes it. Clock, notifications and log lines are captured by the fixture as
 * well.
 */
#include "app/tools/battery_health/battery_health_tool.h"
#include "app/tools/battery_health/battery_health_pane.h"

#include <filesystem>
#include <memory>
#include <string>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include "app/health/health_widgets.h"
#include "core/foundation/clock.h"
#include "core/foundation/defaults_store.h"
#include "core/foundation/log.h"
#include "platform/fake/fake_notifications.h"
#include "platform/fake/fake_power_sources.h"
#include "tests/app/event_loop.h"
#include "tests/unit/foundation/temp_dir.h"

namespace fs = std::filesystem;

namespace tocka {
namespace {

using tocka::testing::readFile;
using tocka::testing::TempDir;
using tocka::testing::writeFile;

// A battery with the figures of a worn laptop: 76% charged, 4200 of 4382 mAh left (96%).
std::vector<PowerSupply> laptop(int capacity = 76, const char* status = "Discharging") {
    // CAPACITY gives the percentage the tool reports: CHARGE_NOW stays the same for every
    // argument, yet a capacity of 80 is announced as 80%. Charges are in millionths of an ampere
    // hour, so 4200000 is 4200 mAh, and TEMP is in tenths, so 307 is 30.7 degrees.
    std::string uevent = "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_PRESENT=1\nPOWER_SUPPLY_STATUS=" + std::string(status) +
                         "\nPOWER_SUPPLY_CAPACITY=" + std::to_string(capacity) +
                         "\nPOWER_SUPPLY_CHARGE_FULL=4200000\nPOWER_SUPPLY_CHARGE_NOW=3200000\n"
                         "POWER_SUPPLY_CHARGE_FULL_DESIGN=4382000\nPOWER_SUPPLY_CYCLE_COUNT=123\nPOWER_SUPPLY_TEMP=307\n";
    return {PowerSupply{"BAT0", PowerSupply::parseUevent(uevent)}};
}

class BatteryHealthToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        defaults = std::make_shared<DefaultsStore>(dir / "defaults.json", 3600);
        // The sink is global and captures this fixture, so TearDown has to remove it before the
        // fixture dies.
        setLogSinkForTesting([this](std::string_view line) { logged.emplace_back(line); });
    }
    void TearDown() override {
        // The pane holds a reference to the tool and goes first. The sink is removed last, so
        // lines logged while the tool shuts down still have a place to go.
        pane.reset();
        tool.reset();
        setLogSinkForTesting({});
    }
    // Kept apart from startTool() so a test can change the settings between construction and
    // start().
    void make() {
        tool = std::make_unique<BatteryHealthTool>(
            BatteryHealthTool::Services{&power, &notifications, [this] { return dir.path(); }, &clock,
                                        [this] { return calendar; }, [this] { ++opened; }},
            defaults);
    }
    void startTool() {
        make();
        tool->start();
        settle();
    }
    // The condition is never true, so this runs the event loop for the full 50 ms. That also gives
    // unwanted work time to show itself.
    static void settle() { processEventsUntil([] { return false; }, 50); }
    void setSettings(BatteryHealthSettings s) {
        // Replaces all four settings together: reminders on, high threshold, low threshold,
        // history on.
        tool->settings.setValue(s);
        settle();
    }
    fs::path historyFile() const { return dir / "battery-capacity-history.json"; }
    // Files the tool moved away because it could not decode them; whatever follows the fixed
    // prefix in the name is ignored.
    std::vector<fs::path> setAside() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().starts_with("battery-capacity-history.json.unreadable-")) out.push_back(e.path());
        return out;
    }

    // Declared first and so destroyed last, after everything that may still use the folder.
    TempDir dir;
    std::shared_ptr<DefaultsStore> defaults;
    FakePowerSources power;
    FakeNotifications notifications;
    ManualClock clock{1000.0, 1'773'403'200.0}; // 2026-03-13 12:00 UTC
    std::shared_ptr<const CalendarHelper> calendar = std::make_shared<CalendarHelper>("UTC");
    std::unique_ptr<BatteryHealthTool> tool;
    std::unique_ptr<BatteryHealthPane> pane;
    std::vector<std::string> logged;
    // Counts calls of the tool's open callback.
    int opened = 0;
};

TEST_F(BatteryHealthToolTest, AComputerWithoutBatteryListensToNothingAndWritesNothing) {
    // A supply is present, but it is mains power, so having any supply at all must not count as
    // having a battery.
    power.setSupplies({PowerSupply{"AC", PowerSupply::parseUevent("POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=1\n")}});
    startTool();
    EXPECT_FALSE(tool->hasBattery());
    EXPECT_FALSE(tool->health());
    EXPECT_FALSE(power.listening());
    EXPECT_TRUE(tool->menuItems().isEmpty());
    EXPECT_FALSE(fs::exists(historyFile()));

    pane = std::make_unique<BatteryHealthPane>(*tool);
    settle();
    auto texts = pane->findChildren<QLabel*>();
    bool said = false;
    // The pane was never shown, so isVisible() would be false for every label. isVisibleTo() asks
    // whether the label would show if the pane did.
    for (QLabel* l : texts) said |= l->isVisibleTo(pane.get()) && l->text() == "No battery. This computer runs on mains power.";
    EXPECT_TRUE(said);
}

TEST_F(BatteryHealthToolTest, OneSampleADayWrittenOnceAndTheMenuItem) {
    power.setSupplies(laptop());
    startTool();
    ASSERT_TRUE(tool->health());
    EXPECT_TRUE(power.listening());
    ASSERT_EQ(tool->history().samples.size(), 1u);
    EXPECT_EQ(tool->history().samples[0], (CapacityHistory::Sample{"2026-03-13", 96, 123}));
    // The whole text is compared, so key order and spacing count too.
    EXPECT_EQ(readFile(historyFile()), R"({"limit":1825,"samples":[{"cycleCount":123,"day":"2026-03-13","maximumCapacityPercent":96}]})");

    // With the file gone, a needless rewrite would show as the file coming back.
    fs::remove(historyFile());
    power.announceChange();
    settle();
    EXPECT_FALSE(fs::exists(historyFile())); // the same day: nothing new to write
    // Exactly one day, to noon on 14 March: a new day key, hence a second sample and a new file.
    clock.advance(86400);
    power.announceChange();
    settle();
    EXPECT_EQ(tool->history().samples.size(), 2u);
    EXPECT_TRUE(fs::exists(historyFile()));

    QList<QAction*> items = tool->menuItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Battery: 76%, health 96%\u2026"));
    items[0]->trigger();
    EXPECT_EQ(opened, 1);
    qDeleteAll(items);
}

TEST_F(BatteryHealthToolTest, RemindersOncePerCrossingWithClampedThresholds) {
    power.setSupplies(laptop(70, "Charging"));
    make();
    // Set before start(), so the tool meets the bad values as it would meet them in stored
    // settings.
    tool->settings.setValue({true, 500, -3, false}); // edited past any range: 100 and 5
    tool->start();
    settle();
    EXPECT_EQ(tool->reminder().high, 100);
    EXPECT_EQ(tool->reminder().low, 5);
    // The charge is 70 here, between the new thresholds, so this change posts nothing by itself.
    setSettings({true, 80, 20, false});
    // Reaching the threshold is enough: 80 counts as crossed at 80.
    power.setSupplies(laptop(80, "Charging"));
    power.announceChange();
    settle();
    ASSERT_EQ(notifications.posted().size(), 1u);
    EXPECT_EQ(notifications.posted()[0],
              (UserNotification{"tocka.battery-reminder", "Battery at 80%",
                                "You can unplug now. Keeping the charge lower helps the battery last.", true}));
    // Still above the threshold, so 81 is the same crossing and stays quiet.
    power.setSupplies(laptop(81, "Charging"));
    power.announceChange();
    settle();
    EXPECT_EQ(notifications.posted().size(), 1u);
    // The low side includes its threshold as well, and the battery is now discharging.
    power.setSupplies(laptop(20));
    power.announceChange();
    settle();
    ASSERT_EQ(notifications.posted().size(), 2u);
    EXPECT_EQ(notifications.posted()[1].body, QStringLiteral("Time to plug in your computer."));
    // History was off: no sample, yet the file was looked at once.
    EXPECT_TRUE(tool->history().samples.empty());
}

TEST_F(BatteryHealthToolTest, BothOffStopsListeningAndTheFileIsReadOnce) {
    // An older sample without a cycle count is accepted; today's is added at start, which makes
    // two.
    writeFile(historyFile(), R"({"limit":1825,"samples":[{"day":"2026-03-01","maximumCapacityPercent":99}]})");
    power.setSupplies(laptop());
    startTool();
    EXPECT_EQ(tool->history().samples.size(), 2u);
    // Listening serves both reminders and history, so it ends when neither is on.
    setSettings({false, 80, 20, false});
    EXPECT_FALSE(power.listening());
    // Emptied behind the tool's back: a second read would bring the count down to 0.
    writeFile(historyFile(), R"({"limit":1825,"samples":[]})");
    setSettings({true, 80, 20, false});
    EXPECT_TRUE(power.listening());
    EXPECT_EQ(tool->history().samples.size(), 2u); // not read again
}

TEST_F(BatteryHealthToolTest, AnUndecodableFileIsMovedAsideNeverOverwritten) {
    // Not valid JSON, as it breaks off inside a string.
    const std::string garbage = "{\"samples\": [years of samples, then a torn write";
    writeFile(historyFile(), garbage);
    power.setSupplies(laptop());
    startTool();
    auto aside = setAside();
    ASSERT_EQ(aside.size(), 1u);
    // The content must survive byte for byte, since it may be the sole copy of the samples.
    EXPECT_EQ(readFile(aside[0]), garbage);
    // History starts over with today's sample in a new file under the usual name.
    EXPECT_EQ(tool->history().samples.size(), 1u);
    EXPECT_TRUE(fs::exists(historyFile()));
    ASSERT_EQ(logged.size(), 1u);

    // Clearing removes the file, the set-aside one stays.
    tool->deleteHistory();
    EXPECT_FALSE(fs::exists(historyFile()));
    EXPECT_TRUE(tool->history().samples.empty());
    EXPECT_EQ(setAside().size(), 1u);
}

TEST_F(BatteryHealthToolTest, PaneShowsTheFiguresAndTheHistoryLine) {
    writeFile(historyFile(), R"({"limit":1825,"samples":[{"day":"2026-02-10","maximumCapacityPercent":97}]})");
    power.setSupplies(laptop());
    startTool();
    pane = std::make_unique<BatteryHealthPane>(*tool);
    pane->resize(560, 1000);
    pane->show();
    settle();
    std::map<QString, QString> tiles;
    // Value and note are joined by a bar, so an empty note leaves it at the end. A missing tile
    // reads as an empty string and fails its comparison.
    for (HealthTile* t : pane->findChildren<HealthTile*>()) tiles[t->label()] = t->value() + "|" + t->note();
    EXPECT_EQ(tiles["Maximum capacity"], "96%|relative to new");
    EXPECT_EQ(tiles["Condition"], "Normal|");
    EXPECT_EQ(tiles["Cycle count"], "123|");
    EXPECT_EQ(tiles["Charge"], "76%|On battery");
    EXPECT_EQ(tiles["Temperature"], QStringLiteral("30.7 \u00B0C|"));
    EXPECT_EQ(tiles["Full charge"], "4200 mAh|designed for 4382 mAh");
    // Two samples a month apart span 32 days, not "2 days".
    EXPECT_EQ(pane->rangeText(), "2026-02-10 to 2026-03-13");
    // 97 to 96 is -1. 10 February to 13 March is 31 days apart, 32 with both end days counted.
    EXPECT_EQ(pane->changeText(), "-1 points over 32 days");

    // The steppers are hidden with reminders off, keep to their ranges and move in fives.
    QSpinBox* high = nullptr;
    for (QSpinBox* s : pane->findChildren<QSpinBox*>())
        if (s->accessibleName() == "Unplug at") high = s;
    // Stops the test here rather than at a null pointer below.
    ASSERT_NE(high, nullptr);
    EXPECT_FALSE(high->isVisibleTo(pane.get()));
    EXPECT_EQ(high->minimum(), 50);
    EXPECT_EQ(high->maximum(), 100);
    EXPECT_EQ(high->singleStep(), 5);
    setSettings({true, 80, 20, true});
    settle();
    EXPECT_TRUE(high->isVisibleTo(pane.get()));
    // One step from 80 gives 85, and the stepper must write it back to the tool's settings.
    high->stepUp();
    settle();
    EXPECT_EQ(tool->settings.value().highPercent, 85);
}

} // namespace
} // namespace tocka
