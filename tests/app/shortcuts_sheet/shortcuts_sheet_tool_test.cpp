/*
 * Drives ShortcutsSheetTool from hot key to window, with fakes for the front app, the menu reader,
 * the held keys and the clock. A showing picks an app, has its menus read and turns them into
 * groups; pins and the search query then shape displayedGroups(), which the window draws. Reads,
 * key polling and redraws finish through the event loop, so tests wait with processEventsUntil
 * before they check. The last test works through the settings pane, which shares its settings with
 * the tool and the store.
 */
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/settings/controls/hot_key_recorder.h"
#include "app/shell/hot_key_center.h"
#include "app/tools/shortcuts_sheet/shortcuts_sheet_pane.h"
#include "app/tools/shortcuts_sheet/shortcuts_sheet_tool.h"
#include "app/tools/shortcuts_sheet/shortcuts_sheet_window.h"
#include "core/foundation/defaults_store.h"
#include "platform/fake/fake_front_app_watcher.h"
#include "platform/fake/fake_held_keys.h"
#include "platform/fake/fake_hot_key_grabber.h"
#include "platform/fake/fake_menu_reader.h"
#include "tests/app/event_loop.h"

namespace tocka::testing {
namespace {

// Given to the tool as its own process id and to the fixture's tocka app, so that the tool can
// meet itself in front.
constexpr qint64 kOwnPid = 4242;

// Makes a menu when given children and no character, or a shortcut when given a character alone.
MenuNode sheetItem(std::string title, std::optional<std::string> character = std::nullopt,
                   std::vector<MenuNode> children = {}) {
    return MenuNode{std::move(title), std::move(character), 12, std::nullopt, std::move(children)};
}

// Two menus of two shortcuts each. The tests count on these titles: they give the two groups, and
// paths such as "Edit > Paste" are the keys for pins.
MenuRead editorMenus() {
    MenuRead read;
    read.menuBar = {sheetItem("File", std::nullopt, {sheetItem("Save", "s"), sheetItem("Open", "o")}),
                    sheetItem("Edit", std::nullopt, {sheetItem("Copy", "c"), sheetItem("Paste", "v")})};
    read.source = QStringLiteral("atspi");
    return read;
}

class ShortcutsSheetToolTest : public ::testing::Test {
protected:
    // The store is built from dir, and hotKeys below from grabber, so dir has to stay declared
    // before defaults and grabber before hotKeys.
    ShortcutsSheetToolTest() : defaults(std::make_shared<DefaultsStore>(dir.filePath("defaults.json").toStdString())) {
        editor = AppInfo{QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), QString(), 501, 0x400001};
        own = AppInfo{QStringLiteral("com.tocka.app"), QStringLiteral("tocka"), QString(), kOwnPid, 0x600001};
        apps.launch(editor);
        apps.launch(own);
        // The editor is in front when a test begins, with tocka running as well.
        apps.activate(editor);
        reader.setAnswer(editorMenus());
    }

    // Starts the tool on stored settings. Passing std::nullopt gives a tool without a hot key, as
    // the pane test needs.
    ShortcutsSheetTool& makeTool(std::optional<HotKeySpec> key = ShortcutsSheetSettings::suggestedHotKey()) {
        ShortcutsSheetSettings stored;
        stored.hotKey = key;
        // Stored before the tool is built on the same store, so that the key is there when the
        // tool looks for its settings.
        defaults->setData("tool.shortcuts-sheet", *encodeToolSettings(stored));
        // The services reach into the fixture through this, so the tool must not outlive it. The
        // focus service moves no real focus; it records the window it was asked for.
        tool = std::make_unique<ShortcutsSheetTool>(
            ShortcutsSheetTool::Services{[this]() -> HotKeyCenter& { return hotKeys; },
                                         [this]() -> FrontAppWatcher* { return &apps; },
                                         [this]() -> MenuReader& { return reader; },
                                         [this]() -> HeldKeys& { return held; },
                                         [this](quint32 window) { focused.push_back(window); }, &clock, kOwnPid},
            defaults);
        tool->start();
        // Gives work posted by start() the chance to run before a test looks at the hot key
        // registrations.
        QCoreApplication::processEvents();
        return *tool;
    }

    // Sets Ctrl and Alt together. The hold test also lets go of Alt alone, which already counts as
    // a release.
    void holdCtrlAlt(bool down) { held.held = KeyModifiers{down, down, false, false}; }

