/*
 * Adds tocka's alert hooks to the configuration files of Claude and Codex, and takes them out
 * again, with the user's consent asked in modal dialogs. Both directions work on a FileRead
 * snapshot: the file is read, an edit is computed from those bytes, and replaceFile writes only if
 * a new read still matches the snapshot. setUp() saves a copy of an existing file first and
 * returns a HookBackupRecord, which undo() later uses to choose between restoring the copy,
 * trashing a created file and removing only tocka's entries. Failures are reported to the user
 * where they happen, so callers get just a bool or an empty optional. The dialogs make most of
 * these functions GUI-thread code that blocks until answered.
 */
#include "app/tools/agent_alerts/agent_hook_installer.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include "app/settings/controls/text_button.h"
#include "core/agent/agent_hooks.h"
#include "core/agent/claude_hooks_file.h"
#include "core/agent/codex_config_file.h"
#include "core/foundation/atomic_file.h"
#include "core/foundation/log.h"
#include "core/foundation/trash.h"
#include "core/foundation/xdg_dirs.h"

namespace tocka::AgentHookInstaller {

namespace {

QString pathText(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// ------------------------------------------------------------------------------ reading

// A configuration file as read now.
struct FileRead {
    enum class Kind {
        missing, // nothing at the path
        read,    // `bytes` hold the whole file
        refused  // something is there that is not to be touched; `error` says why
    };
    // A default-constructed FileRead therefore describes an absent file, which readFile returns
    // with only writePath filled in.
    Kind kind = Kind::missing;
    std::string bytes;
    std::string error;
    // Where new content goes: the path itself, or a link's target.
    std::filesystem::path writePath;
    // Permission bits of the file read, used for the saved copy. The default stands when nothing
    // was read.
    mode_t mode = 0600;

    // Mode and error text are left out, so a mere chmod does not count as a change. A link pointed
    // at another target does, even if both targets hold equal bytes, because writePath differs.
    bool sameContent(const FileRead& other) const {
        return kind == other.kind && bytes == other.bytes && writePath == other.writePath;
    }
    // An absent file gives none while an empty file gives an empty view, so the editors can tell
    // the two apart. The view points into `bytes` and is valid only as long as this FileRead is
    // alive and unmodified.
    std::optional<std::string_view> content() const {
        if (kind != Kind::read) return std::nullopt;
        return std::string_view(bytes);
    }
};

FileRead refusedRead(std::string error) {
    FileRead r;
    r.kind = FileRead::Kind::refused;
    r.error = std::move(error);
    return r;
}

// Copies the text at once, since strerror may reuse its buffer on the next call.
std::string errnoText(int err) { return std::strerror(err); }

// Reads without ever blocking: a FIFO or a device is not opened for real reading, and only a
// regular file up to kMaxFileBytes is read.
FileRead readFile(const std::filesystem::path& path) {
    FileRead out;
    out.writePath = path;
    struct stat linkStat {};
    // lstat looks at the link itself. With stat, a dangling link would report ENOENT and pass for
    // an absent file; here it goes on to realpath and is refused.
    if (::lstat(path.c_str(), &linkStat) != 0) {
        // A missing parent folder also ends here, as ENOENT. Other failures, such as a denied
        // permission, are refused, because something may well exist at the path.
        if (errno == ENOENT) return out;
        return refusedRead("Cannot look at \"" + path.string() + "\": " + errnoText(errno) + ".");
    }
    const bool isLink = S_ISLNK(linkStat.st_mode);
    if (isLink) {
        char resolved[PATH_MAX];
        if (!::realpath(path.c_str(), resolved))
            return refusedRead("\"" + path.string() + "\" is a symbolic link that cannot be followed (" +
                               errnoText(errno) + ").");
        // Writing goes to the final target, so that the replacement does not turn the user's link
        // into a plain file.
        out.writePath = resolved;
    }
    // O_NONBLOCK lets the open of a FIFO return without waiting for a writer, and O_NOCTTY keeps a
    // terminal from becoming the process's controlling one. The type is checked only afterwards,
    // on the open descriptor.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return refusedRead("Cannot open \"" + path.string() + "\": " + errnoText(errno) + ".");
    // Closes the descriptor on each of the early returns below.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Asking the descriptor instead of the path describes the very file that will be read, even if
    // the path is swapped meanwhile.
    if (::fstat(fd, &st) != 0) return refusedRead("Cannot look at \"" + path.string() + "\": " + errnoText(errno) + ".");
    if (!S_ISREG(st.st_mode)) return refusedRead("\"" + path.string() + "\" is not a regular file.");
    // A file of exactly kMaxFileBytes still passes.
    if (std::uintmax_t(st.st_size) > kMaxFileBytes)
        return refusedRead("\"" + path.string() + "\" is larger than 4 MiB.");
    if (isLink) {
        // Applies to links only; a plain file at the path is accepted whoever owns it, as long as
        // it can be opened.
        if (st.st_uid != ::geteuid())
            return refusedRead("\"" + path.string() + "\" links to a file that belongs to another user.");
        struct stat target {};
        // realpath and open each followed the link on their own. Equal device and inode numbers
        // show that both reached the same file, so the bytes read and writePath belong together.
        if (::stat(out.writePath.c_str(), &target) != 0 || target.st_dev != st.st_dev || target.st_ino != st.st_ino)
            return refusedRead("\"" + path.string() + "\" changed while tocka was reading it.");
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return refusedRead("Cannot read \"" + path.string() + "\": " + errnoText(errno) + ".");
        }
        if (got == 0) break;
        bytes.append(buffer, std::size_t(got));
        // Checked again while reading, because the file can grow after fstat reported its size.
        if (bytes.size() > kMaxFileBytes) return refusedRead("\"" + path.string() + "\" is larger than 4 MiB.");
    }
    out.kind = FileRead::Kind::read;
    out.bytes = std::move(bytes);
    out.mode = st.st_mode & 07777;
    return out;
}

// ------------------------------------------------------------------------------ writing

// Copies `bytes` to a new file at `copyPath` with `mode`, never replacing anything there.
// None on success, else the error message.
std::optional<std::string> writeCopy(const std::string& copyPath, std::string_view bytes, mode_t mode) {
    // O_EXCL makes the open fail if anything has the name, even a dangling link. The return below
    // must not unlink, since the file there would be somebody else's.
    const int fd = ::open(copyPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 07777);
    if (fd < 0) return "Cannot save a copy as \"" + copyPath + "\": " + errnoText(errno) + ".";
    // Takes the error number by value: close and unlink may change errno before the message is
    // built.
    auto fail = [&](int err) -> std::optional<std::string> {
        ::close(fd);
        ::unlink(copyPath.c_str());
        return "Cannot save a copy as \"" + copyPath + "\": " + errnoText(err) + ".";
    };
    // The umask may have cut the mode given to open: 0664 under umask 022 creates 0644. fchmod
    // sets the exact bits, and does so before any content is written.
    if (::fchmod(fd, mode & 07777) != 0) return fail(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        // write may accept only part of the data, so the next round continues after the bytes
        // already taken.
        done += std::size_t(n);
    }
    // The copy has to reach the disk before the caller replaces the original, or a crash could
    // lose both versions.
    if (::fsync(fd) != 0) return fail(errno);
    // Some file systems report a failed write only at close. `fail` cannot serve here because it
    // would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(copyPath.c_str());
        return "Cannot save a copy as \"" + copyPath + "\": " + errnoText(err) + ".";
    }
    return std::nullopt;
}

// Writes `bytes` in place of the file read as `before`, atomically, unless the file no longer
// holds what was read. None on success, else the error message.
std::optional<std::string> replaceFile(const std::filesystem::path& file, const FileRead& before, std::string_view bytes) {
    const AtomicFile::Result result =
        AtomicFile::write(before.writePath, bytes, 0600, [&]() -> std::optional<std::string> {
            // Reads through `file`, not writePath, so a link redirected in the meantime is noticed
            // too. If `before` was an absent file, one that has appeared since differs in kind and
            // is not overwritten.
            if (readFile(file).sameContent(before)) return std::nullopt;
            return "\"" + file.string() + "\" changed while tocka was editing it, so tocka did not overwrite it.";
        });
    if (result.ok) return std::nullopt;
    return result.message;
}

// ------------------------------------------------------------------------------ dialogs

// Brings the app to the front and asks; the index of the chosen button, or -1 when the box was
// closed otherwise. The first button is the default; the last one is chosen by Escape.
int ask(QMessageBox::Icon icon, const QString& message, const QString& informative, const QStringList& buttons) {
    QMessageBox box(icon, QStringLiteral("tocka"), message);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(informative);
    // Messages carry paths and lines from configuration files, which could otherwise be taken for
    // rich text. The loop has to come after setInformativeText, which creates the second label.
    for (QLabel* label : box.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    QList<QPushButton*> added;
    for (int i = 0; i < buttons.size(); ++i) {
        QPushButton* button =
            box.addButton(escapedMnemonic(buttons[i]), i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        // Screen readers get the plain text, without the escaping done for the visible label.
        button->setAccessibleName(buttons[i]);
        added << button;
    }
    if (!added.isEmpty()) {
        box.setDefaultButton(added.first());
        // A lone button is both default and escape, so Escape in a tell() box acts as OK.
        box.setEscapeButton(added.last());
    }
    box.setAccessibleName(message);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    // Without a clicked button the cast gives null, which is not in the list, hence -1. Callers
    // test for 0, so that Escape, Cancel and -1 all count as a refusal.
    return int(added.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
}

void tell(QMessageBox::Icon icon, const QString& message, const QString& informative) {
    ask(icon, message, informative, {QStringLiteral("OK")});
}

// For a file that was read but whose content cannot be edited; unreadableDialog covers one that
// could not be read at all. `why` goes in parentheses here, so it should be a phrase, while the
// other dialog expects a full sentence.
void leftAloneDialog(Target target, const std::string& why) {
    tell(QMessageBox::Warning, QStringLiteral("tocka left ") + displayPath(target) + QStringLiteral(" alone"),
         QStringLiteral("The file is not the ") + (target == Target::claude ? QStringLiteral("JSON") : QStringLiteral("TOML")) +
             QStringLiteral(" tocka expected (") + QString::fromStdString(why) +
             QStringLiteral("), so tocka did not change it. Use the copy-paste instructions instead."));
}

void unreadableDialog(Target target, const std::string& why) {
    tell(QMessageBox::Warning, QStringLiteral("tocka left ") + displayPath(target) + QStringLiteral(" alone"),
         QString::fromStdString(why) + QStringLiteral(" tocka did not change it. Use the copy-paste instructions instead."));
}

void alreadySetUpDialog(Target target) {
    tell(QMessageBox::Information, QStringLiteral("Already set up"),
         displayPath(target) + (target == Target::claude ? QStringLiteral(" already has tocka's Stop and Notification hooks.")
                                                         : QStringLiteral(" already runs tocka when Codex finishes.")));
}

void editFailedDialog(Target target, const std::string& error) {
    tell(QMessageBox::Warning, QStringLiteral("Couldn't edit ") + displayPath(target), QString::fromStdString(error));
}

void undoFailedDialog(Target target, const std::string& error) {
    tell(QMessageBox::Warning, QStringLiteral("Couldn't undo the ") + targetName(target) + QStringLiteral(" change"),
         QString::fromStdString(error) + QStringLiteral("\n\nYou can remove the lines mentioning tocka://agent from ") +
             displayPath(target) + QStringLiteral(" by hand."));
}

// ------------------------------------------------------------------------------ edits

// The new content for a set-up and the words for what changes; none after the dialog that says
// why nothing is to be written.
struct SetUpEdit {
    std::string bytes;
    QString change;
};

// Computes the edit without writing anything. An absent file is passed on as no content, so the
// result can be a whole new file. An empty return means the user has already been told why, and
// the caller should stop without another dialog.
std::optional<SetUpEdit> setUpEdit(Target target, const FileRead& read) {
    if (read.kind == FileRead::Kind::refused) {
        unreadableDialog(target, read.error);
        return std::nullopt;
    }
    if (target == Target::claude) {
        const HookEditResult result = ClaudeHooksFile::install(read.content());
        if (const auto* error = std::get_if<HookEditError>(&result)) {
            leftAloneDialog(target, error->description());
            return std::nullopt;
        }
        const HookEdit& edit = std::get<HookEdit>(result);
        if (edit.kind == HookEdit::Kind::unchanged) {
            alreadySetUpDialog(target);
            return std::nullopt;
        }
        return SetUpEdit{edit.bytes, QStringLiteral("add a Stop hook and a Notification hook that run:\n") +
                                         QString::fromStdString(AgentHooks::claudeCommand(AgentEvent::stop)) + QStringLiteral("\n") +
                                         QString::fromStdString(AgentHooks::claudeCommand(AgentEvent::needsInput))};
    }
    const CodexEdit edit = CodexConfigFile::install(read.content());
    switch (edit.kind) {
    case CodexEdit::Kind::changed:
        return SetUpEdit{edit.text, QStringLiteral("add one top-level line:\n") + QString::fromStdString(AgentHooks::codexNotifyLine())};
    case CodexEdit::Kind::unchanged:
        alreadySetUpDialog(target);
        return std::nullopt;
    // On a conflict `edit.text` is shown as the line already in the file, whereas for `changed` it
    // is the complete new content. It must not be written in this case.
    case CodexEdit::Kind::conflict:
        tell(QMessageBox::Warning, QStringLiteral("Codex already has a notify command"),
             displayPath(target) + QStringLiteral(" already contains:\n\n") + QString::fromStdString(edit.text) +
                 QStringLiteral("\n\nCodex allows only one, so tocka did not replace it. To use tocka instead, "
                                "replace that line with the one shown in the pane."));
        return std::nullopt;
    case CodexEdit::Kind::notUTF8:
    case CodexEdit::Kind::notTOML:
    case CodexEdit::Kind::notEditable:
        leftAloneDialog(target, edit.description());
        return std::nullopt;
    }
    return std::nullopt;
}

// The file without tocka's entries: none with `ok` when there is nothing of tocka's, an error
// message otherwise.
struct RemovalEdit {
    std::optional<std::string> bytes;
    std::optional<std::string> error;
};

// Shows no dialog itself; the caller reports `error`. With both fields empty the file needs no
// change.
RemovalEdit removalEdit(Target target, std::string_view current) {
    if (target == Target::claude) {
        const HookEditResult result = ClaudeHooksFile::remove(current);
        if (const auto* error = std::get_if<HookEditError>(&result))
            return {std::nullopt, "The file is not the JSON tocka expected (" + error->description() + ")."};
        const HookEdit& edit = std::get<HookEdit>(result);
        if (edit.kind == HookEdit::Kind::unchanged) return {};
        return {edit.bytes, std::nullopt};
    }
    const CodexEdit edit = CodexConfigFile::remove(current);
    switch (edit.kind) {
    case CodexEdit::Kind::changed: return {edit.text, std::nullopt};
    case CodexEdit::Kind::unchanged:
    // A conflict means that the notify command is not tocka's, so there is nothing to take out.
    case CodexEdit::Kind::conflict: return {};
    // Covers content that is not UTF-8, not TOML or not editable.
    default: return {std::nullopt, "The file is not the TOML tocka expected (" + edit.description() + ")."};
    }
}

// Removes only tocka's entries from the file read as `read`, after a fresh copy of it.
bool removeOurEntries(Target target, const FileRead& read, const Clock& clock) {
    const std::filesystem::path file = configFile(target);
    const RemovalEdit edit = removalEdit(target, read.bytes);
    if (edit.error) {
        undoFailedDialog(target, *edit.error);
        return false;
    }
    // Nothing of tocka's in the file counts as a finished undo, and no copy is made.
    if (!edit.bytes) return true;
    // The copy comes first, and a failure to save it stops the undo with the file untouched. After
    // a successful removal the copy stays next to the file.
    if (const auto error = writeCopy(HookBackupRecord::backupPathFor(file.string(), clock.now()), read.bytes, read.mode)) {
        undoFailedDialog(target, *error);
        return false;
    }
    if (const auto error = replaceFile(file, read, *edit.bytes)) {
        undoFailedDialog(target, *error);
        return false;
    }
    return true;
}

// Uses lstat, so a link in the place of a saved copy does not count as one.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

QString targetName(Target target) { return QString::fromUtf8(tocka::displayName(target).data()); }

// Fixed text for dialogs only. File access goes through configFile(), which starts from
// XdgDirs::home(), so a new target needs an entry in both.
QString displayPath(Target target) {
    return target == Target::claude ? QStringLiteral("~/.claude/settings.json") : QStringLiteral("~/.codex/config.toml");
}

std::filesystem::path settingsFolder(Target target) {
    return XdgDirs::home() / (target == Target::claude ? ".claude" : ".codex");
}

std::filesystem::path configFile(Target target) {
    return settingsFolder(target) / (target == Target::claude ? "settings.json" : "config.toml");
}

// True means the set-up may go on. If `registered` is not provided, the links are taken to work
// and nothing is asked.
bool offerLinkHandler(Target target, const LinkSchemeRegistration::Handler& links) {
    if (!links.registered || links.registered()) return true;
    const QString name = targetName(target);
    const int answer =
        ask(QMessageBox::Question, QStringLiteral("Open tocka links with tocka first?"),
            QStringLiteral("The hooks tell tocka through tocka:// links, and this desktop does not open those links "
                           "with tocka yet, so ") +
                name +
                QStringLiteral(" could not reach tocka. tocka can make itself the handler of tocka:// links, then "
                               "go on with the set-up."),
            {QStringLiteral("Open tocka Links with tocka"), QStringLiteral("Cancel")});
    if (answer != 0) return false;
    // The optional holds a failure message, so none means success. A missing `registerScheme` is
    // treated the same way.
    const std::optional<QString> failure = links.registerScheme ? links.registerScheme() : std::nullopt;
    if (!failure) return true;
    tell(QMessageBox::Warning, QStringLiteral("Couldn't open tocka links with tocka"),
         *failure + QStringLiteral("\n\ntocka did not change ") + displayPath(target) +
             QStringLiteral(": hooks that cannot reach tocka would do nothing."));
    return false;
}

// Returns a record only after the file was written. None covers a cancelled question, a file
// already set up and a failure alike, each with its dialog already shown.
std::optional<HookBackupRecord> setUp(Target target, const Clock& clock) {
    const std::filesystem::path folder = settingsFolder(target);
    const std::filesystem::path file = configFile(target);
    struct stat folderStat {};
    // Only the agent's folder must exist; the file inside may be absent and is then created.
    if (::lstat(folder.c_str(), &folderStat) != 0) {
        const QString name = targetName(target);
        tell(QMessageBox::Warning, name + QStringLiteral(" not found"),
             QStringLiteral("tocka looked for ") + name + QStringLiteral("'s settings folder (") + pathText(folder) +
                 QStringLiteral(") and did not find it. Run ") + name +
                 QStringLiteral(" once, then try again, or use the copy-paste instructions."));
        return std::nullopt;
    }

    const FileRead first = readFile(file);
    // Computed before asking, so that the question can name the exact change, and no question
    // appears when there is nothing to do.
    const std::optional<SetUpEdit> proposed = setUpEdit(target, first);
    if (!proposed) return std::nullopt;

    const QString note = first.kind == FileRead::Kind::read
                             ? QStringLiteral("tocka first saves a copy next to it (…tocka-backup-<date>).")
                             : QStringLiteral("The file does not exist yet; tocka will create it.");
    const QString editButton = QStringLiteral("Edit ") + displayPath(target);
    const int answer =
        ask(QMessageBox::Question, QStringLiteral("Set up ") + targetName(target) + QStringLiteral(" alerts?"),
            QStringLiteral("tocka will edit ") + displayPath(target) + QStringLiteral(" to ") + proposed->change +
                QStringLiteral("\n\nThose commands only open a tocka:// link that plays a sound. Everything else in "
                               "the file is kept. ") +
                note + QStringLiteral(" You can undo this from the pane."),
            {editButton, QStringLiteral("Cancel")});
    if (answer != 0) return std::nullopt;

    // The file may have changed while the question was open: decide again from what is there now.
    const FileRead current = readFile(file);
    // An unchanged file keeps the edit that the user agreed to. If, say, the agent saved another
    // setting meanwhile, the edit is computed anew on top of it without a second question; if the
    // hooks have appeared by now, setUpEdit says so and nothing is written.
    const std::optional<SetUpEdit> edit = current.sameContent(first) ? proposed : setUpEdit(target, current);
    if (!edit) return std::nullopt;

    // Taken once, so that the record's date and the date used for the copy's name agree.
    const Date date = clock.now();
    HookBackupRecord record;
    record.path = file.string();
    record.date = date;
    // A file that did not exist has no copy, and backupPath stays empty in the record.
    if (current.kind == FileRead::Kind::read) {
        const std::string copyPath = HookBackupRecord::backupPathFor(record.path, date);
        if (const auto error = writeCopy(copyPath, current.bytes, current.mode)) {
            editFailedDialog(target, *error);
            return std::nullopt;
        }
        record.backupPath = copyPath;
    }
    // Compared against `current`, the state the edit was built on, not against `first`.
    if (const auto error = replaceFile(file, current, edit->bytes)) {
        editFailedDialog(target, *error);
        return std::nullopt;
    }
    // Identifies the content tocka wrote, which lets a later undo tell an untouched file from one
    // edited since.
    record.writtenFingerprint = HookBackupRecord::fingerprint(edit->bytes);
    return record;
}

// Only asks; undo() does the work. No record and a record without a copy share the second wording.
bool confirmUndo(Target target, const std::optional<HookBackupRecord>& record) {
    const QString informative =
        record && record->backupPath
            ? QStringLiteral("If ") + displayPath(target) +
                  QStringLiteral(" is unchanged since tocka edited it, tocka puts back the copy it saved. Otherwise "
                                 "it removes only tocka's lines.")
            : QStringLiteral("tocka removes only its own lines from ") + displayPath(target) +
                  QStringLiteral(" (or moves the file to the Trash if tocka created it and nothing else changed).");
    return ask(QMessageBox::Question, QStringLiteral("Undo the ") + targetName(target) + QStringLiteral(" setup?"),
               informative, {QStringLiteral("Undo"), QStringLiteral("Cancel")}) == 0;
}

bool undo(Target target, const std::optional<HookBackupRecord>& record, const Clock& clock) {
    const std::filesystem::path file = configFile(target);
    const FileRead read = readFile(file);
    if (read.kind == FileRead::Kind::refused) {
        undoFailedDialog(target, read.error);
        return false;
    }
    // With no record there is no copy to restore and no proof that tocka created the file, so only
    // removing entries remains. An absent file holds none, which counts as done.
    if (!record) {
        if (read.kind == FileRead::Kind::missing) return true;
        return removeOurEntries(target, read, clock);
    }

    const std::optional<std::string> distrust = HookUndoPlanner::distrust(*record, file.string());
    if (distrust) logLine("agent hook record not used: " + *distrust);
    // The order of the tests matters: a path from a record that is not accepted is not even looked
    // up. The plan is then made as if the copy did not exist.
    const bool copyPresent = !distrust && record->backupPath && isRegularFile(*record->backupPath);
    const HookUndoPlan plan = HookUndoPlanner::plan(*record, file.string(), read.content(), copyPresent);
    switch (plan.kind) {
    case HookUndoPlan::Kind::nothing: return true;
    case HookUndoPlan::Kind::removeOurEntries: return removeOurEntries(target, read, clock);
    case HookUndoPlan::Kind::trashCreatedFile: {
        const Trash::Result trashed = Trash::moveToTrash(file, clock);
        if (!trashed.ok()) {
            undoFailedDialog(target, trashed.error);
            return false;
        }
        return true;
    }
    case HookUndoPlan::Kind::restoreBackup: {
        // The copy passes the same checks as the configuration file, including type and size. It
        // may also have vanished since isRegularFile saw it, hence the separate message.
        const FileRead copy = readFile(plan.backupPath);
        if (copy.kind != FileRead::Kind::read) {
            undoFailedDialog(target, copy.kind == FileRead::Kind::missing
                                         ? "The saved copy \"" + plan.backupPath + "\" is gone."
                                         : copy.error);
            return false;
        }
        // `read` is the state the plan was based on, so an edit made since then stops the restore
        // instead of being lost.
        if (const auto error = replaceFile(file, read, copy.bytes)) {
            undoFailedDialog(target, *error);
            return false;
        }
        // Done only after the restore succeeded, as until then this is the only copy of the old
        // content. The result is not checked: the file is already back, and a leftover copy does
        // not undo that.
        Trash::moveToTrash(plan.backupPath, clock);
        return true;
    }
    }
    return false;
}

// Reads the file afresh on each call and shows no dialog. A missing file and a refused one both
// report false, so false does not prove that the hooks are absent.
bool status(Target target) {
    const FileRead read = readFile(configFile(target));
    if (read.kind != FileRead::Kind::read) return false;
    return target == Target::claude ? ClaudeHooksFile::isInstalled(read.content())
                                    : CodexConfigFile::isInstalled(read.content());
}

} // namespace tocka::AgentHookInstaller
