/*
 * Checks how a window's or process's clues become an app id, name and icon. The fixture writes
 * small desktop entries into three temporary folders, and its tests resolve clues against them,
 * edit the folders between lookups and list the installed apps. The remaining tests need no entry
 * folders: they feed Exec lines, entry text and cgroup text straight to the parsers, or build a
 * fake proc tree whose path is passed in place of the real one. The expected values depend on the
 * exact text and folder order set up here, so a changed entry can shift several tests.
 */
#include "platform/linux/app_identity.h"

#include <sys/stat.h>
#include <utime.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/app/scoped_env.h"

#include "tests/app/qt_test_printers.h"

namespace tocka {
namespace {

// Creates the missing parent folders first, since QFile won't. The file is flushed and closed when
// f goes out of scope, so the text is on disk once this returns. A failed ASSERT leaves only this
// helper; the calling test records the failure and runs on.
void writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text);
}

// Moves a folder's modification time to a fixed, distinct value, so a change is seen whatever
// the file system's timestamp granularity.
void touchFolder(const QString& path, time_t seconds) {
    // The two fields are access and modification time, both set to the same second.
    struct utimbuf times {seconds, seconds};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

// Two applications folders as a user's data home and a system data dir would hold them.
class AppIdentityFixture : public testing::Test {
protected:
    // Runs before each test. All three folders are filled here, before a test builds its
    // AppIdentity, so a first lookup already finds every entry.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        home = root.filePath("home/applications");
        system = root.filePath("system/applications");
        later = root.filePath("later/applications");

        // Carries a German name and an action group with a Name of its own, so a parser that
        // ignores either the locale or the group boundaries returns the wrong name.
        writeFile(system + "/org.mozilla.firefox.desktop",
                  "[Desktop Entry]\nType=Application\nName=Firefox\nName[de]=Firefox-Webbrowser\n"
                  "Icon=firefox\nStartupWMClass=firefox\nExec=/usr/lib/firefox/firefox %u\n"
                  "\n[Desktop Action new-window]\nName=Open a New Window\nExec=firefox --new-window\n");
        // Shadowed by the system folder, which comes first.
        writeFile(later + "/org.mozilla.firefox.desktop",
                  "[Desktop Entry]\nType=Application\nName=Old Firefox\nStartupWMClass=firefox\n");
        writeFile(system + "/debian-xterm.desktop",
                  "[Desktop Entry]\nType=Application\nName=XTerm\nIcon=mini.xterm\nExec=xterm\n");
        // The user's copy wins over the system one.
        writeFile(home + "/debian-xterm.desktop",
                  "[Desktop Entry]\nType=Application\nName=My\\sXTerm\nIcon=mini.xterm\nExec=xterm\n");
        // The spaces around the equals sign in StartupWMClass are deliberate: the table's zoom
        // case matches only if they are trimmed.
        writeFile(system + "/us.zoom.Zoom.desktop",
                  "[Desktop Entry]\nType=Application\nName=Zoom\nIcon=Zoom\nStartupWMClass = zoom\n"
                  "Exec=/usr/bin/zoom %U\n");
        // Has no StartupWMClass, so it has to be found through its id.
        writeFile(system + "/org.gnome.Nautilus.desktop",
                  "[Desktop Entry]\nType=Application\nName=Files\nIcon=org.gnome.Nautilus\n"
                  "Exec=nautilus --new-window %U\n");
        // Sits one folder down, which makes its id kde4-kate rather than kate.
        writeFile(system + "/kde4/kate.desktop",
                  "[Desktop Entry]\nType=Application\nName=Kate\nIcon=kate\nExec=kate -b %U\n");
        writeFile(system + "/gimp.desktop",
                  "[Desktop Entry]\nType=Application\nName=GNU Image Manipulation Program\nIcon=gimp\n"
                  "Exec=env GIMP_PROFILE=1 LANG=C \"/usr/bin/gimp-2.10\" %U\n");
        // The program in this Exec line is flatpak, not spotify, so the program name in the
        // sandbox case can't lead here; the package id has to.
        writeFile(system + "/com.spotify.Client.desktop",
                  "[Desktop Entry]\nType=Application\nName=Spotify\nIcon=com.spotify.Client\n"
                  "Exec=/usr/bin/flatpak run --branch=stable com.spotify.Client @@u %U @@\n");
        // Two entries claim the same window class; the one shown in menus wins although a
        // hidden one sorts first.
        writeFile(system + "/org.example.Helper.desktop",
                  "[Desktop Entry]\nType=Application\nName=Helper Service\nNoDisplay=true\nStartupWMClass=Helper\n");
        writeFile(system + "/org.example.HelperApp.desktop",
                  "[Desktop Entry]\nType=Application\nName=Helper\nStartupWMClass=Helper\n");
        // Hidden entries still identify their app.
        writeFile(system + "/org.example.Tray.desktop",
                  "[Desktop Entry]\nType=Application\nName=Tray Thing\nHidden=true\nExec=traything\n");
        // Not apps.
        writeFile(system + "/website.desktop", "[Desktop Entry]\nType=Link\nName=Website\nURL=https://example.org\n");
        // Its keys stand before any group header, so they belong to no entry.
        writeFile(system + "/broken.desktop", "Name=No group at all\nType=Application\n");
    }

    // The order is the precedence: for an id found in several folders, the earliest folder's copy
    // counts.
    QStringList dirs() const { return {home, system, later}; }

    // Each test runs on a fixture object of its own, so files that one test adds or deletes never
    // reach another; the folder is removed along with the object.
    QTemporaryDir root;
    QString home, system, later;
};

