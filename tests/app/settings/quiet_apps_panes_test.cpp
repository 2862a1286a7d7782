/*
 * Checks the quiet apps pane, its app chooser and the calls pane over a real preference store, a
 * real context monitor and fake app and microphone sources. Rules travel both ways: the pane's
 * actions write them to the store, and changes to the store come back as rows and boxes. Desktop
 * entries written to a temporary folder supply the installed apps. Most tests never show the pane,
 * so the helpers ask what is hidden and not what is visible.
 */
#include "app/settings/quiet_apps_panes.h"

#include <chrono>
#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/click/context_monitor.h"
#include "app/prefs/prefs_store.h"
#include "core/foundation/defaults_store.h"
#include "platform/fake/fake_front_app_watcher.h"
#include "platform/fake/fake_microphone_monitor.h"
#include "platform/linux/app_identity.h"
#include "tests/app/event_loop.h"
#include "tests/app/qt_test_printers.h"

namespace tocka {
namespace {

using namespace std::chrono_literals;

// Looked up as a label's accessible name, so it must match the pane's wording exactly.
const QString kEmptyText = "No apps yet. Games, music tools and video editors are common picks.";

// The defaults, mute on and ripple left alone, are the ones addRule() gives a new rule.
QuietRule rule(const char* id, const char* name, bool mute = true, bool hide = false) { return {id, name, mute, hide}; }

struct QuietPanesTest : ::testing::Test {
    // The store, the monitor and the others are members, so they are complete when this body hands
    // out their addresses.
    QuietPanesTest() {
        store.setOnChange([this](const Prefs& p) { changes.push_back(p); });
        context.prefs = &store;
        context.apps = &apps;
        context.context = &monitor;
        context.identity = &identity;
        monitor.start();
    }

    // Works before a pane is built and while one is open. The log is cleared last, so `changes`
    // then holds only what happens after this call.
    void setRules(std::vector<QuietRule> rules) {
        Prefs p = store.prefs();
        p.quietRules = std::move(rules);
        store.setPrefs(p);
        changes.clear();
    }
    std::vector<QuietRule> rules() const { return store.prefs().quietRules; }

