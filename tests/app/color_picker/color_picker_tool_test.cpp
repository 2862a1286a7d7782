/*
 * Tests the colour picker tool through whole picks: a pick starts a sampler session, a click
 * copies the colour, puts it on top of the history and shows a toast, while Escape or a refused
 * grab leaves clipboard and history alone. The rig's fakes stand in for the desktop, clipboard and
 * hot keys, so a test drives both the user's side and the system's. Hot keys and toasts need the
 * event loop, and those tests wait on a condition with a deadline. The last two tests check where
 * the toast and the loupe are placed, as plain calculations without the rig.
 */
#include <QAction>
#include <QElapsedTimer>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "app/tools/color_picker/color_overlays.h"
#include "tests/app/color_picker/color_picker_rig.h"

namespace tocka::testing {
namespace {

class ColorPickerToolTest : public ColorPickerRig {};

TEST_F(ColorPickerToolTest, APickCopiesInTheStoredFormatAndTopsTheHistory) {
    struct Case {
        ColorFormat format;
        const char* text;
    };
    // Each round stores its settings afresh and builds a new tool, so the history starts with blue
    // alone and has two entries after the pick, whatever the round before left behind.
    for (const Case& c : {Case{ColorFormat::hex, "#FF8000"}, Case{ColorFormat::cssRGB, "rgb(255, 128, 0)"},
                          Case{ColorFormat::swiftUI, "Color(red: 1, green: 0.502, blue: 0)"}}) {
        ColorPickerSettings stored;
        stored.format = c.format;
        stored.history = {PickedColor(0, 0, 1, 1)};
        ColorPickerTool& picker = makeTool(stored);
        pickPixel(QPoint(40, 30), qRgb(255, 128, 0));

        EXPECT_EQ(clipboardText(), c.text);
        const std::vector<PickedColor> history = picker.settings.value().history;
        ASSERT_EQ(history.size(), 2u);
        EXPECT_EQ(history[0].hex(), "#FF8000");
        EXPECT_EQ(history[1].hex(), "#0000FF");
        EXPECT_FALSE(picker.picking());
        // Stored at once, and the toast tells what was copied, right below and beside the click.
        const std::optional<std::string> bytes = defaults->getData("tool.color-picker");
        // Read straight after the click with no event loop in between, so a save put off until
        // later would fail here.
        ASSERT_TRUE(bytes);
        EXPECT_EQ(nlohmann::json::parse(*bytes).at("history").size(), 2u);
        ASSERT_NE(picker.toast(), nullptr);
        EXPECT_TRUE(picker.toast()->isVisible());
        EXPECT_EQ(picker.toast()->heading(), QStringLiteral("Copied"));
        EXPECT_EQ(picker.toast()->text().toStdString(), c.text);
        EXPECT_EQ(picker.toast()->pos(), QPoint(40 + 14, 30 + 14));
        EXPECT_FALSE(picker.loupe()->isVisible()) << "the loupe goes with the session";
    }
}

TEST_F(ColorPickerToolTest, TheHistoryKeepsTwentyAndARepeatMovesToTheTop) {
    ColorPickerTool& picker = makeTool();
    // Only red differs, from 0 to 20, so the red byte tells which pick an entry is. Twenty-one
    // picks against a limit of 20 push out red 0 and leave 20 in front.
    for (int i = 0; i < 21; ++i) pickPixel(QPoint(10 + i, 10), qRgb(i, 100, 200));
    std::vector<PickedColor> history = picker.settings.value().history;
    ASSERT_EQ(history.size(), 20u);
    EXPECT_EQ(history.front().hex(), PickedColor(20 / 255.0, 100 / 255.0, 200 / 255.0, 1).hex());
    for (const PickedColor& c : history) EXPECT_NE(c.redByte(), 0) << "the oldest pick is dropped";

    pickPixel(QPoint(500, 500), qRgb(5, 100, 200)); // the sixth pick again
    history = picker.settings.value().history;
    // Red 5 was still in the list, so it moves instead of being added and nothing else is dropped.
    ASSERT_EQ(history.size(), 20u);
    EXPECT_EQ(history.front().redByte(), 5);
    EXPECT_EQ(std::count_if(history.begin(), history.end(), [](const PickedColor& c) { return c.redByte() == 5; }), 1);
}

TEST_F(ColorPickerToolTest, EscapeLeavesTheClipboardAndHistoryAlone) {
    clipboard.copyFromElsewhere({{QStringLiteral("text/plain;charset=utf-8"), "the user's text"}});
    ColorPickerTool& picker = makeTool();
    picker.pick();
    ASSERT_TRUE(picker.picking());
    sampler.movePointer(QPoint(200, 200));
    ASSERT_NE(picker.loupe(), nullptr);
    EXPECT_TRUE(picker.loupe()->isVisible());
    ASSERT_TRUE(sampler.pressEscape());

    EXPECT_FALSE(picker.picking());
    // Text copied by the other program is not counted among the writes; an entry here would come
    // from the picker.
    EXPECT_TRUE(clipboard.writes().empty());
    EXPECT_EQ(clipboard.formats().value(QStringLiteral("text/plain;charset=utf-8")), "the user's text");
    EXPECT_TRUE(picker.settings.value().history.empty());
    // The toast may not exist before it is first needed, so no toast and a hidden one are both
    // right.
    EXPECT_TRUE(picker.toast() == nullptr || !picker.toast()->isVisible());
    EXPECT_FALSE(picker.loupe()->isVisible());

    // The next pick starts normally.
    pickPixel(QPoint(1, 1), qRgb(1, 2, 3));
    EXPECT_EQ(clipboardText(), "#010203");
}

TEST_F(ColorPickerToolTest, APickWhileOneRunsIsIgnored) {
    ColorPickerTool& picker = makeTool();
    picker.pick();
    picker.pick();
    EXPECT_EQ(sampler.begins(), 1);
    ASSERT_TRUE(sampler.click(QPoint(3, 3)));
    // The click ended the first session, so this call is no longer ignored and the count of begins
    // goes from 1 to 2.
    picker.pick();
    EXPECT_EQ(sampler.begins(), 2);
}

TEST_F(ColorPickerToolTest, AGrabHeldElsewhereIsToldAndStartsNothing) {
    const QString reason = QStringLiteral("Another program is holding the pointer.");
    sampler.setGrabRefusal(reason);
    ColorPickerTool& picker = makeTool();
    int told = 0;
    QObject::connect(&picker, &ColorPickerTool::pickErrorChanged, &picker, [&] { ++told; });
    picker.pick();
    EXPECT_FALSE(picker.picking());
    EXPECT_EQ(picker.pickError(), reason);
    EXPECT_EQ(told, 1);
    ASSERT_NE(picker.toast(), nullptr);
    EXPECT_TRUE(picker.toast()->isVisible());
    EXPECT_EQ(picker.toast()->heading(), reason);
    // The toast is shared with successful picks, so it must not show a colour beside an error.
    EXPECT_FALSE(picker.toast()->color().has_value());
    EXPECT_TRUE(clipboard.writes().empty());

    // Once the other program lets go, a pick starts and the reason is gone.
    sampler.setGrabRefusal({});
    picker.pick();
    EXPECT_TRUE(picker.picking());
    EXPECT_TRUE(picker.pickError().isEmpty());
    // Clearing the reason is announced as well: one signal when it was set and one when the new
    // pick removed it.
    EXPECT_EQ(told, 2);
}

TEST_F(ColorPickerToolTest, TheHotKeyFollowsTheSettingsAndStartsAPick) {
    const HotKeySpec ctrlAltC{8, 6144, "Ctrl+Alt+C"};
    const HotKeySpec ctrlAltV{9, 6144, "Ctrl+Alt+V"};
    ColorPickerSettings stored;
    stored.hotKey = ctrlAltC;
    ColorPickerTool& picker = makeTool(stored);
    picker.start();
    ASSERT_EQ(grabber.registered().size(), 1u);
    const KeyCombination combination = grabber.registered().begin()->second;
    EXPECT_EQ(combination, *HotKeyCenter::combinationFor(ctrlAltC));
    // Later checks compare with this count, so they measure what each change adds and not how many
    // calls the start needed.
    const int calls = grabber.registerCalls();

    // Saving the same key again registers nothing; another key re-registers once; none removes it.
    picker.settings.update([](ColorPickerSettings& s) { s.format = ColorFormat::rgb; });
    EXPECT_EQ(grabber.registerCalls(), calls);
    picker.settings.update([&](ColorPickerSettings& s) { s.hotKey = ctrlAltV; });
    EXPECT_EQ(grabber.registerCalls(), calls + 1);
    EXPECT_EQ(grabber.registered().begin()->second, *HotKeyCenter::combinationFor(ctrlAltV));

    ASSERT_TRUE(grabber.press(*HotKeyCenter::combinationFor(ctrlAltV)));
    // The press reaches the tool through the event loop, so the pick may not have begun when press
    // returns.
    EXPECT_TRUE(processEventsUntil([&] { return sampler.begins() == 1; }, kDeadlineMs));

    picker.settings.update([](ColorPickerSettings& s) { s.hotKey.reset(); });
    EXPECT_TRUE(grabber.registered().empty());
}

TEST_F(ColorPickerToolTest, ARefusedHotKeyKeepsItsReason) {
    const HotKeySpec key{8, 6144, "Ctrl+Alt+C"};
    grabber.markTaken(*HotKeyCenter::combinationFor(key), QStringLiteral("Ctrl+Alt+C is already used by another program."));
    ColorPickerSettings stored;
    stored.hotKey = key;
    ColorPickerTool& picker = makeTool(stored);
    // The key is already taken, but nothing is asked for until start, so there is no refusal yet.
    EXPECT_FALSE(picker.hotKeyRefusal());
    picker.start();
    EXPECT_EQ(picker.hotKeyRefusal(), QStringLiteral("Ctrl+Alt+C is already used by another program."));
}

TEST_F(ColorPickerToolTest, TheMenuItemPicksAndShowsTheHotKey) {
    ColorPickerTool& picker = makeTool();
    QList<QAction*> items = picker.menuItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Pick Colour"));
    EXPECT_FALSE(items[0]->toolTip().startsWith(QStringLiteral("Shortcut")));
    items[0]->trigger();
    EXPECT_TRUE(picker.picking());
    // menuItems leaves its actions to the caller, which has to delete them.
    qDeleteAll(items);

    picker.settings.update([](ColorPickerSettings& s) { s.hotKey = HotKeySpec{8, 6144, "Ctrl+Alt+C"}; });
    items = picker.menuItems();
    EXPECT_EQ(items[0]->toolTip(), QStringLiteral("Shortcut: Ctrl+Alt+C"));
    qDeleteAll(items);
}

TEST_F(ColorPickerToolTest, ALaterToastStaysItsOwnTimeAndTheFirstHideNeverRuns) {
    ColorPickerTool& picker = makeTool();
    picker.showToast(QStringLiteral("#000000"), PickedColor(0, 0, 0, 1));
    ColorToast* toast = picker.toast();
    // The second toast comes 1 s after the first.
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    // Waits by running the event loop, not by sleeping, so that the first toast's timer could
    // really fire.
    processEventsUntil([&] { return sinceFirst.elapsed() >= 1000; }, kDeadlineMs);
    QElapsedTimer sinceSecond;
    picker.showToast(QStringLiteral("#FFFFFF"), PickedColor(1, 1, 1, 1));
    // Started after the toast is shown, so the measured time can come out slightly short but not
    // long. The bound below is 1260 ms for 1400 ms; the first toast's hide would come at about 400
    // ms, far under it.
    sinceSecond.start();
    EXPECT_EQ(picker.toast(), toast) << "one toast serves the app";
    // It stays fully shown for its own 1.4 s, then fades and goes.
    ASSERT_TRUE(processEventsUntil([&] { return !toast->fullyShown(); }, kDeadlineMs));
    // Qt's coarse timers may fire 5 % early; the first toast's hide would come after 0.4 s.
    EXPECT_GE(sinceSecond.elapsed(), ColorToast::kVisibleMs * 9 / 10);
    EXPECT_TRUE(processEventsUntil([&] { return !toast->isVisible(); }, kDeadlineMs));
    EXPECT_EQ(toast->text(), QStringLiteral("#FFFFFF"));
}

TEST(ColorToastPlacementTest, TheToastStaysInsideTheWorkArea) {
    const QSize size(120, 40);
    // The work area starts at 30, as if a panel lay across the top of the screen.
    const QList<ScreenInfo> one{ScreenInfo{"a", QRect(0, 0, 1440, 900), QRect(0, 30, 1440, 870)}};
    struct Case {
        const char* what;
        QPoint pointer;
        QList<ScreenInfo> screens;
        QPoint expected;
    };
    // The toast goes 14 right of and below the pointer and keeps 8 from the edges of the work
    // area. At (300, 880) its bottom would be 880 + 14 + 40 = 934, past 892, so it goes above, at
    // 826. At the top, 0 + 14 = 14 is raised to 30 + 8 = 38. In the 30-high area above would be 10
    // - 54 = -44, which becomes 8. With no screen nothing limits it.
    const Case cases[] = {
        {"open space: below and right", {300, 200}, one, {314, 214}},
        {"near the bottom: above the pointer", {300, 880}, one, {314, 880 - 14 - 40}},
        {"near the right edge: ends 8 inside", {1430, 200}, one, {1440 - 120 - 8, 214}},
        {"left of the work area", {-50, 200}, {ScreenInfo{"a", QRect(-100, 0, 1540, 900), QRect(0, 0, 1440, 900)}}, {8, 214}},
        {"under the panel at the top", {300, 0}, one, {314, 38}},
        {"a work area lower than the toast: the top wins", {300, 10}, {ScreenInfo{"a", QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 30)}}, {314, 8}},
        {"outside every screen: the first screen", {2000, 2000}, one, {1440 - 120 - 8, 900 - 8 - 40}},
        {"the second screen", {1500, 100}, {one[0], ScreenInfo{"b", QRect(1440, 0, 1920, 1080)}}, {1514, 114}},
        {"no screen at all", {5000, 5000}, {}, {5014, 5014}},
    };
    for (const Case& c : cases) EXPECT_EQ(ColorToast::origin(c.pointer, size, c.screens), c.expected) << c.what;
}

TEST(ColorLoupePlacementTest, TheLoupeNeverCoversThePixelsItShows) {
    const QList<ScreenInfo> screens{ScreenInfo{"a", QRect(0, 0, 1440, 900)}};
    const QSize size(130, 150);
    // All four corners, the middle and two points near the right and bottom edges, where a 130 by
    // 150 loupe has no room on one side.
    for (QPoint pointer : {QPoint(0, 0), QPoint(1439, 899), QPoint(1439, 0), QPoint(0, 899), QPoint(700, 450),
                           QPoint(1400, 450), QPoint(700, 880)}) {
        const QRect loupe(ColorLoupe::origin(pointer, size, screens), size);
        EXPECT_FALSE(loupe.intersects(ColorLoupe::sampledArea(pointer))) << pointer.x() << "," << pointer.y();
        // Both checks are needed together. At (1439, 899) the loupe fits only from (1310, 750) or
        // further up and left, and just pushing it back inside could lay it over the pixels being
        // sampled.
        EXPECT_TRUE(screens[0].frame.contains(loupe)) << pointer.x() << "," << pointer.y();
    }
}

} // namespace
} // namespace tocka::testing
