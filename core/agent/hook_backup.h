#pragma once
// The record of one edit tocka made to a coding agent's configuration file, and the plan for
// undoing it later, even after the user or the agent changed the file again. Before an edit the
// caller copies an existing file to HookBackupRecord::backupPathFor (no copy for a file tocka
// creates), writes the new bytes atomically and stores the record in the agent alerts settings;
// to undo, it asks HookUndoPlanner::plan and carries the plan out. Everything here is pure.
//
// A stored record is outside input: it came back from the settings file. The planner uses its
// copy only when `path` is exactly the configuration file being undone and `backupPath` is exactly
// that path followed by ".tocka-backup-" and a yyyyMMdd-HHmmss stamp. Otherwise the record is
// treated as having no copy and not being tocka's own creation: the plan can only remove tocka's
// entries (or do nothing when the file is gone), and the caller gets a one-line reason to log.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/foundation/clock.h"

namespace tocka {

struct HookBackupRecord {
    std::string path;                      // the edited configuration file, absolute
    std::optional<std::string> backupPath; // the copy made before the edit; none when tocka created the file
    std::string writtenFingerprint;        // fingerprint() of the exact bytes tocka wrote
    Date date = 0;                         // the edit's instant, which also named the copy

    bool operator==(const HookBackupRecord&) const = default;

    // {"path", "backupPath" (left out when none), "writtenFingerprint", "date" (seconds since
    // 2001-01-01 UTC)}.
    nlohmann::json toJson() const;
    // Strict: none when "path", "writtenFingerprint" or "date" is missing or of the wrong type, or
    // "backupPath" is present but not text; `error` names the member.
    static std::optional<HookBackupRecord> fromJson(const nlohmann::json& json, std::string* error = nullptr);

    // path + ".tocka-backup-" + the date as yyyyMMdd-HHmmss in UTC (Gregorian, 24-hour, ASCII
    // digits): settings.json.tocka-backup-20250304-050607. Two edits within one second give the
    // same name. Dates outside the years 1...9999 are held at those bounds.
    static std::string backupPathFor(std::string_view path, Date date);

    // FNV-1a (64 bit) of the bytes and their count, "%016llx-%d": "" gives
    // "cbf29ce484222325-0", "abc" gives "e71fa2190541574b-3".
    static std::string fingerprint(std::string_view bytes);
};

struct HookUndoPlan {
    enum class Kind {
        restoreBackup,    // put the copy at backupPath back in place of the file
        trashCreatedFile, // move the file tocka created to the Trash
        removeOurEntries, // apply the file's remove edit to the current contents
        nothing           // leave everything as it is
    };
    Kind kind = Kind::nothing;
    std::string backupPath; // for restoreBackup

    static HookUndoPlan restoreBackup(std::string path) { return {Kind::restoreBackup, std::move(path)}; }
    static HookUndoPlan of(Kind kind) { return {kind, {}}; }
    bool operator==(const HookUndoPlan&) const = default;
};

namespace HookUndoPlanner {

// Why the record cannot be trusted for `targetFile` (the configuration file being undone), as one
// line with the stored paths quoted and escaped; none when it can be.
std::optional<std::string> distrust(const HookBackupRecord& record, std::string_view targetFile);

// The first that applies: the file is gone (currentBytes none): nothing; the record is not
// trusted (see distrust, which fills `reason`): removeOurEntries; the file changed since tocka
// wrote it: removeOurEntries; tocka created it: trashCreatedFile; the copy is gone
// (backupExists false): removeOurEntries; otherwise restoreBackup with the record's backupPath.
// The caller reads the file and checks for the copy (at the record's backupPath, only when
// distrust gives none); nothing here touches a file.
HookUndoPlan plan(const HookBackupRecord& record, std::string_view targetFile,
                  const std::optional<std::string_view>& currentBytes, bool backupExists,
                  std::string* reason = nullptr);

} // namespace HookUndoPlanner

} // namespace tocka
