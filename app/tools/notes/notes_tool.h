#pragma once
// Notes & Tasks: one plain-text note and one task list per calendar day, one JSON file per day
// (the day key + ".json") in the notes folder, $XDG_DATA_HOME/Tocka/notes (0700, files 0600,
// written atomically).
//
// The tool shows one day (`note`). It is brought to today lazily, whenever it is used (the tray
// menu is built, the window shown, a task or a recurring task added): the shown day is written,
// then today's file is read, or today is planned from the recurring templates and the open tasks
// of the latest earlier day. Task changes are written at once, typing 0.6 s after the last key,
// and a pending write is made before the app quits.
//
// Files are handled with care: a day file is read only when it is a regular file of at most
// kMaxDayFileBytes (never blocking on a FIFO); the day always comes from the file's name, and
// writes go only to a valid day key + ".json" inside the notes folder. Today's file that exists
// but cannot be read or decoded is moved aside before a planned day replaces it; when it cannot
// be moved, nothing is written under that name this run. Every failed write or export is said
// in the window ("Could not save this note: …", "Could not export notes: …") until a write works.
//
// Main thread only.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "app/tools/tocka_tool.h"
#include "app/tools/tool_settings.h"
#include "core/foundation/calendar.h"
#include "core/notes/notes_records.h"
#include "core/notes/notes_settings.h"

class QTimer;
class QWidget;

namespace tocka {

class DesktopOpener;

class NotesTool final : public QObject, public TockaTool {
    Q_OBJECT
public:
    static constexpr const char* kID = "notes";
    static constexpr const char* kWindowID = "focus.notes";
    static constexpr int kSaveDelayMilliseconds = 600;
    // Steady typing restarts the 0.6 s wait on every key: the text is written at least this
    // often all the same, so a crash mid-burst loses seconds, not the whole burst.
    static constexpr int kLongestSaveWaitMilliseconds = 5000;
    static constexpr std::size_t kMaxDayFileBytes = 16 * 1024 * 1024;

    struct Services {
        // Null: the system clock.
        const Clock* clock = nullptr;
        // The user's current calendar; null: CalendarHelper::current().
        std::function<std::shared_ptr<const CalendarHelper>()> calendar;
        // Empty: AppConfig::appSupportFolder() / "notes".
        std::filesystem::path folder;
        // Asks where to export, proposing a name; an empty answer is a cancel. Null: a save
        // dialog with the filter "Markdown (*.md)".
        std::function<QString(QWidget* parent, const QString& proposedName)> askExportPath;
        // Null: the app's opener (none in tests).
        std::function<DesktopOpener*()> opener;
    };

    static NotesTool& shared();

    explicit NotesTool(Services services,
                       std::shared_ptr<DefaultsStore> store = ToolSettingsBase::standardDefaults(),
                       QObject* parent = nullptr);
    ~NotesTool() override;

    void start() override {}
    QWidget* makeSettingsPane() override;
    // "Notes & Tasks (3 to do)…" or "Notes & Tasks…", opening the window.
    QList<QAction*> menuItems() override;

    // The notes folder, created (0700) when missing; errors are kept for folderProblem().
    std::filesystem::path notesFolder();
    // The keys of the stored day files, in the folder's order.
    std::vector<std::string> dayKeys();
    // Brings the shown day to today.
    void load();
    // Writes the shown day now, cancelling a pending write. False when it could not be written.
    bool saveNow();
    // Writes 0.6 s after the last call.
    void scheduleSave();

    void setText(const std::string& text);
    void addTask(const std::string& title);
    void toggleTask(const Uuid& id);
    void renameTask(const Uuid& id, const std::string& title);
    // The window's own edits of the list: removes every task with the id, or moves one, then
    // writes at once.
    void deleteTask(const Uuid& id);
    void moveTask(std::size_t from, std::size_t to);
    void addRecurring(const std::string& title, const TaskRecurrence& rule);
    void removeRecurring(const Uuid& id);

    // Markdown of the shown day or of all stored days, to a file the user picks. The outcome's
    // message is empty on success or cancel, else "Could not export notes: <reason>".
    QString exportMarkdown(bool allDays, QWidget* parent = nullptr);
    // The exported text without asking.
    std::string markdown(bool allDays);
    QString proposedExportName(bool allDays) const;

    // Shows the Notes & Tasks window.
    void openWindow();
    // Shows the notes folder in the file manager; false when nothing could show it.
    bool revealFolder();

    const DayNote& note() const { return note_; }
    bool isLoaded() const { return loaded_; }
    bool savePending() const;
    // "Could not save this note: <reason>" while the last write failed; empty otherwise.
    const QString& saveProblem() const { return saveProblem_; }
    Date currentDate() const;
    std::shared_ptr<const CalendarHelper> calendar() const;
    // "~/.local/share/Tocka/notes" or the full path when outside home.
    QString folderForDisplay();

    ToolSettings<NotesSettings> settings;

signals:
    // Before every settings change and after every change of the shown day or of its problem.
    void changed();
    // The shown day moved to another day.
    void dayChanged();

private:
    struct DayFileRead {
        std::optional<DayNote> note;
        bool exists = false; // something is at the path
        std::string reason;  // why it was not read
    };
    DayFileRead readDayFile(const std::string& key);
    std::filesystem::path dayFilePath(const std::string& key);
    void setSaveProblem(const QString& problem);
    void noteChanged();

    Services services_;
    DayNote note_;
    bool loaded_ = false;
    QTimer* saveWork_ = nullptr;
    QTimer* saveAtLatest_ = nullptr;
    QString saveProblem_;
    // A day whose unreadable file could not be moved aside: never written this run.
    std::optional<std::string> blockedDay_;
    QString blockedReason_;
};

} // namespace tocka