    // Both conditions are needed: readsUnderWay() also counts stale reads that are still being
    // stopped, and they could disturb the next step of a test.
    bool readDone() {
        return processEventsUntil([&] { return !tool->loading() && tool->readsUnderWay() == 0; }, 20'000);
    }

    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> defaults;
    FakeHotKeyGrabber grabber;
    HotKeyCenter hotKeys{grabber};
    FakeFrontAppWatcher apps;
    FakeMenuReader reader;
    FakeHeldKeys held;
    // Moves only when a test advances it, so the length of a hold is exact however slowly the test
    // runs.
    ManualClock clock;
    // Windows that were given the focus back, in order.
    std::vector<quint32> focused;
    AppInfo editor;
    AppInfo own;
    // Declared last and so destroyed first, while the fakes its services return still exist.
    std::unique_ptr<ShortcutsSheetTool> tool;
};

TEST_F(ShortcutsSheetToolTest, AHoldHidesOnReleaseAndATapStaysWithTheFocusUntilTheHotKeyAgain) {
    ShortcutsSheetTool& sheet = makeTool();
    ASSERT_TRUE(hotKeys.registrations().count(ShortcutsSheetTool::kShowHotKeyID));

    // Held for a second: the sheet shows the editor's menus, then goes with the modifiers.
    holdCtrlAlt(true);
    // The modifiers are already down at this point; otherwise the first poll would see a release
    // and take the press for a tap.
    sheet.handleHotKey();
    ASSERT_TRUE(sheet.visible());
    ASSERT_TRUE(readDone());
    EXPECT_EQ(reader.lastTarget().window, editor.window);
    EXPECT_EQ(reader.lastTarget().pid, editor.pid);
    EXPECT_EQ(sheet.appName(), QStringLiteral("Editor"));
    ASSERT_EQ(sheet.groups().size(), 2u);
    // The reader delivers the bare character "s", and the tool turns it into the text "Ctrl+S".
    EXPECT_EQ(sheet.groups()[0].items[0].keys, "Ctrl+S");
    ShortcutsSheetWindow* window = sheet.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->searchField()->isVisible());
    EXPECT_EQ(window->hintLabel()->text(), ShortcutsSheetWindow::holdHint());
    // Remembered to show below that the release was noticed by polling the held keys, as no key
    // release event is sent here.
    const int polls = held.polls;
    sheet.handleHotKey(); // a press while held does nothing
    EXPECT_TRUE(sheet.visible());
    // The time between press and release decides what happens: after 1.0 the sheet hides, while
    // after 0.1 further down it stays.
    clock.advance(1.0);
    held.held = KeyModifiers{true, false, false, false}; // Alt goes first: released
    ASSERT_TRUE(processEventsUntil([&] { return !sheet.visible(); }));
    EXPECT_GT(held.polls, polls);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(focused.empty()) << "a held sheet never took the focus";

    // A tap: let go at once; the sheet stays, sticky, with the search field and its hint.
    sheet.handleHotKey();
    // The clock moves before any event is processed, so the next poll sees the keys up after 0.1
    // and makes the sheet sticky.
    clock.advance(0.1);
    holdCtrlAlt(false);
    ASSERT_TRUE(processEventsUntil([&] { return sheet.sticky(); }));
    // Once the sheet is sticky a release means nothing any more, so the polling has to stop.
    EXPECT_FALSE(sheet.holdPolling());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->searchField()->isVisible());
    EXPECT_EQ(window->hintLabel()->text(), ShortcutsSheetWindow::stickyHint());
    sheet.handleHotKey(); // the hot key again closes it and gives the editor its focus back
    EXPECT_FALSE(sheet.visible());
    // Exactly one entry: neither the held showing nor the change to sticky asked for a focus
    // change.
    EXPECT_EQ(focused, std::vector<quint32>{editor.window});

    // A sticky sheet closes on Esc too.
    sheet.show();
    clock.advance(0.05);
    // show() takes the same path without a hot key press. No modifiers are down, so polling soon
    // finds them released and the sheet turns sticky.
    ASSERT_TRUE(processEventsUntil([&] { return sheet.sticky(); }));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &escape);
    EXPECT_FALSE(sheet.visible());
}

TEST_F(ShortcutsSheetToolTest, TockaInFrontShowsTheLastOtherAppUntilThatAppQuits) {
    ShortcutsSheetTool& sheet = makeTool();
    // The editor was in front before, and the tool has to remember it, since the watcher now names
    // tocka.
    apps.activate(own);
    sheet.show();
    ASSERT_TRUE(readDone());
    EXPECT_EQ(sheet.appName(), QStringLiteral("Editor"));
    EXPECT_EQ(reader.lastTarget().pid, editor.pid);
    sheet.hide();

    // With the editor gone there is no other app to fall back on, so the sheet shows a message
    // instead of menus.
    apps.quit(editor.id);
    sheet.show();
    EXPECT_EQ(sheet.message(), ShortcutsSheetTool::noOtherAppMessage());
    EXPECT_EQ(sheet.appName(), QStringLiteral("This app"));
    // The one read is from the first showing; the second started none.
    EXPECT_EQ(reader.reads(), 1) << "nothing is read of tocka itself";
    sheet.hide();

    apps.activate(std::nullopt);
    sheet.show();
    EXPECT_EQ(sheet.message(), ShortcutsSheetTool::noOtherAppMessage());
}

