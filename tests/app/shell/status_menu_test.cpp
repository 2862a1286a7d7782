/*
 * Drives the status menu controller through its real menu and checks titles, check marks, enabled
 * states and the operations its items start. A rig builds the controller on first use from real
 * stores and a fake pointer tap, so what the controller is built from has to be set before the
 * first opening. Opening is simulated by emitting the menu's signal, which makes the controller
 * build its items from the current state. Triggered items either change the preferences or end up
 * as text lines in a call log that the tests compare. Items are found by their exact title, so
 * ampersands must be written doubled.
 */
#include "app/shell/status_menu.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/prefs/prefs_store.h"
#include "app/recorder/recorder_controller.h"
#include "app/settings/settings_navigation.h"
#include "app/shell/update_service.h"
#include "app/sound/sound_library.h"
#include "app/tools/tocka_tool.h"
#include "core/foundation/clock.h"
#include "core/foundation/defaults_store.h"
#include "core/prefs/prefs.h"
#include "platform/fake/fake_pointer_events.h"

namespace tocka {
namespace {

namespace fs = std::filesystem;

// A tool whose status-menu items are new actions with the given titles on every call.
class MenuTool final : public TockaTool {
public:
    MenuTool(const std::string& id, QStringList items) : TockaTool({id, id, id, id}), items_(std::move(items)) {}
    void start() override {}
    QWidget* makeSettingsPane() override { return nullptr; }
    // The actions have no parent, so whoever asks for them takes over their deletion.
    // EachOpeningBuildsNewItemsAndDropsTheOldOnes relies on this to see that an old item is really
    // destroyed.
    QList<QAction*> menuItems() override {
        QList<QAction*> actions;
        for (const QString& title : items_) actions << new QAction(title);
        return actions;
    }

private:
    QStringList items_;
};

// A catalog of its own: a family name with "&", a family without click sounds, a drag sound
// that stays out of the menu.
SoundCatalog testCatalog() {
    auto sound = [](std::string id, std::string kind, std::string family, std::string name, std::string description) {
        SoundCatalog::Sound s;
        s.id = std::move(id);
        s.kind = std::move(kind);
        s.family = std::move(family);
        s.name = std::move(name);
        s.description = std::move(description);
        return s;
    };
    SoundCatalog catalog;
    catalog.defaultSound = "pop/one";
    catalog.holdFx = "fx/hold";
    catalog.families = {{"pop", "Clicks & Pops", ""}, {"wood", "Wood", ""}, {"none", "Empty", ""}};
    // "pop/one" is the default sound, and its name and description carry the characters that need
    // escaping: "&" in a menu title and "<b>" in a tool tip. "drag/paper" belongs to a family that
    // is not in the family list, and no sound belongs to "none".
    catalog.sounds = {sound("pop/one", "click", "pop", "One & Only", "<b>not bold</b>"),
                      sound("pop/two", "click", "pop", "Two", "The second"),
                      sound("wood/knock", "click", "wood", "Knock", "A knock"),
                      sound("drag/paper", "drag", "drag", "Paper", "Dragging")};
    return catalog;
}

// Every title of a menu, "-" for a separator.
QStringList titles(const QMenu& menu) {
    QStringList result;
    for (const QAction* action : menu.actions()) result << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return result;
}

// Gives the first action whose text equals the title exactly, or null. The raw text is compared,
// so "One & Only" is found only as "One && Only". Tests that use the result without checking it
// require the item to exist.
QAction* item(const QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (action->text() == title) return action;
    }
    return nullptr;
}

// The status menu over its own store, library, tap, recorder and navigation; the app
// controller's operations are recorded.
struct Rig {
    Rig() {
        const fs::path root(dir.path().toStdString());
        fs::create_directories(root / "Sounds");
        // The catalog has to be on disk before the library is constructed on this directory. The
        // temporary stream is destroyed at the end of the statement, which closes the file and
        // writes out its contents.
        std::ofstream(root / "Sounds" / "catalog.json") << testCatalog().toJson().dump();
        fs::create_directories(root / "CustomSounds");
        library = std::make_unique<SoundLibrary>(root / "Sounds", root / "CustomSounds");
        defaults = std::make_shared<DefaultsStore>(root / "defaults.json", 3600);
        prefsStore = std::make_unique<PrefsStore>(defaults, 60'000);
        // The tap runs from the start with a handler that ignores events, because the menu and the
        // icon treat a stopped tap differently. Tests of that state call tap.stop() themselves.
        tap.start([](const PointerEvent&) {});
    }

    // The library learns of the new file only through the reload. The content is a dummy, as the
    // tests use just the file name: "Salt & Pepper.wav" becomes the ID "custom/Salt & Pepper.wav"
    // and the name "Salt & Pepper".
    void addCustomSound(const std::string& fileName) {
        std::ofstream(fs::path(dir.path().toStdString()) / "CustomSounds" / fileName) << "x";
        library->reloadCustomSounds();
    }

    // Builds the controller on the first call and returns the same one afterwards. This leaves a
    // test time to set updater and recorderActions; changing recorderActions after the first call
    // has no effect, since it is read only here.
    StatusMenuController& menu() {
        if (controller) return *controller;
        StatusMenuController::Actions actions;
        // Unlike the other recorded operations, this one also changes the preferences, so that a
        // later opening has a new state to show.
        actions.toggleEnabled = [this] {
            calls << QStringLiteral("toggleEnabled");
            Prefs p = prefsStore->prefs();
            p.enabled = !p.enabled;
            prefsStore->setPrefs(p);
        };
        actions.selectSound = [this](const std::string& id) { calls << QStringLiteral("selectSound ") + QString::fromStdString(id); };
        actions.nextSound = [this] { calls << QStringLiteral("nextSound"); };
        // Records the pane, or "-" for none, together with the tool selected in the navigation at
        // the moment of the call. A tool therefore shows up here only if the menu set it before
        // asking for the settings.
        actions.openSettings = [this](std::optional<SettingsPane> pane) {
            calls << QStringLiteral("openSettings ") + (pane ? QString::fromUtf8(toRaw(*pane).data()) : QStringLiteral("-")) +
                         QStringLiteral(" tool=") + QString::fromStdString(navigation.tool().value_or("-"));
        };
        actions.showWhatsNew = [this](bool ignore) { calls << QStringLiteral("showWhatsNew %1").arg(ignore); };
        actions.showOnboarding = [this] { calls << QStringLiteral("showOnboarding"); };
        actions.checkForUpdates = [this] { calls << QStringLiteral("checkForUpdates"); };
        actions.quit = [this] { calls << QStringLiteral("quit"); };
        // Without the flag these three operations stay unset, which is how the controller is told
        // that there is no recorder.
        if (recorderActions) {
            actions.newRecording = [this] { calls << QStringLiteral("newRecording"); };
            actions.recordArea = [this] { calls << QStringLiteral("recordArea"); };
            actions.openRecordings = [this] { calls << QStringLiteral("openRecordings"); };
        }
        controller = std::make_unique<StatusMenuController>(
            StatusMenuController::Sources{*prefsStore, *library, tap, recorder, navigation, updater,
                                          [this] { return tools; }, [this] { return recording; },
                                          [this] {
                                              // A stored sound ID counts only while the library
                                              // knows it; otherwise the catalog's default,
                                              // "pop/one", is the current sound. That is why a
                                              // custom sound must be added before the menu is
                                              // opened with it selected.
                                              const std::string id = prefsStore->prefs().soundID;
                                              return library->isKnownSound(id) ? id : library->catalog().defaultSound;
                                          }},
            std::move(actions));
        return *controller;
    }
    // What the menu shows when it opens now.
    QMenu& open() {
        // A popup emits this signal just before it appears, so emitting it by hand builds the
        // items without showing a window. The same QMenu is returned each time, but its contents
        // are rebuilt, so pointers to items and submenus from an earlier opening must not be used
        // after this call.
        emit menu().menu()->aboutToShow();
        return *menu().menu();
    }
    // Opens the menu again before looking for the title, with the same effect on older pointers as
    // open(). A missing title is reported with EXPECT because the ASSERT macros cannot be used in
    // a function that returns a value.
    QMenu& submenu(const QString& title) {
        QAction* action = item(open(), title);
        EXPECT_NE(action, nullptr) << title.toStdString();
        return *action->menu();
    }
    // Edits a copy and stores it whole, so that the change goes through setPrefs and the fields
    // the edit leaves alone keep their values.
    void editPrefs(const std::function<void(Prefs&)>& edit) {
        Prefs p = prefsStore->prefs();
        edit(p);
        prefsStore->setPrefs(p);
    }

    // Members are destroyed in reverse order, so the order here matters: the controller, declared
    // last, goes before the objects it was given, and the directory is removed after the library
    // and the stores that were opened on it.
    QTemporaryDir dir;
    std::unique_ptr<SoundLibrary> library;
    std::shared_ptr<DefaultsStore> defaults;
    std::unique_ptr<PrefsStore> prefsStore;
    FakePointerEvents tap;
    RecorderController recorder;
    SettingsNavigation navigation;
    Updater* updater = nullptr;
    // Read through a callback, so the controller sees the current list whenever it asks. The tools
    // are not owned and must outlive their use by the menu.
    std::vector<TockaTool*> tools;
    bool recording = false;
    bool recorderActions = false;
    QStringList calls;
    std::unique_ptr<StatusMenuController> controller;
};

// The menu title of the default sound "One & Only". Qt takes a single "&" in a title as the mark
// of a shortcut letter and shows "&&" as one ampersand.
const QString kSound = QStringLiteral("Sound: One && Only");

// Uses an untouched rig apart from the tools, so the list also shows that items stay in place when
// they cannot be used: the recorder entries without a recorder, and the update check without an
// updater. Tool "b" has no items and leaves neither a title nor a second separator behind.
TEST(StatusMenuTest, ListsEveryItemInOrder) {
    MenuTool a("a", {"A one", "A two"}), b("b", {}), c("c", {"C one"});
    Rig rig;
    rig.tools = {&a, &b, &c};
    EXPECT_EQ(titles(rig.open()),
              (QStringList{"tocka is on", "-", kSound, "Haptics", "Ripple", "-", "Record Screen…", "Record Area…",
                           "Recordings…", "-", "Stats", "What's New…", "-", "More Tools", "Settings…",
                           "Check for Updates… (unavailable in this build)", "-", "Quit tocka"}));
    // Tools in registry order, one separator between tools with items, "All Tools…" last.
    EXPECT_EQ(titles(rig.submenu("More Tools")), (QStringList{"A one", "A two", "-", "C one", "-", "All Tools…"}));
}

// A separator stands between two neighbouring tools when at least one of them has several items.
// With item counts 1, 1, 2, 1, 1 that gives none between A and B, one on each side of the C pair,
// and none between D and E. The last separator sets off "All Tools…".
TEST(StatusMenuTest, ToolsOfOneItemFollowEachOtherAndGroupsAreSetOff) {
    MenuTool a("a", {"A one"}), b("b", {"B one"}), c("c", {"C one", "C two"}), d("d", {"D one"}), e("e", {"E one"});
    Rig rig;
    rig.tools = {&a, &b, &c, &d, &e};
    rig.open();
    EXPECT_EQ(titles(rig.submenu("More Tools")),
              (QStringList{"A one", "B one", "-", "C one", "C two", "-", "D one", "E one", "-", "All Tools…"}));
}

// An empty registry removes the submenu altogether, while tools without items of their own still
// need it for "All Tools…". In that case no separator may precede the only entry.
TEST(StatusMenuTest, ToolsMenuDependsOnTheTools) {
    MenuTool silent("silent", {});
    struct Case {
        const char* name;
        std::vector<TockaTool*> tools;
        std::optional<QStringList> moreTools; // none: no "More Tools" at all
    };
    const std::vector<Case> cases = {
        {"no tools", {}, std::nullopt},
        {"tools without items", {&silent, &silent}, QStringList{"All Tools…"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.tools = c.tools;
        QAction* more = item(rig.open(), "More Tools");
        ASSERT_EQ(more != nullptr, c.moreTools.has_value());
        if (more) {
            EXPECT_EQ(titles(*more->menu()), *c.moreTools);
        }
    }
}

// Check marks follow the preferences. With the tap stopped, a notice and a separator come first,
// yet the switch below still reads "tocka is on" and stays checked, because it shows the
// preference and not whether clicks arrive. The icon is different: it counts as off in that state.
TEST(StatusMenuTest, ItemsShowTheStateAtOpening) {
    struct Case {
        const char* name;
        bool enabled, haptics, ripple, tapRunning;
        QStringList head; // the items before "Haptics"
        bool hapticsOn, rippleOn;
    };
    const std::vector<Case> cases = {
        {"all on", true, true, true, true, {"tocka is on", "-", kSound}, true, true},
        {"all off", false, false, false, true, {"tocka is off", "-", kSound}, false, false},
        {"tap not running", true, true, false, false,
         {"tocka cannot hear clicks yet…", "-", "tocka is on", "-", kSound}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.editPrefs([&](Prefs& p) {
            p.enabled = c.enabled;
            p.hapticsEnabled = c.haptics;
            p.rippleEnabled = c.ripple;
        });
        if (!c.tapRunning) rig.tap.stop();
        QMenu& menu = rig.open();
        // Only the leading items are compared, as the notice makes the list two entries longer:
        // three entries normally, five with the tap stopped.
        EXPECT_EQ(titles(menu).mid(0, c.head.size()), c.head);
        EXPECT_EQ(item(menu, c.enabled ? "tocka is on" : "tocka is off")->isChecked(), c.enabled);
        EXPECT_EQ(item(menu, "Haptics")->isChecked(), c.hapticsOn);
        EXPECT_EQ(item(menu, "Ripple")->isChecked(), c.rippleOn);
    }
}

TEST(StatusMenuTest, EngineSwitchTogglesAndTheNextOpeningShowsIt) {
    Rig rig;
    QMenu& menu = rig.open();
    // The item reports to the app controller's operation, and it is the rig's version of that
    // operation that flips the preference.
    item(menu, "tocka is on")->trigger();
    EXPECT_EQ(rig.calls, QStringList{"toggleEnabled"});
    // The open menu stays as it was built; the next opening reads the new state.
    EXPECT_EQ(titles(menu).front(), "tocka is on");
    QAction* off = item(rig.open(), "tocka is off");
    ASSERT_NE(off, nullptr);
    EXPECT_FALSE(off->isChecked());
}

// These two items write to the preferences store directly instead of calling an operation. The
// expectations are relative to the values read at the start, so the test holds whatever the
// defaults are. Each item is taken from a fresh opening.
TEST(StatusMenuTest, HapticsAndRippleFlipTheirPreference) {
    Rig rig;
    const Prefs before = rig.prefsStore->prefs();
    item(rig.open(), "Haptics")->trigger();
    item(rig.open(), "Ripple")->trigger();
    EXPECT_EQ(rig.prefsStore->prefs().hapticsEnabled, !before.hapticsEnabled);
    EXPECT_EQ(rig.prefsStore->prefs().rippleEnabled, !before.rippleEnabled);
    EXPECT_EQ(item(rig.open(), "Haptics")->isChecked(), !before.hapticsEnabled);
}

TEST(StatusMenuTest, SoundMenuByFamilyWithTheCurrentSoundMarked) {
    Rig rig;
    QMenu& sounds = rig.submenu(kSound);
    // Every family, also one without click sounds; names shown as they are.
    EXPECT_EQ(titles(sounds), (QStringList{"Clicks && Pops", "Wood", "Empty", "-", "Next Sound"}));
    // A family is checked when the current sound is one of its sounds, so the mark can be followed
    // from the family down to the sound.
    EXPECT_TRUE(item(sounds, "Clicks && Pops")->isChecked());
    EXPECT_FALSE(item(sounds, "Wood")->isChecked());
    QMenu& pops = *item(sounds, "Clicks && Pops")->menu();
    EXPECT_EQ(titles(pops), (QStringList{"One && Only", "Two"}));
    EXPECT_TRUE(item(pops, "One && Only")->isChecked());
    EXPECT_FALSE(item(pops, "Two")->isChecked());
    // The description is shown as text, not as markup.
    EXPECT_THAT(item(pops, "One && Only")->toolTip().toStdString(), ::testing::HasSubstr("&lt;b&gt;"));
    // A family without click sounds still gets a submenu, just an empty one.
    EXPECT_THAT(titles(*item(sounds, "Empty")->menu()), ::testing::IsEmpty());

    // The rig only records the selection and leaves the preferences alone, so the menu keeps its
    // items and "Next Sound" can be triggered from the same opening.
    item(*item(sounds, "Wood")->menu(), "Knock")->trigger();
    item(sounds, "Next Sound")->trigger();
    EXPECT_EQ(rig.calls, (QStringList{"selectSound wood/knock", "nextSound"}));
}

TEST(StatusMenuTest, CustomSoundChosen) {
    Rig rig;
    rig.addCustomSound("Salt & Pepper.wav");
    rig.editPrefs([](Prefs& p) { p.soundID = "custom/Salt & Pepper.wav"; });
    QMenu& sounds = rig.submenu(QStringLiteral("Sound: Salt && Pepper"));
    // Custom sounds sit directly in the sound menu, between the families and "Next Sound", with a
    // separator on each side. Without custom sounds only one separator remains there.
    EXPECT_EQ(titles(sounds), (QStringList{"Clicks && Pops", "Wood", "Empty", "-", "Salt && Pepper", "-", "Next Sound"}));
    EXPECT_TRUE(item(sounds, "Salt && Pepper")->isChecked());
    for (const char* family : {"Clicks && Pops", "Wood", "Empty"}) {
        EXPECT_FALSE(item(sounds, family)->isChecked()) << family;
    }
    item(sounds, "Salt && Pepper")->trigger();
    EXPECT_EQ(rig.calls, QStringList{"selectSound custom/Salt & Pepper.wav"});
}

// Each case gets its own rig, because the whole call log is compared: the item must cause exactly
// this one call. The tool has no items but has to be registered, since "More Tools" does not exist
// without tools.
TEST(StatusMenuTest, ItemsCallTheirOperations) {
    MenuTool a("a", {});
    struct Case {
        QStringList path; // the item, after the submenus leading to it
        QString call;
    };
    const std::vector<Case> cases = {
        {{"Stats"}, "openSettings stats tool=-"},
        {{"Settings…"}, "openSettings - tool=-"},
        {{"More Tools", "All Tools…"}, "openSettings - tool=tools"},
        {{"What's New…"}, "showWhatsNew 1"},
        {{"Quit tocka"}, "quit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.join(" > ").toStdString());
        Rig rig;
        rig.tools = {&a};
        QMenu* menu = &rig.open();
        // Walks through all titles but the last, which names the item itself. For "More Tools" and
        // "All Tools…" the loop enters one submenu; for a path of one title it does not run at
        // all.
        for (qsizetype i = 0; i + 1 < c.path.size(); ++i) menu = item(*menu, c.path[i])->menu();
        QAction* action = item(*menu, c.path.back());
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_EQ(rig.calls, QStringList{c.call});
    }
}

TEST(StatusMenuTest, RecorderItemsAreDisabledWithoutTheRecorder) {
    for (bool available : {false, true}) {
        SCOPED_TRACE(available);
        Rig rig;
        rig.recorderActions = available;
        QMenu& menu = rig.open();
        for (const char* title : {"Record Screen…", "Record Area…", "Recordings…"}) {
            EXPECT_EQ(item(menu, title)->isEnabled(), available) << title;
        }
        // Everything else stays enabled.
        EXPECT_TRUE(item(menu, "Stats")->isEnabled());
        EXPECT_TRUE(item(menu, "Quit tocka")->isEnabled());
    }
}

TEST(StatusMenuTest, StopRecordingTitle) {
    // Seconds are cut off, not rounded, so 59.9 stays at 0:59 and 125.7 becomes 2 minutes and 5
    // seconds. Minutes are not carried into hours, so 3600 gives 60:00, and a negative duration
    // counts as zero.
    const std::vector<std::pair<double, QString>> cases = {
        {0, "Stop Recording (0:00)"},     {59.9, "Stop Recording (0:59)"},  {125.7, "Stop Recording (2:05)"},
        {600, "Stop Recording (10:00)"}, {3600, "Stop Recording (60:00)"}, {-3, "Stop Recording (0:00)"},
    };
    for (const auto& [seconds, title] : cases) {
        EXPECT_EQ(StatusMenuController::stopRecordingTitle(seconds), title) << seconds;
    }
}

TEST(StatusMenuTest, UpdateCheckOnlyWhenTheServiceCanStartOne) {
    ManualClock clock{1000, 1'800'000'000.0};
    // Answers each request with an error, so a check that did start would not reach the network.
    auto noAnswer = [](const HTTPRequest&) -> TransportResult { return TransportError{"offline"}; };
    struct Case {
        const char* name;
        std::optional<std::variant<UpdateConfig, std::string>> config; // none: no updater
        bool enabled;
        const char* title; // a greyed item says why in its title, and in full in its tool tip
        const char* toolTip;
    };
    const std::vector<Case> cases = {
        {"no updater", std::nullopt, false, "Check for Updates… (unavailable in this build)", "does not check"},
        {"no feed", std::string("no update feed is configured"), false,
         "Check for Updates… (unavailable in this build)", "no update feed is configured"},
        {"feed", UpdateConfig{*URL::parse("https://updates.example/feed.json"), FeedPublicKey{}}, true,
         "Check for Updates…", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        std::unique_ptr<Updater> updater;
        if (c.config) {
            // The updater takes either a configuration or the reason why there is none, and that
            // reason is what the item's tool tip must repeat. It has to be started before the menu
            // opens, because it refuses checks until then. The long schedule keeps automatic
            // checks out of the test.
            updater = std::make_unique<Updater>(*c.config, rig.defaults, noAnswer, "1.0.0", clock,
                                                UpdaterSchedule{3'600'000, 3'600'000});
            updater->start();
            rig.updater = updater.get();
        }
        QAction* check = item(rig.open(), c.title);
        EXPECT_EQ(check->isEnabled(), c.enabled);
        EXPECT_THAT(check->toolTip().toStdString(), ::testing::HasSubstr(c.toolTip));
        // The app controller shows the Updates pane and starts the check there.
        check->trigger();
        // A disabled QAction ignores trigger(), so the log stays empty in the cases without a
        // usable updater.
        EXPECT_EQ(rig.calls, c.enabled ? QStringList{"checkForUpdates"} : QStringList{});
    }
}

// Recording wins over everything else, even with the switch off and the tap stopped. Otherwise the
// icon is on only if the switch is on and the tap runs; either one missing makes it off.
TEST(StatusMenuTest, IconFollowsSwitchTapAndRecording) {
    struct Case {
        bool enabled, tapRunning, recording;
        StatusIconState state;
        const char* toolTip;
    };
    const std::vector<Case> cases = {
        {true, true, false, StatusIconState::on, "tocka is on"},
        {false, true, false, StatusIconState::off, "tocka is off"},
        {true, false, false, StatusIconState::off, "tocka is off"},
        {false, false, true, StatusIconState::recording, "tocka is recording"},
        {true, true, true, StatusIconState::recording, "tocka is recording"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toolTip);
        Rig rig;
        StatusMenuController& menu = rig.menu();
        rig.editPrefs([&](Prefs& p) { p.enabled = c.enabled; });
        if (!c.tapRunning) rig.tap.stop();
        rig.recording = c.recording;
        // The recording flag is a plain field of the rig and announces nothing when it changes, so
        // the icon has to be refreshed explicitly.
        menu.updateIcon();
        EXPECT_EQ(menu.iconState(), c.state);
        EXPECT_EQ(menu.trayIcon().toolTip(), QString::fromUtf8(c.toolTip));
        EXPECT_FALSE(menu.trayIcon().icon().isNull());
    }
}

TEST(StatusMenuTest, EachOpeningBuildsNewItemsAndDropsTheOldOnes) {
    MenuTool a("a", {"A one"});
    Rig rig;
    rig.tools = {&a};
    // A QPointer turns null when its object is destroyed, which makes the deletion visible without
    // touching freed memory. No event loop runs between the two openings, so a deferred deletion
    // alone would leave these pointers set.
    QPointer<QMenu> firstTools = rig.submenu("More Tools").menuAction()->menu();
    QPointer<QAction> firstToolItem = item(*firstTools, "A one");
    rig.open();
    EXPECT_TRUE(firstTools.isNull());
    EXPECT_TRUE(firstToolItem.isNull());
    EXPECT_EQ(titles(rig.submenu("More Tools")), (QStringList{"A one", "-", "All Tools…"}));
}

TEST(StatusMenuTest, MenuTitleDoublesAmpersands) {
    // Each ampersand is doubled on its own, without regard to its neighbours: "&&" becomes four
    // and is shown as two again.
    const std::vector<std::pair<QString, QString>> cases = {
        {"Salt & Pepper", "Salt && Pepper"}, {"&&", "&&&&"}, {"plain", "plain"}, {"", ""}};
    for (const auto& [text, title] : cases) EXPECT_EQ(StatusMenuController::menuTitle(text), title);
}

} // namespace
} // namespace tocka
