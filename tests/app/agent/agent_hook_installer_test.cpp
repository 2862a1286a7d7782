/*
 * Runs the hook installer on real files under the rig's home folder, answers its message boxes
 * from a script, and checks the files, their modes, the backup copies and the Trash. Setting up
 * returns a record of what was written, and undo needs that record to choose between giving the
 * old file back and removing only tocka's lines. What the boxes said collects in seen, which keeps
 * growing until a test clears it. The manual clock matters because the name of a backup copy is
 * derived from the time.
 */
#include "app/tools/agent_alerts/agent_hook_installer.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/types.h>

#include <QMessageBox>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/agent/claude_hooks_file.h"
#include "core/agent/codex_config_file.h"
#include "tests/app/agent/agent_alerts_rig.h"
#include "tests/app/modal_driver.h"

namespace fs = std::filesystem;

namespace tocka {
namespace {

using Target = AgentHookInstaller::Target;
using ::testing::HasSubstr;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& path, const std::string& bytes, fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes; }
    // The mode is set after the stream has closed and regardless of the umask, so a test knows
    // exactly which mode the installer finds.
    fs::permissions(path, mode);
}

// fs::status follows symbolic links, so for a link this is the mode of the file behind it.
fs::perms modeOf(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

// One message box as the user saw it.
struct Seen {
    QString text;
    QString informative;
    QStringList buttons;
};

class AgentHookInstallerTest : public testing::AgentAlertsRig {
protected:
    // Runs `action`, answering each message box with the next of `answers` (by button text;
    // "OK" once they run out), and keeps what each box said.
    void answering(const std::function<void()>& action, QStringList answers,
                   const std::function<void(int box)>& beforeAnswer = {}) {
        answerModals(action, [&](QDialog& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            // Only message boxes are handled; for another kind of dialog the callback returns
            // false and records nothing.
            if (!box) return false;
            Seen s{box->text(), box->informativeText(), {}};
            // Button texts can carry an ampersand that marks the keyboard shortcut. It is removed
            // here and in the comparison below, so tests can use the plain label.
            for (QAbstractButton* b : box->buttons()) s.buttons << b->text().remove(QLatin1Char('&'));
            seen.push_back(s);
            // Runs after the box is recorded and before a button is clicked, so a test can change
            // files while the question is open. The index counts from the last time seen was
            // cleared, starting at 0.
            if (beforeAnswer) beforeAnswer(int(seen.size()) - 1);
            const QString wanted = answers.isEmpty() ? QStringLiteral("OK") : answers.takeFirst();
            for (QAbstractButton* b : box->buttons())
                if (b->text().remove(QLatin1Char('&')) == wanted) {
                    b->click();
                    return true;
                }
            // No button has the wanted text. Rejecting the box ends its modal loop, so a changed
            // label shows up as failed expectations and not as a test that hangs.
            box->reject();
            return true;
        });
    }

    // Not GoogleTest's SetUp(), which differs only in the capital. An empty result means that the
    // installer wrote nothing and there is nothing to undo.
    std::optional<HookBackupRecord> setUp(Target target, QStringList answers,
                                          const std::function<void(int box)>& beforeAnswer = {}) {
        std::optional<HookBackupRecord> record;
        answering([&] { record = AgentHookInstaller::setUp(target, clock); }, std::move(answers), beforeAnswer);
        return record;
    }
    // No answers are given, so a box that does appear gets "OK" and can still be found in seen.
    bool undo(Target target, const std::optional<HookBackupRecord>& record) {
        bool ok = false;
        answering([&] { ok = AgentHookInstaller::undo(target, record, clock); }, {});
        return ok;
    }

    fs::path claudeFile() const { return home() / ".claude" / "settings.json"; }
    fs::path codexFile() const { return home() / ".codex" / "config.toml"; }
    // The desktop Trash keeps the items themselves under "files".
    fs::path trashFiles() const { return root() / "data" / "Trash" / "files"; }

    std::vector<Seen> seen;
};

// These must match the button texts exactly, or the box is rejected and nothing is written.
const QString kEditClaude = QStringLiteral("Edit ~/.claude/settings.json");
const QString kEditCodex = QStringLiteral("Edit ~/.codex/config.toml");

// The hooks reach tocka only through tocka:// links. While the desktop does not open those with
// tocka, set-up first offers to make it their handler: "Cancel" registers and writes nothing,
// "Open tocka Links with tocka" registers and goes on to the usual confirmation; a registration
// that fails is said and nothing is written. Once the links reach tocka nothing is offered.
TEST_F(AgentHookInstallerTest, SetUpFirstOffersToOpenTockaLinksWithTocka) {
    fs::create_directories(home() / ".claude");
    fs::create_directories(home() / ".codex");
    started();
    linksReachTocka = false;
    const QString open = QStringLiteral("Open tocka Links with tocka");
    // Goes through the tool and not straight to the installer, because the offer to handle the
    // links is made by the tool. Clearing seen makes the box numbers start at 0 for each attempt.
    const auto setUpThroughTheTool = [&](Target target, QStringList answers) {
        seen.clear();
        answering([&] { tool->setUpHooks(target); }, std::move(answers));
    };

    setUpThroughTheTool(Target::claude, {QStringLiteral("Cancel")});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, QStringLiteral("Open tocka links with tocka first?"));
    EXPECT_THAT(seen[0].informative.toStdString(), HasSubstr("so Claude Code could not reach tocka"));
    EXPECT_EQ(seen[0].buttons, QStringList({open, QStringLiteral("Cancel")}));
    EXPECT_EQ(linkRegistrations, 0);
    EXPECT_FALSE(fs::exists(claudeFile()));
    EXPECT_FALSE(tool->settings.value().claudeBackup.has_value());

    linkRegistrationFailure = QStringLiteral("xdg-mime failed with exit code 4.");
    setUpThroughTheTool(Target::codex, {open});
    // The offer and the failure are the only boxes: after a failed registration the question about
    // editing the file never comes. The failed attempt is still counted in linkRegistrations, so
    // the successful one below brings the total to 2.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].text, QStringLiteral("Couldn't open tocka links with tocka"));
    EXPECT_THAT(seen[1].informative.toStdString(), HasSubstr("xdg-mime failed with exit code 4."));
    EXPECT_THAT(seen[1].informative.toStdString(), HasSubstr("tocka did not change ~/.codex/config.toml"));
    EXPECT_EQ(linkRegistrations, 1);
    EXPECT_FALSE(fs::exists(codexFile()));

    linkRegistrationFailure.reset();
    setUpThroughTheTool(Target::claude, {open, kEditClaude});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, QStringLiteral("Open tocka links with tocka first?"));
    EXPECT_EQ(seen[1].text, QStringLiteral("Set up Claude Code alerts?"));
    EXPECT_EQ(linkRegistrations, 2);
    EXPECT_TRUE(ClaudeHooksFile::isInstalled(readAll(claudeFile())));
    EXPECT_TRUE(tool->settings.value().claudeBackup.has_value());

    setUpThroughTheTool(Target::codex, {kEditCodex});
    // A single box means that the offer was left out, and the unchanged count below shows that
    // nothing was registered again.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, QStringLiteral("Set up Codex alerts?"));
    EXPECT_EQ(linkRegistrations, 2);
    EXPECT_TRUE(CodexConfigFile::isInstalled(readAll(codexFile())));
}

