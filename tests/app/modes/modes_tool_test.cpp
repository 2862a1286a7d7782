/*
 * Drives the modes tool through its own calls, bus posts, faked key presses and its menu, and
 * checks what it wrote and announced. A test may seed preferences with edit() and a stored record
 * through makeTool(), then acts and reads the rig's logs or the record parsed back out of the
 * defaults store. The logs run on through a test, so prefsChanges[2] is its third real change;
 * edit() leaves no entry there. Tests about bus requests or the announcement at startup call
 * start() first, while the others work on a tool that is not started.
 */
#include <QAction>
#include <QMenu>
#include <QPointer>

#include <gtest/gtest.h>

#include "app/tools/modes/modes_tool.h"
#include "tests/app/modes/modes_rig.h"
#include "tests/app/qt_test_printers.h"

namespace tocka::testing {
namespace {

// The symbol is fixed, so tests vary only the id, the name and the values. Without values the mode
// sets no preference.
FocusMode customMode(std::string id, std::string name, ModeFieldValues values = {}) {
    return FocusMode(std::move(id), std::move(name), "bolt", values);
}

// Adds nothing but a suite name. The test framework builds a new rig for each test, so no record,
// log or grabbed key carries over.
class ModesToolTest : public ModesRig {};

TEST_F(ModesToolTest, SwitchingAppliesInOneWriteAndClearingRestoresOnlyWhatTheUserLeftAlone) {
    // These values differ from the ones "focus" writes, so the checks can tell the user's settings
    // from the mode's.
    edit([](Prefs& p) {
        p.pressVolume = 0.6;
        p.releaseVolume = 0.4;
        p.scrollVolume = 0.3;
        p.petEnabled = true;
    });
    ModesTool& modes = makeTool();
    modes.start();

    modes.toggleMode("focus");
    // Four fields change here, yet one entry is expected: a separate write per field would log
    // more and let observers see a half-applied mode.
    ASSERT_EQ(prefsChanges.size(), 1u) << "one assignment per switch";
    EXPECT_EQ(prefsChanges[0].pressVolume, 0.15);
    EXPECT_EQ(prefsChanges[0].releaseVolume, 0.1);
    EXPECT_EQ(prefsChanges[0].scrollVolume, 0.05);
    EXPECT_FALSE(prefsChanges[0].petEnabled);
    EXPECT_EQ(storedRecord().state.activeID, "focus");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(objectOf(posts[0]), "focus");
    // A post with a "source" entry is taken as a request, so the tool's own announcements carry
    // none.
    EXPECT_TRUE(posts[0].userInfo.isEmpty());

    // Straight to another mode: the fields only "focus" set come back in the same write.
    modes.toggleMode("quiet");
    ASSERT_EQ(prefsChanges.size(), 2u);
    EXPECT_EQ(prefsChanges[1].pressVolume, 0);
    EXPECT_TRUE(prefsChanges[1].petEnabled);
    EXPECT_EQ(objectOf(posts.back()), "quiet");

    // The user moves one volume while "quiet" is on; clearing leaves that one alone.
    edit([](Prefs& p) { p.scrollVolume = 0.25; });
    // Toggling the mode that is on clears it. The press volume returns to 0.6, the value from
    // before "focus", and not to the 0.15 that "quiet" found: the saved originals survive a switch
    // between modes. The scroll volume no longer matches what the mode applied, so 0.25 stays
    // instead of going back to 0.3.
    modes.toggleMode("quiet");
    ASSERT_EQ(prefsChanges.size(), 3u);
    EXPECT_EQ(prefsChanges[2].pressVolume, 0.6);
    EXPECT_EQ(prefsChanges[2].releaseVolume, 0.4);
    EXPECT_EQ(prefsChanges[2].scrollVolume, 0.25);
    EXPECT_TRUE(prefsChanges[2].petEnabled);
    EXPECT_FALSE(prefsChanges[2].hapticsEnabled);
    // Equality with a default state covers the saved and applied values as well as the active id,
    // so nothing is left to restore a second time.
    EXPECT_EQ(storedRecord().state, ModeState{});
    ASSERT_EQ(posts.size(), 3u);
    // Checked directly because objectOf() gives "" both for an invalid object and for an empty
    // string.
    EXPECT_FALSE(posts[2].object.isValid());
}

TEST_F(ModesToolTest, NumbersOfAStoredModeAreWrittenClamped) {
    ModesSettings stored;
    // Out-of-range numbers can sit in a record; the limits are applied when the mode is switched
    // on, so 1.4 is written as 1.0 and -0.2 as 0.0.
    stored.custom = {customMode("custom-00c0ffee", "Loud",
                                {{ModeField::pressVolume, ModeValue::number(1.4)},
                                 {ModeField::releaseVolume, ModeValue::number(-0.2)}})};
    ModesTool& modes = makeTool(stored);
    modes.toggleMode("custom-00c0ffee");
    ASSERT_EQ(prefsChanges.size(), 1u);
    EXPECT_EQ(prefsChanges[0].pressVolume, 1.0);
    EXPECT_EQ(prefsChanges[0].releaseVolume, 0.0);
}

TEST_F(ModesToolTest, RequestsOnTheBusSwitchAndAnnouncementsNeverDo) {
    ModesTool& modes = makeTool();
    modes.start();
    // The presence of "source" makes a post a request, whatever its value: a later step passes the
    // number 1 and still switches.
    const QVariantMap fromMCP{{QStringLiteral("source"), QStringLiteral("mcp")}};
    struct Step {
        const char* what;
        QVariant object;
        QVariantMap userInfo;
        std::optional<std::string> activeAfter;
        bool announced;
    };
    // The steps share one tool and depend on their order, each starting from the mode the last one
    // left. The object 7 is announced as a clear only because "quiet" was on; an unknown string,
    // in contrast, changes nothing.
    const Step steps[] = {
        {"an announcement from elsewhere", QStringLiteral("code"), {}, std::nullopt, false},
        {"a request for an unknown id", QStringLiteral("deep-work"), fromMCP, std::nullopt, false},
        {"a request to clear while none is on", QVariant(), fromMCP, std::nullopt, false},
        {"a request for code", QStringLiteral("code"), fromMCP, "code", true},
        {"the same request again", QStringLiteral("code"), fromMCP, "code", false},
        {"a request for quiet while code is on", QStringLiteral("quiet"), fromMCP, "quiet", true},
        {"a request whose object is a number", QVariant(7), fromMCP, std::nullopt, true},
        {"a request for focus from any source", QStringLiteral("focus"), {{QStringLiteral("source"), 1}}, "focus",
         true},
        {"a request without an object", QVariant(), fromMCP, std::nullopt, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Emptied for each step so that index 0 is the test's own post and index 1, if present, is
        // the tool's answer. Both are logged by the time post() returns.
        posts.clear();
        bus.post(QString::fromLatin1(NotificationBus::modeChanged), step.object, step.userInfo);
        EXPECT_EQ(modes.activeID(), step.activeAfter);
        // The post itself, then the announcement when the tool switched.
        ASSERT_EQ(posts.size(), step.announced ? 2u : 1u);
        if (step.announced) {
            EXPECT_EQ(objectOf(posts[1]), step.activeAfter.value_or(""));
            EXPECT_TRUE(posts[1].userInfo.isEmpty());
        }
    }
}

TEST_F(ModesToolTest, StartAnnouncesTheModeStillOnWithoutWritingThePreferences) {
    ModesSettings stored;
    stored.state.activeID = "focus";
    // The record of a mode left on: 0.6 is the user's value to put back, 0.15 the one the mode
    // wrote.
    stored.state.saved = {{"pressVolume", ModeValue::number(0.6)}};
    stored.state.applied = {{"pressVolume", ModeValue::number(0.15)}};
    stored.hotKeys = {{"code", *HotKeySpec::fromEvent(54, 4 | 8)}}; // Ctrl+Alt+C
    ModesTool& modes = makeTool(stored);
    modes.start();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(objectOf(posts[0]), "focus");
    // Starting must not apply the mode again, since that could overwrite what the user changed
    // while it was on.
    EXPECT_TRUE(prefsChanges.empty());
    // A hot key is registered under "modes." plus the mode id, and only for modes that have a key
    // stored.
    EXPECT_EQ(modes.registeredHotKeyIDs(), (std::set<std::string>{"modes.code"}));

    // The hot key toggles its mode.
    ASSERT_TRUE(grabber.press(*HotKeyCenter::combinationFor(stored.hotKeys.at("code"))));
    // The press is awaited through the event loop. The first one goes from "focus" straight to
    // "code"; the second finds "code" on and clears it.
    ASSERT_TRUE(processEventsUntil([&] { return modes.activeID() == "code"; }, kDeadlineMs));
    ASSERT_TRUE(grabber.press(*HotKeyCenter::combinationFor(stored.hotKeys.at("code"))));
    ASSERT_TRUE(processEventsUntil([&] { return !modes.activeID(); }, kDeadlineMs));
}

TEST_F(ModesToolTest, ARefusedHotKeyIsKeptWithItsReasonAndItsIdStaysRegistered) {
    ModesTool& modes = makeTool();
    const HotKeySpec key = *HotKeySpec::fromEvent(54, 4 | 8);
    // Has to come before setHotKey(), because the refusal arises when the key is registered.
    grabber.markTaken(*HotKeyCenter::combinationFor(key),
                      QStringLiteral("Ctrl+Alt+C is already used by another program."));
    modes.setHotKey(key, "code");
    EXPECT_EQ(storedRecord().hotKeys.at("code"), key);
    EXPECT_EQ(modes.registeredHotKeyIDs(), (std::set<std::string>{"modes.code"}));
    EXPECT_EQ(modes.hotKeyRefusal("code"), QStringLiteral("Ctrl+Alt+C is already used by another program."));
    EXPECT_EQ(modes.hotKeyRefusal("focus"), std::nullopt);

    // Clearing it removes the key and the refusal.
    modes.setHotKey(std::nullopt, "code");
    EXPECT_TRUE(storedRecord().hotKeys.empty());
    EXPECT_TRUE(modes.registeredHotKeyIDs().empty());
    // The centre has to forget its result too, or the old reason would outlive the key.
    EXPECT_EQ(hotKeys->lastResult("modes.code"), std::nullopt);
}

TEST_F(ModesToolTest, AddModeDrawsAgainWhileTheIdIsTaken) {
    ModesSettings stored;
    stored.custom = {customMode("custom-aaaaaaaa", "Mine")};
    stored.edited = {FocusMode("code", "Coding", "book")};
    // The first draw is taken by a custom mode, the second by a built-in one, and only the third
    // is free.
    std::vector<std::string> draws{"custom-aaaaaaaa", "code", "custom-bbbbbbbb"};
    ModesTool& modes = makeTool(stored, [&draws] {
        std::string next = draws.front();
        // The last draw is never removed, so from then on the source repeats "custom-bbbbbbbb",
        // which the second addMode() below finds taken.
        if (draws.size() > 1) draws.erase(draws.begin());
        return next;
    });
    const FocusMode added = modes.addMode();
    EXPECT_EQ(added.id, "custom-bbbbbbbb");
    EXPECT_EQ(added.name, "My mode");
    EXPECT_EQ(added.symbol, "star");
    EXPECT_EQ(added.values, (std::map<std::string, ModeValue>{{"pressVolume", ModeValue::number(0.4)}}));
    ASSERT_EQ(storedRecord().custom.size(), 2u);
    EXPECT_EQ(storedRecord().custom[1], added);

    // A source that only ever gives taken ids still ends with a free one.
    const FocusMode next = modes.addMode();
    EXPECT_EQ(next.id, "custom-00000000");
    EXPECT_EQ(storedRecord().custom.size(), 3u);

    for (int i = 0; i < 4; ++i) {
        const std::string random = ModesTool::randomCustomID();
        // Seven characters of "custom-" plus eight hexadecimal digits make 15.
        EXPECT_EQ(random.size(), 15u) << random;
        EXPECT_EQ(random.rfind("custom-", 0), 0u) << random;
        EXPECT_EQ(random.find_first_not_of("0123456789abcdef", 7), std::string::npos) << random;
    }
}

TEST_F(ModesToolTest, DuplicateCustomIdsAreShownOnceWithOneLogLine) {
    ModesSettings stored;
    // One id collides with a built-in mode and two collide with each other. The built-in and the
    // first custom holder win, which leaves five built-ins and one custom mode: six.
    stored.custom = {customMode("code", "Not code"), customMode("custom-11111111", "First"),
                     customMode("custom-11111111", "Second")};
    ModesTool& modes = makeTool(stored);
    for (int i = 0; i < 3; ++i) {
        const std::vector<FocusMode> shown = modes.allModes();
        ASSERT_EQ(shown.size(), 6u);
        EXPECT_EQ(shown[1].name, "Code");
        EXPECT_EQ(shown[5].name, "First");
        // menuItems() hands its actions to the caller, so the test deletes the one it gets.
        // Building the menu also goes through the duplicates and must not log again.
        delete modes.menuItems().front();
    }
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("\"code\", \"custom-11111111\""), std::string::npos) << logged[0];
    // All three stay stored.
    EXPECT_EQ(modes.settings.value().custom.size(), 3u);
}

TEST_F(ModesToolTest, EditingKeepsCopiesOnlyWhereTheyDifferAndDeletingTheActiveModePutsValuesBack) {
    edit([](Prefs& p) { p.pressVolume = 0.7; });
    ModesTool& modes = makeTool();
    FocusMode code = *FocusMode::builtIn("code");
    code.setValue(ModeValue::number(0.5), ModeField::pressVolume);
    // A changed built-in is stored under `edited`, not `custom`, and takes the built-in's place in
    // the list.
    modes.saveMode(code);
    EXPECT_EQ(storedRecord().edited, std::vector<FocusMode>{code});
    EXPECT_EQ(modes.allModes()[1], code);
    modes.saveMode(*FocusMode::builtIn("code"));
    EXPECT_TRUE(storedRecord().edited.empty()) << "a copy equal to the built-in is not kept";

    const FocusMode mine = modes.addMode();
    modes.setHotKey(*HotKeySpec::fromEvent(54, 4 | 8), mine.id);
    // Switching on saves the user's 0.7 and writes the new mode's 0.4; the deletion below relies
    // on that saved value.
    modes.toggleMode(mine.id);
    EXPECT_EQ(prefs->prefs().pressVolume, 0.4);
    FocusMode renamed = mine;
    renamed.name = "";
    modes.saveMode(renamed);
    EXPECT_EQ(prefs->prefs().pressVolume, 0.4) << "saving never touches the preferences";
    EXPECT_EQ(storedRecord().custom.at(0).name, "");

    // Deleting a mode that is on also has to clear it, otherwise 0.4 would stay with no mode left
    // to undo it. Its hot key goes from the record, the tool and the grabber.
    modes.deleteMode(renamed);
    EXPECT_EQ(prefs->prefs().pressVolume, 0.7);
    EXPECT_EQ(modes.activeID(), std::nullopt);
    EXPECT_TRUE(storedRecord().custom.empty());
    EXPECT_TRUE(storedRecord().hotKeys.empty());
    EXPECT_TRUE(modes.registeredHotKeyIDs().empty());
    EXPECT_TRUE(grabber.registered().empty());
}

TEST_F(ModesToolTest, TheModeSubmenuSwitchesAndClears) {
    ModesSettings stored;
    stored.custom = {customMode("custom-22222222", "Rock & Roll " + std::string(200, 'x'))};
    ModesTool& modes = makeTool(stored);

    // Each call builds a new menu owned by the returned pointer. Assigning to `item` destroys the
    // previous menu, so `menu` must be fetched again afterwards.
    auto build = [&] { return std::unique_ptr<QAction>(modes.menuItems().front()); };
    auto titles = [](QMenu* menu) {
        QStringList list;
        for (QAction* a : menu->actions()) list << (a->isSeparator() ? QStringLiteral("--") : a->text());
        return list;
    };
    auto item = build();
    EXPECT_EQ(item->text(), "Mode");
    QMenu* menu = item->menu();
    ASSERT_NE(menu, nullptr);
    const QStringList shown = titles(menu);
    // Five built-ins, one custom mode, a separator and two commands make nine, which puts "Clear
    // Mode" at index 7 and the dashboard at 8.
    ASSERT_EQ(shown.size(), 9);
    EXPECT_EQ(shown.mid(0, 5), (QStringList{"Record", "Code", "Focus", "Call", "Quiet"}));
    // A single "&" in a menu text marks a shortcut letter, so a literal one has to be doubled.
    EXPECT_TRUE(shown[5].startsWith("Rock && Roll xx")) << shown[5].toStdString();
    EXPECT_TRUE(shown[5].endsWith(QChar(0x2026))) << "a long name is cut short";
    EXPECT_EQ(shown.mid(6), (QStringList{"--", "Clear Mode", "Modes Dashboard…"}));
    EXPECT_FALSE(menu->actions()[7]->isEnabled());
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(menu->actions()[i]->isChecked());

    menu->actions()[1]->trigger(); // Code
    EXPECT_EQ(modes.activeID(), "code");
    item = build();
    EXPECT_EQ(item->text(), "Mode: Code");
    menu = item->menu();
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    EXPECT_FALSE(menu->actions()[2]->isChecked());
    ASSERT_TRUE(menu->actions()[7]->isEnabled());
    menu->actions()[7]->trigger(); // Clear Mode
    EXPECT_EQ(modes.activeID(), std::nullopt);

    item = build();
    item->menu()->actions()[8]->trigger(); // Modes Dashboard…
    EXPECT_NE(windows->window(QStringLiteral("focus.modes")), nullptr);
    // An action does not own the menu set on it, so the tool must tie the two together. The
    // guarded pointer turns null once the menu is destroyed.
    QPointer<QMenu> submenu = item->menu();
    item.reset();
    EXPECT_TRUE(submenu.isNull()) << "the submenu goes with its item";
}

} // namespace
} // namespace tocka::testing
