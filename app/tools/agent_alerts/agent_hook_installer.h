#pragma once
// Puts tocka's alert hooks into the coding agents' configuration files, with the user's consent,
// and takes them out again: Claude Code's "~/.claude/settings.json" (a Stop and a Notification
// hook) and Codex's "~/.codex/config.toml" (one top-level notify line). The content edits belong
// to core/agent; this does the file work and every dialog the user sees meanwhile.
//
// Set-up never creates the agent's folder; it reads the file, shows what will change, and on
// "Edit ..." reads the file again and recomputes (a different outcome gets its own dialog), saves
// a copy beside it (".tocka-backup-<UTC date>", created exclusively, the original's mode), then
// writes the new content atomically, checking just before the rename that the file still holds
// what was read (a change made meanwhile is never overwritten). Undo puts the copy back when the
// file is exactly as tocka left it, moves a file tocka created to the Trash, or removes only
// tocka's lines after a fresh copy.
//
// Files are handled with care for what the user has:
//   - reads open without blocking and take regular files up to kMaxFileBytes only: a FIFO, a
//     device, a folder or a larger file is left alone with a dialog, and status() is false;
//   - a configuration file that is a symbolic link stays one: its target, which must be a
//     regular file owned by the user, is what is written (atomically, its mode kept);
//   - a created file is 0600, like the temporary files;
//   - Codex text that is not UTF-8 (or not TOML tocka can edit safely) is left alone with a
//     dialog;
//   - a stored record that does not fit the file it claims (a hand-edited settings file) is
//     distrusted: undo then only removes tocka's lines, and one line goes to the log.
// Main thread only; dialogs are modal.

#include <filesystem>
#include <optional>
#include <string>

#include <QString>

#include "app/tools/agent_alerts/link_scheme_registration.h"
#include "core/agent/agent_alert.h"
#include "core/agent/hook_backup.h"
#include "core/foundation/clock.h"

namespace tocka::AgentHookInstaller {

// The agent whose file is edited.
using Target = AgentKind;

// Largest configuration file read, in bytes.
inline constexpr std::uintmax_t kMaxFileBytes = 4u * 1024 * 1024;

// "Claude Code", "Codex".
QString targetName(Target target);
// "~/.claude/settings.json", "~/.codex/config.toml": shown in dialogs and the pane only.
QString displayPath(Target target);
// The user's home folder plus ".claude" or ".codex".
std::filesystem::path settingsFolder(Target target);
// The settings folder plus "settings.json" or "config.toml".
std::filesystem::path configFile(Target target);

// Asked before set-up: the hooks reach tocka only through tocka:// links, so when the desktop
// does not open those with tocka, offers "Open tocka Links with tocka" (or "Cancel") and
// registers tocka on that answer. True when set-up may go on: the links reached tocka already,
// or the registration worked; false after "Cancel" or a failure dialog.
bool offerLinkHandler(Target target, const LinkSchemeRegistration::Handler& links);

// The whole set-up with its dialogs: the record of what was written, or none when nothing was
// (folder missing, file unusable, already set up, conflict, cancelled, a file error).
std::optional<HookBackupRecord> setUp(Target target, const Clock& clock = Clock::system());

// The question asked before undo; true when the user chose "Undo".
bool confirmUndo(Target target, const std::optional<HookBackupRecord>& record);

// Undoes the set-up described by `record` (or, without one, removes tocka's lines): true when it
// was undone or there was nothing to undo, false after a failure dialog.
bool undo(Target target, const std::optional<HookBackupRecord>& record, const Clock& clock = Clock::system());

// Whether the configuration file holds tocka's hooks now. Reads the file; shows nothing.
bool status(Target target);

} // namespace tocka::AgentHookInstaller
