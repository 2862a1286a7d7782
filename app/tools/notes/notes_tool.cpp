/*
 * Keeps one day's note and tasks in memory and stores each day as a JSON file in the notes folder.
 * load() brings in today's file or, when there is none to use, plans the day from an earlier one,
 * the recurring tasks and the carry-over setting. The editing methods change that note, announce
 * it, and save either at once or after a pause. Day files are written by saveNow() alone, which
 * leaves its outcome in saveProblem_. A file for today that can be neither used nor moved aside
 * blocks writing for that day.
 */
#include "app/tools/notes/notes_tool.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>

#include "app/settings/controls/symbol_icon.h"
#include "app/shell/app_services.h"
#include "app/shell/focus_menu_item.h"
#include "app/shell/status_menu.h"
#include "app/shell/window_registry.h"
#include "app/tools/notes/notes_pane.h"
#include "app/tools/notes/notes_window.h"
#include "core/foundation/app_config.h"
#include "core/foundation/atomic_file.h"
#include "core/foundation/json_writer.h"
#include "core/foundation/log.h"
#include "core/foundation/unicode_text.h"
#include "core/notes/notes_planner.h"
#include "core/stats/click_stats.h"
#include "platform/ports/desktop_opener.h"

namespace tocka {

namespace {

// The one form of a day key a file is ever written under: "YYYY-MM-DD" in ASCII digits.
bool isWritableDayKey(const std::string& key) {
    // Checks the form, not the calendar: "2024-13-45" passes. The key becomes a file name, and
    // this form leaves no room for slashes or dots.
    if (key.size() != 10 || key[4] != '-' || key[7] != '-') return false;
    for (std::size_t i = 0; i < key.size(); ++i)
        if (i != 4 && i != 7 && (key[i] < '0' || key[i] > '9')) return false;
    return true;
}

// Gives these three codes words that fit a day file; the system's own text for EINVAL, for one,
// would say little here. Other codes keep the system's text.
std::string notesErrnoText(int errorNumber) {
    switch (errorNumber) {
    case EINVAL: return "it is not a regular file";
    case EFBIG: return "it is larger than a day file can be";
    case ELOOP: return "it is a symbolic link";
    default: return std::strerror(errorNumber);
    }
}

} // namespace

// Made on first use and not deleted, so its destructor does not run at exit; the aboutToQuit
// connection makes the last save instead.
NotesTool& NotesTool::shared() {
    static NotesTool* tool = new NotesTool(Services{});
    return *tool;
}

NotesTool::NotesTool(Services services, std::shared_ptr<DefaultsStore> store, QObject* parent)
    : QObject(parent),
      TockaTool({kID, "Notes & Tasks", "checklist", "Today's note and task list, kept on this computer.",
                 ToolCategory::focus}),
      settings(kID, NotesSettings{}, std::move(store)), services_(std::move(services)) {
    // Gives the note a proper day from the start. Until load() has run, saveNow() returns without
    // writing it.
    note_.day = StatsData::dayKey(currentDate(), *calendar());
    connect(&settings, &ToolSettingsBase::willChange, this, &NotesTool::changed);
    saveWork_ = new QTimer(this);
    saveWork_->setSingleShot(true);
    saveWork_->setInterval(kSaveDelayMilliseconds);
    connect(saveWork_, &QTimer::timeout, this, [this] { saveNow(); });
    saveAtLatest_ = new QTimer(this);
    saveAtLatest_->setSingleShot(true);
    // Bounds the wait: steady typing keeps restarting the other timer but not this one.
    saveAtLatest_->setInterval(kLongestSaveWaitMilliseconds);
    connect(saveAtLatest_, &QTimer::timeout, this, [this] { saveNow(); });
    // A write still waiting when the app quits (the menu's Quit, SIGTERM) is made first.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (savePending()) saveNow();
        });
}

