/*
 * Checks how the keep-awake settings are stored and loaded, and how a list of system inhibitor
 * locks is read. Settings travel through the encoder and the record loader, which hands back a
 * record together with a failure text that is empty on success. The lock tests need no running
 * logind, because the rows are built by hand and passed in with the process id that counts as our
 * own.
 */
#include "core/keep_awake/keep_awake_settings.h"

#include <gtest/gtest.h>

#include "core/keep_awake/lid_closed_command.h"
#include "core/tools/tool_settings_record.h"

namespace tocka {
namespace {

RecordLoad<KeepAwakeSettings> loadAwake(const std::string& stored) {
    return loadToolSettings(std::optional<std::string_view>(stored), KeepAwakeSettings{});
}

// An unset hot key is left out of the JSON instead of being written as null. The round trip uses a
// repeated app name and one with markup in it, so a loader that dropped duplicates or escaped text
// would fail the comparison.
TEST(KeepAwakeSettingsTest, JsonFormAndRoundTrip) {
    const KeepAwakeSettings fresh;
    EXPECT_EQ(fresh.toJson(), nlohmann::json::parse(R"({"keepDisplayOn": true, "hotkeyDuration": "untilOff",
        "whileAppsRun": [], "whileOnPower": false})"));
    KeepAwakeSettings s;
    s.keepDisplayOn = false;
    s.hotkeyDuration = KeepAwakeDuration::minutes15;
    s.hotkey = HotKeySpec{0, 6144, "Ctrl+Alt+A"};
    s.whileAppsRun = {"xterm", "org.<b>gnome</b>.App", "xterm"};
    s.whileOnPower = true;
    const RecordLoad<KeepAwakeSettings> loaded = loadAwake(*encodeToolSettings(s));
    EXPECT_TRUE(loaded.failure.empty()) << loaded.failure;
    EXPECT_EQ(loaded.record, s);
    // Order of the watched apps and the hot key's display text count.
    KeepAwakeSettings reordered = s;
    // Entries 0 and 1 differ, so the swap really changes the list; entries 0 and 2 are both xterm
    // and swapping them would prove nothing.
    std::swap(reordered.whileAppsRun[0], reordered.whileAppsRun[1]);
    EXPECT_NE(reordered, s);
    KeepAwakeSettings renamed = s;
    renamed.hotkey->display = "other";
    EXPECT_NE(renamed, s);
}

// A missing field or a null hot key takes its default, while one value of the wrong type or an
// unknown duration rejects the whole record.
TEST(KeepAwakeSettingsTest, StoredRecordsLoadOverTheDefaults) {
    struct Case {
        const char* stored;
        bool defaults;
    } cases[] = {
        {R"({"keepDisplayOn": false})", false},
        {R"({"keepDisplayOn": false, "hotkey": null})", false},
        {R"({"keepDisplayOn": false, "hotkeyDuration": "HOUR1"})", true},
        {R"({"keepDisplayOn": false, "hotkeyDuration": 3600})", true},
        {R"({"keepDisplayOn": false, "whileAppsRun": ["xterm", 7]})", true},
        {R"({"keepDisplayOn": false, "whileAppsRun": "xterm"})", true},
    };
    for (const Case& c : cases) {
        const RecordLoad<KeepAwakeSettings> loaded = loadAwake(c.stored);
        EXPECT_EQ(!loaded.failure.empty(), c.defaults) << c.stored;
        // Every stored record says false and the default is true, so reading true back shows that
        // even the valid field was dropped with the rest. That is why the expected value equals
        // the defaults flag.
        EXPECT_EQ(loaded.record.keepDisplayOn, c.defaults) << c.stored;
    }
}

TEST(LidClosedCommandTest, RequestsAndTheLockList) {
    EXPECT_EQ(LidClosedCommand::request(), (InhibitRequest{"handle-lid-switch:sleep", "tocka", "Lid-closed mode", "block"}));
    EXPECT_EQ(LidClosedCommand::keepAwakeRequest(), (InhibitRequest{"idle", "tocka", "tocka Keep Awake", "block"}));
    // The lock list is split at colons and whole entries are compared, in whatever order they
    // stand. A plain substring search would wrongly accept handle-lid-switch-x.
    EXPECT_TRUE(LidClosedCommand::blocks("sleep:handle-lid-switch", "handle-lid-switch"));
    EXPECT_FALSE(LidClosedCommand::blocks("handle-lid-switch-x", "handle-lid-switch"));

    const std::vector<InhibitorRow> rows{
        {"handle-lid-switch:sleep", "tocka", "Lid-closed mode", "block", 1000, 42},  // ours
        {"sleep", "Updater", "Installing", "delay", 0, 7},                          // a delay: not a block
        {"idle", "tocka", "tocka Keep Awake", "block", 1000, 42},                   // idle only
        {"shutdown:sleep", "Backup", "Copying", "block", 0, 9},
        {"handle-lid-switch", "Dock", "Docked", "block", 0, 11},
    };
    // Process 42 owns the first row. The delay row and the idle row do not stop sleep, which
    // leaves Backup and Dock as the other holders, in row order.
    const SleepBlockReading reading = LidClosedCommand::isSleepDisabled(rows, 42);
    EXPECT_TRUE(reading.sleepDisabled);
    ASSERT_EQ(reading.otherHolders.size(), 2u);
    EXPECT_EQ(reading.otherHolders[0].who, "Backup");
    EXPECT_EQ(reading.otherHolders[1].who, "Dock");
    // Dock sets this flag, as Backup holds only shutdown and sleep.
    EXPECT_TRUE(reading.otherHolderHasLid);

    // Only our own lock: disabled, nobody else named. Another process's "tocka" lock is named.
    EXPECT_TRUE(LidClosedCommand::isSleepDisabled({rows[0]}, 42).sleepDisabled);
    EXPECT_TRUE(LidClosedCommand::isSleepDisabled({rows[0]}, 42).otherHolders.empty());
    EXPECT_EQ(LidClosedCommand::isSleepDisabled({rows[0]}, 43).otherHolders.size(), 1u);
    EXPECT_FALSE(LidClosedCommand::isSleepDisabled({rows[1], rows[2]}, 42).sleepDisabled);
    // Held through a logind that reports another process: the first such row is ours, a second
    // one (another program asking the same) is named.
    const InhibitorRow proxied{"handle-lid-switch:sleep", "tocka", "Lid-closed mode", "block", 0, 555};
    EXPECT_TRUE(LidClosedCommand::isSleepDisabled({proxied}, 42, true).otherHolders.empty());
    EXPECT_EQ(LidClosedCommand::isSleepDisabled({proxied, proxied}, 42, true).otherHolders.size(), 1u);
    EXPECT_EQ(LidClosedCommand::isSleepDisabled({proxied}, 42, false).otherHolders.size(), 1u);

    // 10,000 rows: the list is capped.
    const std::vector<InhibitorRow> many(10000, InhibitorRow{"sleep", "x", "y", "block", 0, 1});
    const SleepBlockReading capped = LidClosedCommand::isSleepDisabled(many, 42);
    // Rows beyond the cap are counted and not listed, so the listed and the extra holders still
    // add up to 10,000.
    EXPECT_EQ(capped.otherHolders.size(), LidClosedCommand::kMaxListedHolders);
    EXPECT_EQ(capped.moreHolders, 10000 - LidClosedCommand::kMaxListedHolders);
}

} // namespace
} // namespace tocka