    // Entries go into the folder `identity` searches. The file name without ".desktop" is the
    // app's id. A failed ASSERT leaves only this helper, not the calling test.
    void writeEntry(const QString& file, const QByteArray& text) {
        QDir().mkpath(appsDir());
        QFile f(appsDir() + "/" + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QString appsDir() const { return dir.filePath("applications"); }

    // Widgets put away explicitly are skipped, so a hidden row or note does not count as found.
    // Null is returned without a test failure, because some tests wait for a label to appear.
    template <typename T>
    T* named(QWidget* root, const QString& name) const {
        for (T* widget : root->findChildren<T*>())
            if (widget->accessibleName() == name && !widget->isHidden()) return widget;
        return nullptr;
    }
    // The names of the rows, top to bottom: the names of their remove buttons.
    QStringList rowNames(QWidget* pane) const {
        // "Remove " is 7 characters long, so "Remove Firefox" gives "Firefox". Buttons whose
        // parent is hidden are left out.
        QStringList out;
        for (QAbstractButton* b : pane->findChildren<QAbstractButton*>())
            if (b->accessibleName().startsWith("Remove ") && !b->parentWidget()->isHidden())
                out << b->accessibleName().mid(7);
        return out;
    }
    bool showsEmptyText(QWidget* pane) const {
        // isVisibleTo() also takes hidden parents between the label and the pane into account, and
        // it works although the pane itself is not shown.
        QLabel* label = named<QLabel>(pane, kEmptyText);
        return label && label->isVisibleTo(pane);
    }
    // The menu's item titles after it was built as for showing.
    QStringList menuTitles(QuietAppsPane& pane) const {
        // The menu is filled when it is about to show. Emitting the signal does that without
        // opening a popup, which would need a user to close it.
        emit pane.runningAppsMenu()->aboutToShow();
        QStringList out;
        for (QAction* a : pane.runningAppsMenu()->actions()) out << a->text();
        return out;
    }
    // Each call has the menu built again, so an action should be used before the next call and not
    // kept across it.
    QAction* menuItem(QuietAppsPane& pane, const QString& title) const {
        emit pane.runningAppsMenu()->aboutToShow();
        for (QAction* a : pane.runningAppsMenu()->actions())
            if (a->text() == title) return a;
        return nullptr;
    }

    // The order of the members matters: the folder comes before the store and the identity that
    // use its path, and the two fakes before the monitor built from them.
    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> defaults =
        std::make_shared<DefaultsStore>(std::filesystem::path(dir.path().toStdString()) / "defaults.json", 3600);
    // The delay is an hour in milliseconds, so no save happens while a test runs.
    PrefsStore store{defaults, 3'600'000};
    std::vector<Prefs> changes;
    FakeFrontAppWatcher apps;
    FakeMicrophoneMonitor microphone;
    ContextMonitor monitor{apps, microphone, 20ms};
    AppIdentity identity{{appsDir()}, "C"};
    PaneContext context;
};

TEST_F(QuietPanesTest, AddRuleAppendsOnceAndTheRowsFollow) {
    QuietAppsPane pane(context);
    EXPECT_TRUE(showsEmptyText(&pane));
    EXPECT_TRUE(rowNames(&pane).isEmpty());

    pane.addRule("org.mozilla.firefox", "Firefox");
    pane.addRule("debian-xterm", "XTerm");
    EXPECT_EQ(rules(), (std::vector{rule("org.mozilla.firefox", "Firefox"), rule("debian-xterm", "XTerm")}));
    EXPECT_EQ(changes.size(), 2u) << "each addition is one change";
    EXPECT_FALSE(showsEmptyText(&pane));
    EXPECT_EQ(rowNames(&pane), (QStringList{"Firefox", "XTerm"}));
    // The accessible name carries the app's name so that boxes of different rows can be told
    // apart; the visible text is only "Mute sound".
    QCheckBox* mute = named<QCheckBox>(&pane, "Mute sound, XTerm");
    QCheckBox* hide = named<QCheckBox>(&pane, "Hide ripple, XTerm");
    ASSERT_TRUE(mute && hide);
    EXPECT_TRUE(mute->isChecked());
    EXPECT_FALSE(hide->isChecked());
    EXPECT_EQ(mute->text(), "Mute sound");

    // Refused without a word: an id that has a rule (whatever the name), and no id at all.
    // Ids compare exactly: another case is another app.
    changes.clear();
    // The id alone decides whether a rule exists, so a new name neither adds a row nor renames the
    // old one.
    pane.addRule("debian-xterm", "Another XTerm");
    pane.addRule("", "Nameless");
    EXPECT_TRUE(changes.empty());
    pane.addRule("Debian-XTerm", "XTerm 2");
    EXPECT_EQ(rules().size(), 3u);
    EXPECT_EQ(rowNames(&pane), (QStringList{"Firefox", "XTerm", "XTerm 2"}));
}

TEST_F(QuietPanesTest, BoxesEditTheirRuleInPlaceAndRemovingKeepsTheOrder) {
    // Beta has both flags opposite to the defaults, which shows that the boxes read the rule. Its
    // "&" must appear undoubled in the accessible names.
    setRules({rule("a.app", "Alpha"), rule("b.app", "Beta & Co", false, true), rule("c.app", "Gamma")});
    QuietAppsPane pane(context);
    EXPECT_EQ(rowNames(&pane), (QStringList{"Alpha", "Beta & Co", "Gamma"}));
    EXPECT_EQ(named<QCheckBox>(&pane, "Mute sound, Beta & Co")->isChecked(), false);
    EXPECT_EQ(named<QCheckBox>(&pane, "Hide ripple, Beta & Co")->isChecked(), true);

    // Unticking both boxes keeps the row (the rule then does nothing).
    named<QCheckBox>(&pane, "Mute sound, Gamma")->click();
    EXPECT_EQ(rules()[2], rule("c.app", "Gamma", false, false));
    EXPECT_EQ(rowNames(&pane), (QStringList{"Alpha", "Beta & Co", "Gamma"}));
    named<QCheckBox>(&pane, "Hide ripple, Gamma")->click();
    EXPECT_EQ(rules()[2], rule("c.app", "Gamma", false, true));

    // A change made elsewhere shows in the boxes.
    std::vector<QuietRule> edited = rules();
    // This edit goes to the store while the pane is open, so the box can only change by following
    // the store.
    edited[0].hideRipple = true;
    setRules(edited);
    EXPECT_TRUE(named<QCheckBox>(&pane, "Hide ripple, Alpha")->isChecked());

    named<QAbstractButton>(&pane, "Remove Beta & Co")->click();
    EXPECT_EQ(rules(), (std::vector{rule("a.app", "Alpha", true, true), rule("c.app", "Gamma", false, true)}));
    // Deferred deletes wait for an event loop, and none runs here. They are delivered by hand so
    // that the removed row is gone before the rows are listed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(rowNames(&pane), (QStringList{"Alpha", "Gamma"}));

    named<QAbstractButton>(&pane, "Remove Alpha")->click();
    named<QAbstractButton>(&pane, "Remove Gamma")->click();
    EXPECT_TRUE(rules().empty());
    EXPECT_TRUE(showsEmptyText(&pane));
}

TEST_F(QuietPanesTest, RunningAppMenuListsOtherAppsByNameAndAddsTheChosenOne) {
    // The app's own entries drop out in two ways: one by this process id although its app id is
    // unfamiliar, the other by its app id although its process id is 0.
    const qint64 ownPid = QCoreApplication::applicationPid();
    apps.launch(AppInfo{"org.zed.Zed", "Zed", "zed", 4001});
    apps.launch(AppInfo{"Tocka", "Tocka", "", ownPid});                  // our own window, not installed
    apps.launch(AppInfo{"com.tocka.app", "tocka", "com.tocka.app", 0});  // our own id
    apps.launch(AppInfo{"org.example.Rock", "Rock & Roll", "", 4002});
    apps.launch(AppInfo{"debian-xterm", "XTerm", "mini.xterm", 4003});
    apps.launch(AppInfo{"org.example.alpha", "alpha", "", 4004});
    apps.launch(AppInfo{"org.example.Quiet", "", "", 4005});
    QuietAppsPane pane(context);

    // Plain comparison: capitals before small letters; a missing name sorts first. Menu titles
    // double "&"; an app without a name is titled by its id.
    EXPECT_EQ(menuTitles(pane), (QStringList{"org.example.Quiet", "Rock && Roll", "XTerm", "Zed", "alpha"}));
    // The menu's parent widget has to keep the fixed width whatever titles the menu holds.
    EXPECT_EQ(pane.runningAppsMenu()->parentWidget()->width(), QuietAppsPane::kRunningMenuWidth);

    QAction* xterm = menuItem(pane, "XTerm");
    ASSERT_NE(xterm, nullptr);
    xterm->trigger();
    // An app without a name is titled by its id in the menu, but the rule it creates is named
    // "App".
    menuItem(pane, "org.example.Quiet")->trigger();
    menuItem(pane, "XTerm")->trigger(); // listed already: stays in the menu, adds nothing
    EXPECT_EQ(rules(), (std::vector{rule("debian-xterm", "XTerm"), rule("org.example.Quiet", "App")}));
    EXPECT_EQ(rowNames(&pane), (QStringList{"XTerm", "App"}));

    // Read afresh each time the menu opens.
    apps.quit("org.zed.Zed");
    // The pane was not told about the quit; the helper opens the menu again, and that alone must
    // drop the entry.
    EXPECT_FALSE(menuTitles(pane).contains("Zed"));
}

TEST_F(QuietPanesTest, RowIconIsTheInstalledAppsOrTheGenericOne) {
    // A plain colour survives scaling from 32 to 22 pixels, so one pixel in the middle, at 11, 11,
    // is enough to recognise the icon.
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir.filePath("red.png")));
    writeEntry("org.example.Red.desktop",
               "[Desktop Entry]\nType=Application\nName=Red\nIcon=" + QFile::encodeName(dir.filePath("red.png")) + "\n");
    QuietAppsPane pane(context);