// An edit still waiting for its pause is written before the tool goes away.
NotesTool::~NotesTool() {
    if (savePending()) saveNow();
}

Date NotesTool::currentDate() const { return (services_.clock ? *services_.clock : Clock::system()).now(); }

// A calendar source that returns null falls back to the current calendar, just as a missing source
// does.
std::shared_ptr<const CalendarHelper> NotesTool::calendar() const {
    if (services_.calendar)
        if (auto calendar = services_.calendar()) return calendar;
    return CalendarHelper::current();
}

std::filesystem::path NotesTool::notesFolder() {
    std::filesystem::path folder =
        services_.folder.empty() ? AppConfig::appSupportFolder() / "notes" : services_.folder;
    std::error_code error;
    // create_directories() returns true only when it made the folder, so owner-only access is set
    // on a new folder and an existing one keeps its permissions. A failure is not reported here;
    // saveNow() finds out when it checks for the folder.
    if (std::filesystem::create_directories(folder, error))
        ::chmod(folder.c_str(), 0700);
    return folder;
}

QString NotesTool::folderForDisplay() {
    const QString folder = QString::fromStdString(notesFolder().string());
    const QString home = QDir::homePath();
    // The slash is part of the test: with the home folder /home/me, /home/me/notes becomes ~/notes
    // while /home/media/notes stays whole.
    if (!home.isEmpty() && folder.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + folder.mid(home.size());
    return folder;
}

std::filesystem::path NotesTool::dayFilePath(const std::string& key) { return notesFolder() / (key + ".json"); }

// The keys come in whatever order the folder lists them, and a folder that cannot be read gives an
// empty list.
std::vector<std::string> NotesTool::dayKeys() {
    std::vector<std::string> keys;
    std::error_code error;
    std::filesystem::directory_iterator it(notesFolder(), error);
    if (error) return keys;
    for (const std::filesystem::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        // A name needs something before its five-character ending: "2024-05-01.json" gives the key
        // "2024-05-01", while ".json" alone is passed over.
        if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
        std::string key = name.substr(0, name.size() - 5);
        if (NotesPlanner::isDayKey(key)) keys.push_back(std::move(key));
    }
    return keys;
}

// Gives either a note or a reason why there is none. `exists` tells a free name from one taken by
// something unusable, which load() has to move aside before a new day can use the name.
NotesTool::DayFileRead NotesTool::readDayFile(const std::string& key) {
    DayFileRead result;
    const std::filesystem::path path = dayFilePath(key);
    const AtomicFile::ReadResult read = AtomicFile::read(path, kMaxDayFileBytes);
    if (read.outcome == AtomicFile::ReadResult::Outcome::missing) {
        // A dangling link or a name we cannot open still occupies the name.
        std::error_code error;
        result.exists = std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found &&
                        !error;
        result.reason = "it is missing";
        return result;
    }
    result.exists = true;
    if (read.outcome == AtomicFile::ReadResult::Outcome::failed) {
        result.reason = notesErrnoText(read.errorNumber);
        return result;
    }
    // The last argument turns exceptions off, so broken JSON comes back as a discarded value.
    const nlohmann::json json = nlohmann::json::parse(read.text, nullptr, false);
    if (json.is_discarded()) {
        result.reason = "it is not valid JSON";
        return result;
    }
    std::string why;
    std::optional<DayNote> note = DayNote::fromJson(json, &why);
    if (!note) {
        result.reason = why;
        return result;
    }
    // The file's name says which day it holds; a differing "day" inside is not trusted.
    if (note->day != key) {
        logLine("notes: the day file " + key + ".json names another day inside; it is read as " + key);
        // Saves go to the file named after the note's day, so keeping the inner day would send the
        // next save to another day's file.
        note->day = key;
    }
    result.note = std::move(note);
    return result;
}

// Returns at once while today's note is in memory, so it can be called before each use. When the
// date has moved on, it switches to the new day.
void NotesTool::load() {
    const std::shared_ptr<const CalendarHelper> cal = calendar();
    const Date now = currentDate();
    const std::string today = StatsData::dayKey(now, *cal);
    if (loaded_ && note_.day == today) return;
    // Writes out the day being left before its note is replaced; on the first call there is
    // nothing loaded and nothing is written.
    saveNow();
    loaded_ = true;

    DayFileRead read = readDayFile(today);
    if (read.note) {
        note_ = std::move(*read.note);
        emit dayChanged();
        noteChanged();
        return;
    }
    if (read.exists && blockedDay_ != today) {
        // Keep what cannot be used before a planned day takes its name.
        const std::filesystem::path path = dayFilePath(today);
        if (std::optional<std::filesystem::path> aside = AtomicFile::moveAside(path, now)) {
            logLine("notes: today's file could not be used (" + read.reason + "); it was kept as " +
                    aside->filename().string());
        } else {
            // From here on saveNow() refuses this day, so the file that could not be moved stays
            // as it is.
            blockedDay_ = today;
            blockedReason_ = QStringLiteral("today's file cannot be used (%1) and could not be moved aside")
                                 .arg(QString::fromStdString(read.reason));
            logLine("notes: today's file could not be used (" + read.reason +
                    ") nor moved aside; nothing is written to it");
        }
    }

    std::optional<DayNote> previous;
    // If the earlier file cannot be read, `previous` stays empty and the day is planned without
    // it.
    if (std::optional<std::string> earlier = NotesPlanner::previousDay(today, dayKeys()))
        previous = readDayFile(*earlier).note;
    const NotesSettings current = settings.value();
    note_ = NotesPlanner::planDay(now, previous, current.recurring, current.carryOver, *cal);
    // Holds the note to the key worked out at the start, so it is saved under the same name that
    // was just checked.
    note_.day = today;
    emit dayChanged();
    // A day planned empty leaves no file behind; one that already has tasks is written at once.
    if (!note_.isEmpty()) saveNow();
    noteChanged();
}

// Asking one timer is enough: scheduleSave() starts this one each time, and saveNow() stops both.
bool NotesTool::savePending() const { return saveWork_ && saveWork_->isActive(); }

// Stops both timers first, so a direct save also settles a scheduled one. Each refusal is reported
// through setSaveProblem(), and a good save clears the report. Returns true as well when there is
// nothing to write.
bool NotesTool::saveNow() {
    if (saveWork_) saveWork_->stop();
    if (saveAtLatest_) saveAtLatest_->stop();
    if (!loaded_) return true;
    if (!isWritableDayKey(note_.day)) {
        setSaveProblem(QStringLiteral("Could not save this note: the day \u201C%1\u201D is not a day")
                           .arg(QString::fromStdString(note_.day)));
        return false;
    }
    if (blockedDay_ == note_.day) {
        setSaveProblem(QStringLiteral("Could not save this note: ") + blockedReason_);
        return false;
    }
    const std::filesystem::path path = dayFilePath(note_.day);
    std::error_code error;
    const bool exists =
        std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found && !error;
    // An empty note without a file gets none. With a file it is written, so clearing a note
    // reaches the disk.
    if (note_.isEmpty() && !exists) {
        setSaveProblem({});
        return true;
    }
    std::error_code folderError;
    if (!std::filesystem::is_directory(notesFolder(), folderError)) {
        setSaveProblem(QStringLiteral("Could not save this note: the notes folder %1 is not a folder")
                           .arg(folderForDisplay()));
        return false;
    }
    const std::optional<std::string> bytes = writeJson(note_.toJson());
    if (!bytes) {
        setSaveProblem(QStringLiteral("Could not save this note: it could not be encoded"));
        return false;
    }
    // Readable and writable by the owner alone, unlike an exported file, which gets 0644.
    const AtomicFile::Result written = AtomicFile::write(path, *bytes, 0600);
    if (!written.ok) {
        setSaveProblem(QStringLiteral("Could not save this note: ") + QString::fromStdString(written.reason));
        return false;
    }
    setSaveProblem({});
    return true;
}

void NotesTool::setSaveProblem(const QString& problem) {
    // Announces only a difference, so repeated saves with the same outcome do not send changed()
    // each time.
    if (saveProblem_ == problem) return;
    saveProblem_ = problem;
    emit changed();
}

void NotesTool::noteChanged() { emit changed(); }

// The first timer begins again with each edit and so measures the pause since the last one; the
// second is left running and counts from the first unsaved edit. Whichever fires first saves and
// stops the other.
void NotesTool::scheduleSave() {
    saveWork_->start();
    if (!saveAtLatest_->isActive()) saveAtLatest_->start();
}

void NotesTool::setText(const std::string& text) {
    // The same text again neither announces a change nor schedules a save.
    if (text == note_.text) return;
    note_.text = text;
    noteChanged();
    scheduleSave();
}

void NotesTool::addTask(const std::string& title) {
    const std::string trimmed(UnicodeText::trimmed(title));
    if (trimmed.empty()) return;
    // Comes after the blank check and before the insertion: if the date has changed, the task goes
    // into the new day's note, not the old one.
    load();
    note_.tasks.push_back(FocusTask{Uuid::random(), trimmed, false, std::nullopt, std::nullopt});
    noteChanged();
    saveNow();
}

// Looks the task up by id, so a changed order does not matter, and an unknown id is ignored. The
// day is not reloaded, because the id belongs to the note in memory.
void NotesTool::toggleTask(const Uuid& id) {
    const auto it = std::find_if(note_.tasks.begin(), note_.tasks.end(), [&](const FocusTask& t) { return t.id == id; });
    if (it == note_.tasks.end()) return;
    it->done = !it->done;
    noteChanged();
    saveNow();
}

// The title is kept as given, without trimming. It waits for the pause, like the note's text,
// where the other task edits save at once.
void NotesTool::renameTask(const Uuid& id, const std::string& title) {
    const auto it = std::find_if(note_.tasks.begin(), note_.tasks.end(), [&](const FocusTask& t) { return t.id == id; });
    if (it == note_.tasks.end() || it->title == title) return;
    it->title = title;
    noteChanged();
    scheduleSave();
}

void NotesTool::deleteTask(const Uuid& id) {
    std::erase_if(note_.tasks, [&](const FocusTask& t) { return t.id == id; });
    noteChanged();
    saveNow();
}

// `to` is the task's index after the move. With A, B, C, D, moving 0 to 2 leaves B, C, D and
// inserts at 2, giving B, C, A, D; moving 3 to 1 gives A, D, B, C. Both indexes must be inside the
// list, or nothing happens.
void NotesTool::moveTask(std::size_t from, std::size_t to) {
    if (from >= note_.tasks.size() || to >= note_.tasks.size() || from == to) return;
    FocusTask task = note_.tasks[from];
    note_.tasks.erase(note_.tasks.begin() + std::ptrdiff_t(from));
    note_.tasks.insert(note_.tasks.begin() + std::ptrdiff_t(to), std::move(task));
    noteChanged();
    saveNow();
}

void NotesTool::addRecurring(const std::string& title, const TaskRecurrence& rule) {
    const std::string trimmed(UnicodeText::trimmed(title));
    if (trimmed.empty()) return;
    const RecurringTask task{Uuid::random(), trimmed, rule};
    // The rule goes into the settings for the days to come; today's note is handled separately
    // below.
    settings.update([&](NotesSettings& s) { s.recurring.push_back(task); });
    load();
    // Passes only the new task, so the other recurring ones are not considered again for today.
    NotesPlanner::addDueRecurring(note_, currentDate(), {task}, *calendar());
    noteChanged();
    saveNow();
}

// Takes away the rule alone; tasks already in a day's note stay there.
void NotesTool::removeRecurring(const Uuid& id) {
    settings.update([&](NotesSettings& s) { std::erase_if(s.recurring, [&](const RecurringTask& r) { return r.id == id; }); });
}

// A single day is rendered from memory, all days from their files. Files that cannot be read are
// left out.
std::string NotesTool::markdown(bool allDays) {
    if (!allDays) return NotesMarkdown::render(note_);
    std::vector<DayNote> notes;
    for (const std::string& key : dayKeys())
        if (std::optional<DayNote> note = readDayFile(key).note) notes.push_back(std::move(*note));
    return NotesMarkdown::renderAll(std::move(notes));
}

QString NotesTool::proposedExportName(bool allDays) const {
    if (allDays) return QStringLiteral("tocka notes.md");
    return QStringLiteral("tocka notes ") + QString::fromStdString(note_.day) + QStringLiteral(".md");
}

QString NotesTool::exportMarkdown(bool allDays, QWidget* parent) {
    // The export of all days reads the files, so waiting edits have to reach the disk first.
    saveNow();
    const std::string text = markdown(allDays);
    QString path;
    if (services_.askExportPath) {
        path = services_.askExportPath(parent, proposedExportName(allDays));
    } else {
        QFileDialog dialog(parent, QStringLiteral("Export notes"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(QStringLiteral("Markdown (*.md)"));
        dialog.setDefaultSuffix(QStringLiteral("md"));
        dialog.setDirectory(QDir::homePath());
        dialog.selectFile(proposedExportName(allDays));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) path = dialog.selectedFiles().first();
    }
    // A cancelled dialog counts as no problem and returns the same empty text as a finished
    // export.
    if (path.isEmpty()) return {};
    // The dialog adds its suffix only to a name that has none; here "notes.txt" becomes
    // "notes.txt.md", and "NOTES.MD" stays as it is.
    if (!path.endsWith(QStringLiteral(".md"), Qt::CaseInsensitive)) path += QStringLiteral(".md");
    const AtomicFile::Result written = AtomicFile::write(path.toStdString(), text, 0644);
    if (!written.ok) return QStringLiteral("Could not export notes: ") + QString::fromStdString(written.reason);
    return {};
}

void NotesTool::openWindow() {
    // Makes sure the window opens on today's note.
    load();
    WindowManager::shared().show(QString::fromLatin1(kWindowID), QStringLiteral("Notes & Tasks"), QSize(440, 560), true,
                                 [this] { return new NotesWindow(*this); });
}

bool NotesTool::revealFolder() {
    const std::filesystem::path folder = notesFolder();
    DesktopOpener* opener = services_.opener ? services_.opener() : AppServices::shared().desktopOpener();
    if (!opener) return false;
    const QString path = QString::fromStdString(folder.string());
    // The folder is opened only when showing it in its parent failed; false means that neither
    // worked.
    return opener->revealItems({path}) || opener->openFolder(path);
}

QWidget* NotesTool::makeSettingsPane() { return new NotesPane(*this); }

QList<QAction*> NotesTool::menuItems() {
    // Loaded first, so the number of open tasks is today's even when the date has changed since
    // the last use.
    load();
    const std::size_t open = note_.openTasks().size();
    const QString title = open > 0 ? QStringLiteral("Notes & Tasks (%1 to do)\u2026").arg(open)
                                   : QStringLiteral("Notes & Tasks\u2026");
    // The "&" shows as it is, not as a mnemonic.
    auto* item = new FocusMenuItem(StatusMenuController::menuTitle(title));
    item->setIcon(SymbolIcon::icon("checklist"));
    // The menu item may outlive the tool; the guarded pointer is then null and a press does
    // nothing.
    QPointer<NotesTool> self(this);
    item->handler = [self] {
        if (self) self->openWindow();
    };
    return {item};
}

} // namespace tocka
