/*
 * Builds a throwaway home with one AppImage, its desktop entry and some leftovers, then takes an
 * uninstall model through choosing, scanning and moving to the Trash. Choosing gives the target
 * and verdict at once, while the scan, the package query and the move finish through the event
 * loop, so the tests wait for them. Files, environment variables and the Trash folder are real but
 * lie under the temporary root. Running processes come from a list in the fixture, and requests to
 * quit are only recorded.
 */
#include <fstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "app/tools/app_uninstaller/app_uninstaller_pane.h"
#include "app/tools/app_uninstaller/uninstall_model.h"
#include "platform/ports/process_quitter.h"
#include "tests/app/event_loop.h"

namespace tocka {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, so one call lays out a whole path. Empty text still creates
// the file, which is how the Trash folder comes to exist.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Signals no process. It notes each request and reports it as sent, so the process list stays as
// it was until a test changes it.
class RecordingQuitter : public ProcessQuitter {
public:
    Outcome quit(std::int32_t pid, std::uint64_t startTime) override {
        asked.emplace_back(pid, startTime);
        return Outcome::sent;
    }
    // Pairs of pid and start time in the order of the requests. The start time tells a process
    // from a later one that reuses its pid.
    std::vector<std::pair<std::int32_t, std::uint64_t>> asked;
};

// A home with the XDG folders inside it, an AppImage, the user's entry for it and five
// leftovers: four named by the id or the name, one that only looks related.
class UninstallerHome : public ::testing::Test {
protected:
    void SetUp() override {
        // Resolves links in the temporary path, because the tests compare paths as strings and the
        // model might report the resolved form.
        root = fs::canonical(fs::path(dir.path().toStdString()));
        home = root / "home";
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "HOME"})
            saved.emplace_back(name, qgetenv(name));
        // The XDG variables are set as well as HOME, since values from the user's session would
        // take precedence and lead the scan to the real folders.
        qputenv("HOME", QByteArray::fromStdString(home.string()));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((home / ".local/share").string()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home / ".config").string()));
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString((home / ".cache").string()));
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString((home / ".local/state").string()));

        appImage = home / "Applications/Example.AppImage";
        // The length of 11 is given because the literal holds a zero byte, which would otherwise
        // end the string after seven bytes. The literal is split so that the "E" and the "A" are
        // not read as further digits of the hex escapes before them.
        writeFile(appImage, std::string("\x7f" "ELF\x02\x01\x01\x00" "AI\x02", 11) + std::string(5000, 'x'));
        entry = home / ".local/share/applications/com.example.Example.desktop";
        // The Exec line ties the entry to the AppImage, so either file can lead to the other. The
        // path is quoted, and %U after it is not part of it.
        writeFile(entry, "[Desktop Entry]\nType=Application\nName=Example\nExec=\"" + appImage.string() +
                             "\" %U\nX-AppImage-Version=1.2.3\n");
        writeFile(home / ".local/share/com.example.Example/db", std::string(9000, 'd'));
        writeFile(home / ".cache/Example/blob", "b");
        writeFile(home / ".config/com.example.Example/settings.ini", "s");
        writeFile(home / ".config/autostart/com.example.Example.desktop", "a");
        writeFile(home / ".local/state/Example/state", "w");
        writeFile(home / ".local/share/Trash/files/.keep", "");
        // Matches neither the id nor the name, so it must not appear among the leftovers.
        writeFile(home / ".cache/Other/blob", "o");
    }
    // The environment belongs to the whole process, so later tests would otherwise inherit paths
    // into a deleted folder. A null value means that the variable was not set, which differs from
    // set but empty.
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value.isNull()) qunsetenv(name);
            else qputenv(name, value);
        }
    }

    UninstallModel::Services services() {
        UninstallModel::Services s;
        s.home = home.string();
        s.quitter = &quitter;
        // Reads the fixture's list at each call rather than copying it now, so a test can end a
        // process after the model is built. The model must not outlive the fixture, which also
        // owns the quitter.
        s.processes = [this] { return processes; };
        return s;
    }
    static void waitForScan(UninstallModel& model) {
        // The size of the app is awaited along with the scan flag, because the tests read both.
        ASSERT_TRUE(processEventsUntil([&] { return !model.scanning() && model.appSize().has_value(); }));
    }

    QTemporaryDir dir;
    fs::path root, home, appImage, entry;
    std::vector<std::pair<const char*, QByteArray>> saved;
    RecordingQuitter quitter;
    std::vector<UserProcess> processes;
};

