/*
 * Checks that snap settings survive being stored and read back, which shortcuts are the standard
 * ones, and how layout fractions convert to percentages and back. The storage tests go through
 * loadSnap, which hands stored text to loadToolSettings with a default record and gets back a
 * record plus a failure text. An empty failure text means the stored text was accepted. The
 * percentage tests are plain calls that share no state.
 */
#include "core/snap/window_snap_settings.h"

#include <gtest/gtest.h>

#include "core/tools/tool_settings_record.h"

namespace tocka {
namespace {

RecordLoad<WindowSnapSettings> loadSnap(const std::string& stored) {
    return loadToolSettings(std::optional<std::string_view>(stored), WindowSnapSettings{});
}

TEST(WindowSnapSettingsTest, EveryFieldSurvivesStoringAndLoading) {
    WindowSnapSettings s;
    s.hotkeys["leftHalf"] = HotKeySpec{123, 6144, "Ctrl+Alt+Left"};
    s.hotkeys["sideways"] = HotKeySpec{1, 4096, "Ctrl+S"}; // no such action: kept
    s.dragToEdge = true;
    // The name holds an ampersand and tags, so the equality check at the end also shows that such
    // characters come back unchanged.
    s.layouts = {CustomLayout{"A", "Code & <b>docs</b>", {0.1, 0.2, 0.3, 0.4}}};
    s.layoutHotkeys["A"] = HotKeySpec{18, 6144, "Ctrl+Alt+1"};
    const RecordLoad<WindowSnapSettings> loaded = loadSnap(*encodeToolSettings(s));
    EXPECT_TRUE(loaded.failure.empty()) << loaded.failure;
    EXPECT_EQ(loaded.record, s);
}

TEST(WindowSnapSettingsTest, BadRecordsFallBackToTheDefaults) {
    struct Case {
        const char* stored;
        bool defaults;
    } cases[] = {
        {R"({"dragToEdge": true})", false},                                                       // others default
        {R"({"dragToEdge": "yes"})", true},
        {R"({"layouts": [{"id": "A", "name": "A"}]})", true},                                     // no "rect"
        {R"({"layouts": [{"id": "A", "name": "A", "rect": {"x": 0, "y": 0, "width": 1}}]})", true},
        {R"({"hotkeys": {"leftHalf": {"keyCode": 1}}})", true},
        {R"({"hotkeys": []})", true},
        {R"({"unknown": 1, "dragToEdge": true})", false},
    };
    for (const Case& c : cases) {
        const RecordLoad<WindowSnapSettings> loaded = loadSnap(c.stored);
        EXPECT_EQ(!loaded.failure.empty(), c.defaults) << c.stored << " " << loaded.failure;
        // One bad entry spoils the whole record, even a rect that lacks only its height. Absent
        // and unknown keys are no failure.
        if (c.defaults) EXPECT_EQ(loaded.record, WindowSnapSettings{}) << c.stored;
        else EXPECT_TRUE(loaded.record.dragToEdge) << c.stored;
    }
}

TEST(WindowSnapSettingsTest, StandardKeysAreCtrlAltLeftRightAndReturn) {
    const auto keys = WindowSnapSettings::standardHotkeys();
    // A wrong count must stop the test here, because the lines below index up to keys[2].
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].first, SnapAction::leftHalf);
    EXPECT_EQ(keys[0].second, (HotKeySpec{123, 6144, "Ctrl+Alt+Left"}));
    EXPECT_EQ(keys[1].second, (HotKeySpec{124, 6144, "Ctrl+Alt+Right"}));
    EXPECT_EQ(keys[2].first, SnapAction::maximize);
    EXPECT_EQ(keys[2].second, (HotKeySpec{36, 6144, "Ctrl+Alt+Return"}));
}

} // namespace
} // namespace tocka

namespace tocka {
namespace {

TEST(LayoutPercentTest, ShownAndStored) {
    // 0.125 is 12.5 percent, and the half rounds up to 13.
    EXPECT_EQ(LayoutPercent::shown(0.125), 13);
    EXPECT_EQ(LayoutPercent::shown(0.1), 10);
    EXPECT_EQ(LayoutPercent::shown(1.0), 100);
    // Values outside 0 to 100 are clamped: 250 would be 2.5 but is stored as 1.0, and -5 as 0.
    // Fractions of a percent are kept, so 12.5 gives 0.125.
    EXPECT_DOUBLE_EQ(LayoutPercent::stored(250), 1.0);
    EXPECT_DOUBLE_EQ(LayoutPercent::stored(150), 1.0);
    EXPECT_DOUBLE_EQ(LayoutPercent::stored(12.5), 0.125);
    EXPECT_DOUBLE_EQ(LayoutPercent::stored(-5), 0);
    EXPECT_DOUBLE_EQ(LayoutPercent::stored(0), 0);
}

} // namespace
} // namespace tocka