    const QImage installed = pane.appIcon("org.example.Red").pixmap(22, 22).toImage();
    ASSERT_FALSE(installed.isNull());
    EXPECT_EQ(installed.pixelColor(11, 11), QColor(Qt::red));
    // An id with no desktop entry must still give an icon that can be drawn, and not the red one.
    const QIcon gone = pane.appIcon("org.example.Uninstalled");
    ASSERT_FALSE(gone.isNull());
    EXPECT_NE(gone.pixmap(22, 22).toImage().pixelColor(11, 11), QColor(Qt::red));
}

// The entries are written in an order that differs from their names, and two are marked NoDisplay
// or Hidden. The list should hold the remaining three by name: GIMP, Text Editor, XTerm.
TEST_F(QuietPanesTest, AddAppChoosesAmongInstalledAppsInListOrder) {
    writeEntry("org.gnome.gedit.desktop", "[Desktop Entry]\nType=Application\nName=Text Editor\n");
    writeEntry("gimp.desktop", "[Desktop Entry]\nType=Application\nName=GIMP\n");
    writeEntry("debian-xterm.desktop", "[Desktop Entry]\nType=Application\nName=XTerm\n");
    writeEntry("helper.desktop", "[Desktop Entry]\nType=Application\nName=Helper\nNoDisplay=true\n");
    writeEntry("gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
    // GIMP already has a rule with both flags unlike the defaults, so replacing it with a fresh
    // rule would show in the last check.
    setRules({rule("gimp", "GIMP", false, true)});
    QuietAppsPane pane(context);

    // Runs `answer` on the chooser once it is up.
    auto whenChooserShows = [](std::function<void(AppChooserDialog&)> answer) {
        // chooseApps() does not return until the dialog closes, so the answer is queued before the
        // call and runs inside the dialog's own event loop.
        QTimer::singleShot(0, [answer] {
            auto* dialog = qobject_cast<AppChooserDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                // The active modal widget may not be the chooser, so the visible top-level windows
                // are searched as well.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<AppChooserDialog*>(w); d && d->isVisible()) dialog = d;
            }
            ASSERT_NE(dialog, nullptr);
            answer(*dialog);
        });
    };

    QStringList listed;
    whenChooserShows([&](AppChooserDialog& dialog) {
        for (int i = 0; i < dialog.list()->count(); ++i) listed << dialog.list()->item(i)->text();
        // A row is selected before the dialog is rejected, so the test shows that cancelling
        // discards a selection and not merely an empty one.
        dialog.list()->item(0)->setSelected(true);
        dialog.reject();
    });
    pane.chooseApps();
    EXPECT_EQ(listed, (QStringList{"GIMP", "Text Editor", "XTerm"})) << "sorted by name, no hidden entries";
    EXPECT_EQ(rules().size(), 1u) << "cancelled: nothing added";

    whenChooserShows([](AppChooserDialog& dialog) {
        // The filter ignores case: "x" matches "Text Editor" and "XTerm" but not "GIMP", which is
        // row 0.
        dialog.setFilter("x"); // shows Text Editor and XTerm
        EXPECT_TRUE(dialog.list()->isRowHidden(0));
        EXPECT_FALSE(dialog.list()->isRowHidden(2));
        // All three rows are selected, the filtered one too. GIMP has its rule already, so two
        // rules are added, after it and in list order.
        for (int i = 0; i < 3; ++i) dialog.list()->item(i)->setSelected(true);
        dialog.accept();
    });
    pane.chooseApps();
    EXPECT_EQ(rules(), (std::vector{rule("gimp", "GIMP", false, true), rule("org.gnome.gedit", "Text Editor"),
                                    rule("debian-xterm", "XTerm")}));
}

TEST_F(QuietPanesTest, CallsCardFollowsTheSwitchAndTheMonitor) {
    monitor.setMicrophoneMonitoring(true);
    microphone.setInUse(true);
    // The monitor notices the microphone some time after the fake changes. The pane is built only
    // once it has, so that its first state can be checked without a wait.
    ASSERT_TRUE(processEventsUntil([&] { return monitor.state().microphoneInUse; }));

    CallsPane pane(context);
    EXPECT_TRUE(pane.micInUse()) << "starts from the monitor";
    QCheckBox* toggle = named<QCheckBox>(&pane, "Mute click sounds while I'm on a call");
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked());
    const QString inUse = "A microphone is in use. Click sounds are paused.";
    const QString free = "No microphone in use.";
    const QString off = "Call detection is off.";
    EXPECT_NE(named<QLabel>(&pane, inUse), nullptr);
    pane.show();