TEST_F(UninstallerHome, EntryOrAppImageGiveTheSameAppWithItsLeftoversTickedByConfidence) {
    for (const fs::path& chosen : {entry, appImage}) {
        SCOPED_TRACE(chosen.string());
        UninstallModel model(services());
        model.choose(QString::fromStdString(chosen.string()));
        ASSERT_TRUE(model.target());
        const UninstallTarget& t = *model.target();
        EXPECT_EQ(t.name, "Example");
        EXPECT_EQ(t.bundleID, QString("com.example.Example"));
        EXPECT_EQ(t.version, QString("1.2.3"));
        // The AppImage comes first and its entry second, whichever of the two was chosen.
        ASSERT_EQ(t.items.size(), 2u);
        EXPECT_EQ(t.items[0].path, appImage.string());
        EXPECT_EQ(t.items[1].path, entry.string());
        EXPECT_EQ(model.verdict(), UninstallVerdict::allowed);
        waitForScan(model);
        std::vector<std::tuple<std::string, QString, bool>> found;
        for (const LeftoverItem& item : model.leftovers())
            found.emplace_back(fs::path(item.path).lexically_relative(home).string(), item.folder, item.selected);
        // The order counts too, as whole lists are compared. Five leftovers are found and the one
        // in the state folder starts unticked, which makes the 4 in the button title below.
        const std::vector<std::tuple<std::string, QString, bool>> expected{
            {".local/share/com.example.Example", "~/.local/share", true},
            {".cache/Example", "~/.cache", true},
            {".config/com.example.Example", "~/.config", true},
            {".local/state/Example", "~/.local/state", false},
            {".config/autostart/com.example.Example.desktop", "~/.config/autostart", true},
        };
        EXPECT_EQ(found, expected);
        EXPECT_EQ(AppUninstallerPane::moveButtonTitle(model.selectedCount()), "Move App and 4 Leftovers to Trash");
        EXPECT_GT(*model.appSize(), 0);
    }
}

TEST_F(UninstallerHome, MovesTheAppAndTickedLeftoversButNotAnItemReplacedAfterTheScan) {
    UninstallModel model(services());
    model.choose(QString::fromStdString(entry.string()));
    waitForScan(model);
    // The cache folder is replaced by a link to a folder of the user's after the scan.
    const fs::path documents = home / "Documents";
    // The file behind the link shows whether the move reached through it into the user's own
    // folder.
    writeFile(documents / "keep.txt", "mine");
    fs::remove_all(home / ".cache/Example");
    fs::create_directory_symlink(documents, home / ".cache/Example");

    ASSERT_TRUE(model.startMove());
    EXPECT_FALSE(model.startMove()) << "a second press while moving";
    ASSERT_TRUE(processEventsUntil([&] { return !model.working(); }));
    // Four leftovers were ticked and one was replaced, so three moved. The failed one is named by
    // its last path part, "Example" from .cache/Example, which happens to equal the app's name.
    EXPECT_EQ(model.status(), QString("Moved “Example” to the Trash with 3 leftover items. Couldn't move: Example."));
    EXPECT_FALSE(model.target()) << "after the app went to the Trash the model is reset";
    EXPECT_FALSE(fs::exists(appImage));
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(fs::exists(home / ".config/com.example.Example"));
    EXPECT_TRUE(fs::exists(home / ".local/state/Example/state")) << "unticked";
    EXPECT_TRUE(fs::exists(documents / "keep.txt"));
    EXPECT_TRUE(fs::is_symlink(home / ".cache/Example"));
    EXPECT_TRUE(fs::exists(home / ".local/share/Trash/files/Example.AppImage"));
}

TEST_F(UninstallerHome, RunningUntilItsProcessIsGoneAndQuitAsksEachCopy) {
    // The first process matches by its third value and the second by its fourth. The last matches
    // by neither and must not be asked to quit.
    processes = {{4242, 77, appImage.string(), ""}, {4343, 88, "/usr/bin/other", appImage.string()},
                 {4444, 99, "/usr/bin/other", ""}};
    UninstallModel model(services());
    model.choose(QString::fromStdString(entry.string()));
    EXPECT_EQ(model.verdict(), UninstallVerdict::running);
    model.quitRunningApp();
    EXPECT_EQ(quitter.asked, (std::vector<std::pair<std::int32_t, std::uint64_t>>{{4242, 77}, {4343, 88}}));
    waitForScan(model);
    // A request to quit is not enough: the process is still listed, so the move is refused.
    EXPECT_FALSE(model.startMove());
    processes.clear();
    model.refreshVerdict();
    EXPECT_EQ(model.verdict(), UninstallVerdict::allowed);
}