TEST_F(AppIdentityFixture, MatchingTable) {
    struct Case {
        const char* what;
        AppClues clues;
        QString id, name, icon;
    };
    // Arguments follow the order of the table's columns: GTK id, instance, class, programs,
    // packages. Empty strings and lists stand for clues the window doesn't give.
    auto window = [](QString gtk, QString instance, QString wmClass, QStringList programs = {}, QStringList packages = {}) {
        AppClues c;
        c.gtkApplicationId = std::move(gtk);
        c.wmInstance = std::move(instance);
        c.wmClass = std::move(wmClass);
        c.programNames = std::move(programs);
        c.packageIds = std::move(packages);
        return c;
    };
    // Several rows give clues that disagree, to pin which one wins. For example, org.unknown.App
    // has no entry, so the class firefox is tried and meets the StartupWMClass of
    // org.mozilla.firefox; the system folder's copy gives Firefox, not Old Firefox. In the ghost
    // row nothing matches, and the class Ghostly is taken ahead of the instance ghost and the
    // program ghostly-bin.
    const std::vector<Case> cases{
        {"GTK application id", window("org.gnome.Nautilus", "org.gnome.Nautilus", "Org.gnome.Nautilus"),
         "org.gnome.Nautilus", "Files", "org.gnome.Nautilus"},
        {"unknown GTK id falls through to StartupWMClass", window("org.unknown.App", "Navigator", "firefox"),
         "org.mozilla.firefox", "Firefox", "firefox"},
        {"StartupWMClass against the instance", window("", "zoom", "ZoomClient"), "us.zoom.Zoom", "Zoom", "Zoom"},
        {"entry id equals the class ignoring case", window("", "nav", "ORG.MOZILLA.FIREFOX"), "org.mozilla.firefox",
         "Firefox", "firefox"},
        {"subfolder entry: id joined with -, found by its file name", window("", "kate", "Kate"), "kde4-kate", "Kate",
         "kate"},
        {"no reverse-DNS id: the Exec program; the user's entry wins", window("", "xterm", "XTerm", {"xterm"}),
         "debian-xterm", "My XTerm", "mini.xterm"},
        {"Exec after env and quotes", window("", "gimp-2.10", "Gimp-2.10", {"gimp-2.10"}), "gimp",
         "GNU Image Manipulation Program", "gimp"},
        {"sandbox id", window("", "spotify", "Spotify", {"spotify"}, {"com.spotify.Client"}), "com.spotify.Client",
         "Spotify", "com.spotify.Client"},
        {"shown entry beats NoDisplay", window("", "helper", "Helper"), "org.example.HelperApp", "Helper", ""},
        {"Hidden entry still identifies", window("", "", "", {"traything"}), "org.example.Tray", "Tray Thing", ""},
        {"no entry: the class is id and name", window("", "ghost", "Ghostly", {"ghostly-bin"}), "Ghostly", "Ghostly", ""},
        {"no class: the instance", window("", "solo", ""), "solo", "solo", ""},
        {"a process alone: its program", window("", "", "", {"mystery-daemon"}), "mystery-daemon", "mystery-daemon",
         ""},
        {"a Link entry is no app", window("", "website", "Website"), "Website", "Website", ""},
    };
    // One object serves all rows, so no result may depend on an earlier lookup. The C locale
    // selects the plain Name key.
    AppIdentity identity(dirs(), "C");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto app = identity.resolve(c.clues);
        // Must stay an ASSERT: the lines below dereference the optional.
        ASSERT_TRUE(app.has_value());
        EXPECT_EQ(app->id, c.id);
        EXPECT_EQ(app->name, c.name);
        EXPECT_EQ(app->iconName, c.icon);
    }
    EXPECT_FALSE(identity.resolve(AppClues{}).has_value()) << "nothing to go by";
}