    // Within a tick of the pane after the monitor saw the change.
    microphone.setInUse(false);
    // The monitor has to see the change before the pane can, so up to three refresh intervals are
    // allowed. The label is found by its accessible name, which must follow the text.
    EXPECT_TRUE(processEventsUntil([&] { return named<QLabel>(&pane, free) != nullptr; }, 3 * CallsPane::kRefreshIntervalMs));
    EXPECT_EQ(named<QLabel>(&pane, free)->text(), free);
    microphone.setInUse(true);
    EXPECT_TRUE(processEventsUntil([&] { return named<QLabel>(&pane, inUse) != nullptr; }, 3 * CallsPane::kRefreshIntervalMs));

    // Off: at once, whatever the microphone does; the monitor is switched off by the controller.
    toggle->click();
    EXPECT_FALSE(store.prefs().quietOnCalls);
    EXPECT_EQ(pane.statusText(), off);
    EXPECT_NE(named<QLabel>(&pane, off), nullptr);
    monitor.setMicrophoneMonitoring(false);
    // The condition is never true, so the whole time passes. It is longer than one refresh
    // interval, giving a tick the chance to overwrite the "off" text wrongly.
    processEventsUntil([] { return false; }, CallsPane::kRefreshIntervalMs + 500);
    EXPECT_FALSE(pane.micInUse());
    EXPECT_EQ(pane.statusText(), off);

    // The fake microphone is still in use, but the monitor was switched off above and stays off
    // here. The pane reports what the monitor knows, so it says that none is in use.
    toggle->click();
    EXPECT_EQ(pane.statusText(), free);
}

} // namespace
} // namespace tocka