TEST_F(ShortcutsSheetToolTest, OneReaderAtATimeStaleReadsStopAndAreDropped) {
    ShortcutsSheetTool& sheet = makeTool();
    // Keeps reads from finishing until release(), which stands in for an app that does not answer.
    reader.hold();
    sheet.show();
    ASSERT_TRUE(processEventsUntil([&] { return reader.running() == 1; }));
    EXPECT_TRUE(sheet.loading());
    EXPECT_TRUE(sheet.window()->busyBar()->isVisible());
    // Presses over a hung app: each new showing stops the read before it; none piles up.
    for (int i = 0; i < 5; ++i) sheet.show();
    ASSERT_TRUE(processEventsUntil([&] { return sheet.readsUnderWay() == 1; }));
    EXPECT_LE(reader.running(), 1);
    // There were six showings, one above and five in the loop. At most the first and the last
    // start a read; the four between went stale while they waited.
    EXPECT_LE(reader.reads(), 2) << "reads that waited and went stale never start";
    EXPECT_GE(reader.stopped(), 1);
    // Hiding stops the last one; its late result does not land in the next showing.
    sheet.hide();
    // The reader is still on hold, so the count can reach 0 only because the read was stopped, not
    // because it was answered.
    ASSERT_TRUE(processEventsUntil([&] { return sheet.readsUnderWay() == 0; }));
    reader.release();
    // A different answer from the editor's. If the old result landed late there would be two
    // groups, File and Edit, in place of the single View.
    MenuRead other;
    other.menuBar = {sheetItem("View", std::nullopt, {sheetItem("Zoom", "=")})};
    reader.setAnswer(other);
    sheet.show();
    ASSERT_TRUE(readDone());
    ASSERT_EQ(sheet.groups().size(), 1u);
    EXPECT_EQ(sheet.groups()[0].menu, "View");
}

TEST_F(ShortcutsSheetToolTest, MessagesForNothingReadAndANoteForAnIncompleteRead) {
    ShortcutsSheetTool& sheet = makeTool();
    MenuRead nothing;
    // The reader's reason is passed on word for word as the detail, while the message itself is
    // made from the app's name.
    nothing.failure = QStringLiteral("It publishes no menus over D-Bus and is not in the accessibility tree.");
    reader.setAnswer(nothing);
    sheet.show();
    ASSERT_TRUE(readDone());
    EXPECT_EQ(sheet.message(), QStringLiteral("Editor has no menu shortcuts tocka can read."));
    EXPECT_EQ(sheet.messageDetail(), nothing.failure);
    EXPECT_TRUE(sheet.window()->messageLabel()->isVisible());
    sheet.hide();

    MenuRead part = editorMenus();
    // An incomplete read still counts as a result: there is no message, only a note beside the
    // shortcuts that were found.
    part.incomplete = true;
    reader.setAnswer(part);
    sheet.show();
    ASSERT_TRUE(readDone());
    EXPECT_FALSE(sheet.message());
    EXPECT_TRUE(sheet.incomplete());
    EXPECT_TRUE(sheet.window()->noteLabel()->isVisible());
    EXPECT_EQ(sheet.window()->noteLabel()->text(), ShortcutsSheetTool::incompleteNote());
}