TEST_F(AgentHookInstallerTest, ClaudeSettingsBehindALinkRoundTrip) {
    fs::create_directories(home() / ".claude");
    fs::create_directories(home() / "dotfiles");
    const fs::path target = home() / "dotfiles" / "claude.json";
    const std::string original =
        "{\n  \"hooks\": {\n    \"Stop\": [{\"hooks\": [{\"type\": \"command\", \"command\": \"say done\"}]}]\n  },\n"
        "  \"model\": \"opus\"\n}\n";
    writeFile(target, original);
    fs::create_symlink(target, claudeFile());
    // The file already has a Stop hook, but one that is not tocka's, so it does not count as set
    // up.
    EXPECT_FALSE(AgentHookInstaller::status(Target::claude));

    const std::optional<HookBackupRecord> record = setUp(Target::claude, {kEditClaude});
    ASSERT_TRUE(record.has_value());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, QStringLiteral("Set up Claude Code alerts?"));
    EXPECT_THAT(seen[0].informative.toStdString(), HasSubstr("xdg-open 'tocka://agent?agent=claude&event=stop'"));
    EXPECT_THAT(seen[0].informative.toStdString(), HasSubstr("saves a copy next to it"));

    // Replacing the file by a rename onto this path would turn the link into a plain file and cut
    // it off from the dotfiles folder, so the write has to reach the file behind it.
    EXPECT_TRUE(fs::is_symlink(claudeFile())) << "the link stays a link";
    const std::string written = readAll(target);
    EXPECT_TRUE(ClaudeHooksFile::isInstalled(written));
    EXPECT_THAT(written, HasSubstr("say done"));
    EXPECT_THAT(written, HasSubstr("\"model\""));
    EXPECT_EQ(modeOf(target), kOwnerOnly);
    EXPECT_TRUE(AgentHookInstaller::status(Target::claude));

    // The record keeps the path of the link, not of its target, and the name of the copy is
    // derived from that path too.
    EXPECT_EQ(record->path, claudeFile().string());
    // The fingerprint of the written bytes lets undo find out whether the file was edited since.
    EXPECT_EQ(record->writtenFingerprint, HookBackupRecord::fingerprint(written));
    ASSERT_TRUE(record->backupPath.has_value());
    EXPECT_EQ(*record->backupPath, HookBackupRecord::backupPathFor(claudeFile().string(), clock.now()));
    // The copy must hold the old bytes itself. A copied link would lead to the file that has just
    // been changed.
    EXPECT_FALSE(fs::is_symlink(*record->backupPath));
    EXPECT_EQ(readAll(*record->backupPath), original);
    EXPECT_EQ(modeOf(*record->backupPath), kOwnerOnly);

    seen.clear();
    EXPECT_TRUE(undo(Target::claude, record));
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(fs::is_symlink(claudeFile()));
    EXPECT_EQ(readAll(target), original) << "undo gives the file back byte for byte";
    EXPECT_FALSE(fs::exists(*record->backupPath)) << "the copy goes to the Trash";
    EXPECT_TRUE(fs::exists(trashFiles() / fs::path(*record->backupPath).filename()));
}