TEST_F(AppIdentityFixture, NamesFollowTheMessagesLocale) {
    AppClues firefox;
    firefox.wmClass = "firefox";
    // The encoding and modifier are dropped, leaving de_AT. The entry has no Name[de_AT], so the
    // language alone is tried and Name[de] found.
    EXPECT_EQ(AppIdentity(dirs(), "de_AT.UTF-8@euro").resolve(firefox)->name, "Firefox-Webbrowser");
    // No French name exists, so the plain Name is used.
    EXPECT_EQ(AppIdentity(dirs(), "fr_FR.UTF-8").resolve(firefox)->name, "Firefox");
    EXPECT_EQ(AppIdentity(dirs(), "C").resolve(firefox)->name, "Firefox") << "an action's Name must not leak in";
}

TEST_F(AppIdentityFixture, IndexFollowsFolderChangesIncludingSubfolders) {
    AppIdentity identity(dirs(), "C");
    AppClues clues;
    clues.wmClass = "NewApp";
    // This lookup also makes the index read the folders before the new file exists; without it the
    // next one would be a first read and prove nothing about changes.
    EXPECT_EQ(identity.resolve(clues)->name, "NewApp");

    writeFile(system + "/kde4/newapp.desktop", "[Desktop Entry]\nType=Application\nName=New App\nStartupWMClass=NewApp\n");
    // Has to follow the write, because creating the file sets the folder's time itself. Only kde4
    // changes, not the folder above it, so watching the top folders alone would miss the new
    // entry.
    touchFolder(system + "/kde4", 2'000'000'000);
    const auto added = identity.resolve(clues);
    EXPECT_EQ(added->id, "kde4-newapp");
    EXPECT_EQ(added->name, "New App");

    ASSERT_TRUE(QFile::remove(system + "/kde4/newapp.desktop"));
    // A different stamp from the one above, so the removal shows as a change too.
    touchFolder(system + "/kde4", 2'000'000'100);
    // With the entry gone, the class serves as the id again.
    EXPECT_EQ(identity.resolve(clues)->id, "NewApp");

    // A folder that did not exist at the first read and appears later.
    AppIdentity fresh({home, root.filePath("new/applications")}, "C");
    clues.wmClass = "Fresh";
    EXPECT_EQ(fresh.resolve(clues)->id, "Fresh");
    writeFile(root.filePath("new/applications/fresh.desktop"), "[Desktop Entry]\nType=Application\nName=Fresh One\n");
    // The entry has no StartupWMClass; the class Fresh matches its id fresh, ignoring case.
    EXPECT_EQ(fresh.resolve(clues)->name, "Fresh One");
}


TEST_F(AppIdentityFixture, InstalledAppsAreTheShownEntriesOfTheXdgFolders) {
    // The user hides a system app with an override of their own.
    writeFile(home + "/us.zoom.Zoom.desktop", "[Desktop Entry]\nType=Application\nName=Zoom\nHidden=true\n");
    const ScopedEnv dataHome("XDG_DATA_HOME", QFile::encodeName(root.filePath("home")));
    // The relative path must be dropped and the trailing slash must not survive, or the list would
    // differ from dirs(), which is compared string by string. The applications part is missing
    // from the variables and is added to each folder.
    const ScopedEnv dataDirs("XDG_DATA_DIRS", QFile::encodeName(root.filePath("system") + ":relative/dir:" +
                                                                root.filePath("later") + "/"));
    EXPECT_EQ(AppIdentity::defaultApplicationDirs(), dirs());

    // Must come after both variables are set.
    AppIdentity identity; // the default folders, from the environment
    QStringList ids, names;
    // Entries come folder by folder and sorted by id within each, which is why debian-xterm from
    // the home folder precedes com.spotify.Client from the system one. The user's hidden Zoom also
    // keeps the system's copy out.
    for (const DesktopEntry& entry : identity.installedApps()) {
        ids << entry.id;
        names << entry.name;
    }
    // No NoDisplay or Hidden entries, no links or broken files; the first folder's copy of an id.
    EXPECT_EQ(ids, (QStringList{"debian-xterm", "com.spotify.Client", "gimp", "kde4-kate", "org.example.HelperApp",
                                "org.gnome.Nautilus", "org.mozilla.firefox"}));
    // The entry file holds My\sXTerm; the escape \s is decoded to a space.
    EXPECT_EQ(names.first(), "My XTerm");
    EXPECT_TRUE(identity.entry("us.zoom.Zoom").has_value()) << "a hidden entry still names its app";
}

TEST(DesktopEntries, ExecBinary) {
    // Quotes keep a path with spaces in one piece, and an escaped quote inside doesn't end it. A
    // leading env and its assignments are skipped, so env alone leaves nothing.
    const std::vector<std::pair<QString, QString>> cases{
        {"xterm", "xterm"},
        {"/usr/bin/zoom %U", "zoom"},
        {"\"/opt/My App/bin/my-app\" --flag %F", "my-app"},
        {"env FOO=1 BAR=two /usr/bin/thing %f", "thing"},
        {"env", ""},
        {"", ""},
        {"\"/opt/odd\\\"name/run\" x", "run"},
    };
    for (const auto& [exec, binary] : cases) EXPECT_EQ(DesktopEntries::execBinary(exec), binary) << exec.toStdString();
    // Unlike execBinary, execProgram keeps the whole path.
    EXPECT_EQ(DesktopEntries::execProgram("env A=1 \"/home/u/My Apps/Ex.AppImage\" %U"), "/home/u/My Apps/Ex.AppImage");
}

TEST(DesktopEntries, ParseKeepsExecAndAppImageVersion) {
    const auto entry = DesktopEntries::parse("[Desktop Entry]\nType=Application\nName=Example\n"
                                             "Exec=\"/home/u/Applications/Example.AppImage\" %U\n"
                                             "X-AppImage-Version=1.2.3\n",
                                             "com.example.Example", "C");
    ASSERT_TRUE(entry);
    // The Exec text is kept raw, with its quotes and %U; only execBinary is reduced to a file
    // name.
    EXPECT_EQ(entry->exec, "\"/home/u/Applications/Example.AppImage\" %U");
    EXPECT_EQ(entry->execBinary, "Example.AppImage");
    EXPECT_EQ(entry->version, "1.2.3");
}

TEST(AppIdentityProcess, CluesFromProcFiles) {
    QTemporaryDir proc;
    ASSERT_TRUE(proc.isValid());
    // A Flatpak'd browser whose binary was replaced by an update while it ran.
    QDir().mkpath(proc.filePath("4242"));
    // The link's target needn't exist, as only its text matters. The suffix (deleted) is what
    // Linux appends once the running binary's file is gone, and must not end up in the program
    // name.
    ASSERT_TRUE(QFile::link("/usr/lib/firefox-esr/firefox-esr (deleted)", proc.filePath("4242/exe")));
    // The length is given because the text contains NUL bytes, at which a plain C string would
    // end. It counts both: 32 + 1 + 12 + 1 = 46.
    writeFile(proc.filePath("4242/cmdline"), QByteArray("/usr/lib/firefox-esr/firefox-esr\0--new-window\0", 46));
    writeFile(proc.filePath("4242/cgroup"),
              "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-flatpak-org.mozilla.firefox-2612.scope\n");
    writeFile(proc.filePath("4242/environ"), QByteArray("HOME=/home/u\0FLATPAK_ID=org.mozilla.firefox\0", 44));
    // A process that rewrote its command line and whose exe we may not read.
    writeFile(proc.filePath("77/cmdline"), "/opt/google/chrome/chrome --type=renderer --lang=en");
    // Only the kernel's short name is readable.
    writeFile(proc.filePath("9/comm"), "kworker\n");

    const AppClues browser = AppIdentity::processClues(4242, proc.path());
    EXPECT_EQ(browser.pid, 4242);
    EXPECT_EQ(browser.programNames, QStringList{"firefox-esr"});
    // The cgroup and the environment both name this package, yet it is listed once.
    EXPECT_EQ(browser.packageIds, QStringList{"org.mozilla.firefox"});

    // Here the arguments are separated by spaces instead of NULs, so the program has to be cut at
    // the first space before its folder is removed.
    EXPECT_EQ(AppIdentity::processClues(77, proc.path()).programNames, QStringList{"chrome"});
    EXPECT_EQ(AppIdentity::processClues(9, proc.path()).programNames, QStringList{"kworker"});
    EXPECT_EQ(AppIdentity::processClues(31337, proc.path()).programNames, QStringList{}) << "a process that is gone";
}

TEST(AppIdentityProcess, PackageIdsFromCgroup) {
    // A Flatpak scope loses its prefix and the trailing process number. In the snap scope the part
    // after the names has hyphens of its own, so cutting at the last hyphen would leave some of it
    // behind; the dot between the two names becomes an underscore. The app-gnome scope names an
    // app but no package, so it gives nothing.
    const std::vector<std::pair<QString, QStringList>> cases{
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-flatpak-org.mozilla.firefox-2612.scope\n",
         {"org.mozilla.firefox"}},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "snap.firefox.firefox-2c1e7d3a-1b2c-4d5e-8f90-123456789abc.scope\n",
         {"firefox_firefox"}},
        {"12:pids:/user.slice/user-1000.slice\n"
         "1:name=systemd:/user.slice/user-1000.slice/user@1000.service/app.slice/app-flatpak-com.spotify.Client-99.scope\n",
         {"com.spotify.Client"}},
        {"0::/user.slice/user-1000.slice/session-2.scope\n", {}},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.gnome.Terminal-1234.scope\n", {}},
        {"", {}},
    };
    for (const auto& [text, ids] : cases) EXPECT_EQ(AppIdentity::packageIdsFromCgroup(text), ids) << text.toStdString();
}

} // namespace
} // namespace tocka