TEST_F(UninstallerHome, RefusalsAndThePackageAnswer) {
    // An entry outside home, asked of a dpkg-query that names xterm; then one that never answers.
    const fs::path systemEntry = root / "system/applications/debian-xterm.desktop";
    writeFile(systemEntry, "[Desktop Entry]\nType=Application\nName=XTerm\nExec=xterm\n");
    const fs::path answers = root / "dpkg-query";
    // Answers in the "package: path" form of dpkg-query, and only when called with -S.
    writeFile(answers, "#!/bin/sh\n[ \"$1\" = -S ] && echo \"xterm: $2\"\n");
    const fs::path silent = root / "dpkg-query-silent";
    // exec replaces the shell with sleep, so ending the started process leaves no sleep behind.
    writeFile(silent, "#!/bin/sh\nexec sleep 30\n");
    fs::permissions(answers, fs::perms::owner_all);
    fs::permissions(silent, fs::perms::owner_all);
    struct Case {
        fs::path program;
        QString advice;
    };
    for (const Case& c : {Case{answers, "To remove it, run “sudo apt remove xterm” in a terminal."},
                          Case{silent, "Only an administrator can remove it, with the tool that installed it."}}) {
        UninstallModel::Services s = services();
        s.dpkgQuery = c.program.string();
        UninstallModel model(s);
        model.choose(QString::fromStdString(systemEntry.string()));
        EXPECT_EQ(model.verdict(), UninstallVerdict::systemApp);
        // The silent program sleeps for 30 seconds and the wait lasts 6, so the model has to give
        // up on it by itself for the general advice to appear in time.
        EXPECT_TRUE(processEventsUntil([&] { return !model.advice().isEmpty(); }, 6000));
        EXPECT_EQ(model.advice(), c.advice);
        EXPECT_TRUE(model.leftovers().empty());
    }

    // Not an app: a plain file, a FIFO (never opened) and a .desktop file that is not an application.
    writeFile(home / "notes.txt", "x");
    writeFile(home / "link.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.com\n");
    const fs::path fifo = home / "pipe.desktop";
    // Opening a FIFO for reading blocks until something opens it for writing, so a model that
    // opened this one would hang. Its .desktop name means the extension alone does not rule it
    // out.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& p : {home / "notes.txt", home / "link.desktop", fifo}) {
        UninstallModel model(services());
        model.choose(QString::fromStdString(p.string()));
        EXPECT_EQ(model.verdict(), UninstallVerdict::notAnApp) << p;
    }
}

TEST(UninstallModelText, ResultLines) {
    using R = UninstallModel::MoveResult;
    // The first value is the reason of a failure, and a non-empty one selects the "Nothing was
    // moved" line. The second counts the moved leftovers, with a singular for 1, and the third
    // names those that stayed.
    const std::vector<std::pair<R, QString>> cases{
        {R{{}, 0, {}}, "Moved “Example” to the Trash."},
        {R{{}, 1, {}}, "Moved “Example” to the Trash with 1 leftover item."},
        {R{{}, 3, {"com.example.app", "Example"}},
         "Moved “Example” to the Trash with 3 leftover items. Couldn't move: com.example.app, Example."},
        {R{"Permission denied", 0, {}}, "tocka couldn't move “Example” to the Trash (Permission denied). Nothing was moved."},
    };
    for (const auto& [result, text] : cases) EXPECT_EQ(UninstallModel::resultText("Example", result), text);
    EXPECT_EQ(AppUninstallerPane::moveButtonTitle(0), "Move to Trash");
    EXPECT_EQ(AppUninstallerPane::moveButtonTitle(1), "Move App and 1 Leftover to Trash");
    EXPECT_EQ(AppUninstallerPane::moveButtonTitle(2), "Move App and 2 Leftovers to Trash");
}

} // namespace
} // namespace tocka