TEST_F(AgentHookInstallerTest, CodexWithATableRoundTripAndChangedFileUndo) {
    fs::create_directories(home() / ".codex");
    const std::string original = "model = \"o3\"\n\n[profiles.fast]\nmodel = \"o4-mini\"\n";
    // The extra group-read bit differs from the owner-only mode of a newly created file, so the
    // checks below can tell a kept mode from a default one.
    writeFile(codexFile(), original, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    const std::optional<HookBackupRecord> record = setUp(Target::codex, {kEditCodex});
    ASSERT_TRUE(record.has_value());
    const std::string written = readAll(codexFile());
    // In TOML a key that follows a table header belongs to that table. notify is a top-level key,
    // so it has to stand before [profiles.fast]; appended at the end it would become part of the
    // profile.
    EXPECT_LT(written.find("notify = "), written.find("[profiles.fast]"));
    EXPECT_EQ(modeOf(codexFile()), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(modeOf(*record->backupPath), modeOf(codexFile())) << "the copy keeps the original's mode";
    EXPECT_TRUE(undo(Target::codex, record));
    EXPECT_EQ(readAll(codexFile()), original);

    // Set up again, then the user edits the file: undo removes only tocka's lines, after a copy.
    clock.advance(5);
    // The clock was moved on first, so this copy is named for another time than the one from the
    // first round.
    const std::optional<HookBackupRecord> again = setUp(Target::codex, {kEditCodex});
    ASSERT_TRUE(again.has_value());
    // The added line makes the file differ from the recorded fingerprint. Putting the backup back
    // would now lose "# mine", so undo has to edit the current text.
    const std::string edited = readAll(codexFile()) + "# mine\n";
    writeFile(codexFile(), edited);
    clock.advance(5);
    EXPECT_TRUE(undo(Target::codex, again));
    EXPECT_EQ(readAll(codexFile()), original + "# mine\n");
    // This copy is made by undo itself, at the later time, and holds the text as the user left it,
    // with tocka's lines still in it.
    EXPECT_EQ(readAll(HookBackupRecord::backupPathFor(codexFile().string(), clock.now())), edited);
}

TEST_F(AgentHookInstallerTest, RefusalsLeaveTheFileAlone) {
    fs::create_directories(home() / ".codex");
    fs::create_directories(home() / ".claude");
    const struct {
        const char* name;
        Target target;
        std::string content;
        const char* title;
        const char* detail;
    } cases[] = {
        {"a foreign notify", Target::codex, "notify = [\"notify-send\", \"done\"]\nmodel = \"o3\"\n",
         "Codex already has a notify command", "notify = [\"notify-send\", \"done\"]"},
        {"Codex text that is not UTF-8", Target::codex, "model = \"\xff\"\n", "tocka left ~/.codex/config.toml alone",
         "UTF-8"},
        {"hooks that are not an object", Target::claude, "{\"hooks\": []}", "tocka left ~/.claude/settings.json alone",
         "hooks"},
        {"already set up (the set-up's own content)", Target::claude, "", "Already set up",
         "Stop and Notification hooks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = c.target == Target::claude ? claudeFile() : codexFile();
        std::string content = c.content;
        // An empty content stands for what the installer writes when there is no file yet.
        // std::get throws if install() returns something other than an edit, so the case cannot
        // pass by accident.
        if (content.empty()) content = std::get<HookEdit>(ClaudeHooksFile::install(std::nullopt)).bytes;
        writeFile(file, content);
        seen.clear();
        EXPECT_EQ(setUp(c.target, {}), std::nullopt);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text.toStdString(), c.title);
        EXPECT_THAT(seen[0].informative.toStdString(), HasSubstr(c.detail));
        EXPECT_EQ(readAll(file), content);
        // The file is the only entry in its folder, so a refusal leaves neither a backup copy nor
        // a temporary file behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
    }
}

TEST_F(AgentHookInstallerTest, AFifoIsLeftAloneWithoutHanging) {
    fs::create_directories(home() / ".claude");
    // Opening a FIFO for reading normally blocks until something opens it for writing. The
    // installer, status() included, therefore has to find out what kind of file it is without a
    // blocking open.
    ASSERT_EQ(::mkfifo(claudeFile().c_str(), 0600), 0);
    EXPECT_FALSE(AgentHookInstaller::status(Target::claude));
    EXPECT_EQ(setUp(Target::claude, {}), std::nullopt);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_THAT(seen[0].informative.toStdString(), HasSubstr("not a regular file"));
    EXPECT_TRUE(fs::is_fifo(claudeFile()));
}

// The home folder has no .codex here, which is taken to mean that Codex is not installed; the
// installer says so and does not make the folder.
TEST_F(AgentHookInstallerTest, AMissingFolderIsNeverCreated) {
    EXPECT_EQ(setUp(Target::codex, {}), std::nullopt);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, QStringLiteral("Codex not found"));
    EXPECT_FALSE(fs::exists(home() / ".codex"));
}

TEST_F(AgentHookInstallerTest, ACreatedFileIsPrivateAndGoesToTheTrashOnUndo) {
    fs::create_directories(home() / ".claude");
    const std::optional<HookBackupRecord> record = setUp(Target::claude, {kEditClaude});
    ASSERT_TRUE(record.has_value());
    EXPECT_THAT(seen[0].informative.toStdString(), HasSubstr("does not exist yet"));
    // There was no file to copy, so the record has no backup path. Undo then has nothing to give
    // back and moves the created file to the Trash.
    EXPECT_EQ(record->backupPath, std::nullopt);
    EXPECT_EQ(modeOf(claudeFile()), kOwnerOnly);
    EXPECT_TRUE(undo(Target::claude, record));
    EXPECT_FALSE(fs::exists(claudeFile()));
    EXPECT_TRUE(fs::exists(trashFiles() / "settings.json"));
}

TEST_F(AgentHookInstallerTest, AChangeWhileTheQuestionIsOpenIsDecidedAgain) {
    fs::create_directories(home() / ".codex");
    writeFile(codexFile(), "model = \"o3\"\n");
    const std::string foreign = "notify = [\"my-notifier\"]\nmodel = \"o3\"\n";
    // The file changes after the installer has read it and asked, but before the click on the edit
    // button. It has to read the file again after the answer: an edit worked out from the first
    // reading would overwrite the foreign notify line.
    const std::optional<HookBackupRecord> record = setUp(Target::codex, {kEditCodex}, [&](int box) {
        if (box == 0) writeFile(codexFile(), foreign);
    });
    EXPECT_EQ(record, std::nullopt);
    // The second box is the refusal for the new content. It is answered with "OK", since the one
    // scripted answer is used up.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].text, QStringLiteral("Codex already has a notify command"));
    EXPECT_EQ(readAll(codexFile()), foreign);
}

// The folder exists, so the question is really asked, and its answer alone keeps the file from
// being created.
TEST_F(AgentHookInstallerTest, CancelWritesNothing) {
    fs::create_directories(home() / ".claude");
    EXPECT_EQ(setUp(Target::claude, {QStringLiteral("Cancel")}), std::nullopt);
    EXPECT_FALSE(fs::exists(claudeFile()));
}

} // namespace
} // namespace tocka