TEST_F(ShortcutsSheetToolTest, PinsSearchAndTheGrid) {
    ShortcutsSheetTool& sheet = makeTool();
    sheet.show();
    ASSERT_TRUE(readDone());
    // Paste is pinned before Save although File comes before Edit in the menus, so the checks show
    // that pins keep the order of pinning.
    sheet.togglePin("Edit > Paste");
    sheet.togglePin("File > Save");
    QCoreApplication::processEvents();
    const auto stored = nlohmann::json::parse(*defaults->getData("tool.shortcuts-sheet"));
    // Pins are stored per app, under the app's identifier and not its name.
    EXPECT_EQ(stored["pins"]["org.example.Editor"], (nlohmann::json{"Edit > Paste", "File > Save"}));
    auto groups = sheet.displayedGroups();
    // The Pinned group comes in front of File and Edit, and pinned shortcuts also stay in their
    // own menus.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].menu, "Pinned");
    EXPECT_EQ(groups[0].items[0].path, "Edit > Paste");
    ShortcutsSheetWindow* window = sheet.window();
    // The window redraws through the event loop, so its headings can lag behind displayedGroups().
    ASSERT_TRUE(processEventsUntil([&] { return window->headings().size() == 3; }));
    EXPECT_EQ(window->headings()[0]->text(), QStringLiteral("Pinned"));
    int unpinStars = 0;
    // Adds 1 for each star that would unpin. Two pins shown in two places make 4; the stars of
    // Open and Copy do not count.
    for (QToolButton* star : window->stars()) unpinStars += star->accessibleName().startsWith(QStringLiteral("Unpin "));
    EXPECT_EQ(unpinStars, 4) << "each pinned shortcut shows twice, starred";

    sheet.setQuery(QStringLiteral("save"));
    groups = sheet.displayedGroups();
    // Only Save matches, once under Pinned and once under File; Edit has nothing left and drops
    // out.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[1].menu, "File");
    // The search covers the keys as well as the titles: "ctrl v" finds Paste through Ctrl+V.
    sheet.setQuery(QStringLiteral("ctrl v"));
    EXPECT_EQ(sheet.displayedGroups()[0].items[0].path, "Edit > Paste");
    sheet.setQuery(QStringLiteral("nothing like it"));
    EXPECT_TRUE(sheet.displayedGroups().empty());
    ASSERT_NE(window->noMatchesLabel(), nullptr);
    EXPECT_EQ(window->noMatchesLabel()->text(), ShortcutsSheetWindow::noMatchesText());
    sheet.hide();
    sheet.show();
    EXPECT_TRUE(sheet.query().isEmpty()) << "each showing starts without a search";
}

TEST_F(ShortcutsSheetToolTest, ThePaneSuggestsCtrlAltSlashAndCountsFavourites) {
    ShortcutsSheetTool& sheet = makeTool(std::nullopt);
    EXPECT_FALSE(hotKeys.lastResult(ShortcutsSheetTool::kShowHotKeyID));
    ShortcutsSheetPane pane(sheet);
    QCoreApplication::processEvents();
    // The pane is never shown in this test, so isVisible() would be false for every child.
    // isHidden() tells whether the widget itself was hidden.
    EXPECT_FALSE(pane.useSuggested()->isHidden());
    EXPECT_EQ(pane.useSuggested()->text(), QStringLiteral("Use Ctrl+Alt+/"));
    EXPECT_FALSE(pane.showNow()->isEnabled());
    EXPECT_TRUE(pane.favourites()->isHidden());

    pane.useSuggested()->click();
    // A result for this identifier means that the new key has reached the hot key center, not just
    // the settings.
    ASSERT_TRUE(processEventsUntil([&] { return hotKeys.lastResult(ShortcutsSheetTool::kShowHotKeyID).has_value(); }));
    EXPECT_EQ(sheet.settings.value().hotKey, (HotKeySpec{44, 6144, "Ctrl+Alt+/"}));
    ASSERT_TRUE(processEventsUntil([&] { return pane.showNow()->isEnabled(); }));
    EXPECT_TRUE(pane.useSuggested()->isHidden());

    // The same path pinned under two app identifiers counts as two apps. The change is made in the
    // settings, and the pane has to follow it.
    sheet.settings.update([](ShortcutsSheetSettings& s) {
        s.togglePin("a", "File > Save");
        s.togglePin("b", "File > Save");
    });
    ASSERT_TRUE(processEventsUntil([&] { return !pane.favourites()->isHidden(); }));
    EXPECT_EQ(pane.favourites()->text(), QStringLiteral("Favourites saved for 2 apps."));
    EXPECT_EQ(ShortcutsSheetPane::favouritesText(1), QStringLiteral("Favourites saved for 1 app."));
    pane.clearAll()->click();
    ASSERT_TRUE(processEventsUntil([&] { return pane.favourites()->isHidden(); }));
    EXPECT_TRUE(sheet.settings.value().pins.empty());

    // A cleared hot key stays cleared after a relaunch.
    pane.recorder()->clear();
    ASSERT_TRUE(processEventsUntil([&] { return !sheet.settings.value().hotKey; }));
    EXPECT_TRUE(nlohmann::json::parse(*defaults->getData("tool.shortcuts-sheet"))["hotKey"].is_null());
    // Loading from the same store into a new object takes the place of a relaunch.
    const ShortcutsSheetSettings reloaded =
        ToolSettings<ShortcutsSheetSettings>::load(*defaults, "tool.shortcuts-sheet", ShortcutsSheetSettings{});
    EXPECT_FALSE(reloaded.hotKey);
}

} // namespace
} // namespace tocka::testing
