#pragma once
// Whether an app may be moved to the Trash, and why not. An app here is a desktop entry (a
// .desktop file of Type=Application) or an AppImage, with the AppImage its entry runs. The
// caller gathers the facts (what the file is, who owns it, which package manager answers for
// it, whether it runs); this decides from them alone and touches nothing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tocka {

enum class UninstallVerdict { allowed, notAnApp, insideAnotherApp, systemApp, tockaItself, running };

// The text shown for a refusal; none for allowed.
std::optional<std::string> uninstallVerdictMessage(UninstallVerdict verdict);

// What kind of file the user dropped or chose.
enum class AppFileKind {
    none,         // neither a Type=Application entry nor an AppImage
    desktopEntry, // a .desktop file of Type=Application
    appImage,     // an AppImage (its magic says so)
};

struct UninstallFacts {
    std::string path;                    // the chosen file, absolute, links resolved
    AppFileKind kind = AppFileKind::none;
    std::optional<std::string> bundleID; // the entry's desktop-file id
    std::optional<std::string> ownBundleID;
    // tocka's own executable, links resolved; compared with the program the target runs.
    std::optional<std::string> ownExecutable;
    // The program the entry's Exec runs (absolute, links resolved) or the AppImage itself.
    std::optional<std::string> runsExecutable;
    // Every file the move would take belongs to the user and lies strictly inside home.
    bool ownedInsideHome = false;
    bool isRunning = false;
};

namespace UninstallSafety {

// Folders whose apps belong to the system or a package manager, tested in this order.
const std::vector<std::string_view>& systemPrefixes();
// Lower-case ids refused wherever they are installed.
const std::vector<std::string_view>& protectedBundleIDs();

// In this order: a trailing "/" dropped; not absolute, not an app, or a ".." piece: notAnApp;
// a piece beginning ".mount_" (inside a mounted AppImage): insideAnotherApp; a system prefix,
// a package manager's folder (a piece "flatpak" or "snap"), a protected id or a file not the
// user's own inside home: systemApp; tocka's own id or executable: tockaItself; then running,
// else allowed.
UninstallVerdict verdict(const UninstallFacts& facts);

} // namespace UninstallSafety

// How the user removes an app that tocka may not: the command of its package manager.
// Ids and package names are checked to be plain names; none when nothing fits.
namespace UninstallAdvice {
// "sudo apt remove <package>" for a package name of Debian's rules.
std::optional<std::string> aptRemove(std::string_view package);
// "snap remove <snap>" for the snap a path under /snap/ (or an entry named "<snap>_<app>") names.
std::optional<std::string> snapRemove(std::string_view snap);
// "flatpak uninstall [--user] <id>".
std::optional<std::string> flatpakUninstall(std::string_view appId, bool user);
// The package name of the first line of `dpkg-query -S <path>` output ("xterm: /usr/bin/xterm",
// "xterm:amd64: …"); none when the output names no single package.
std::optional<std::string> packageFromDpkgQuery(std::string_view output);
} // namespace UninstallAdvice

} // namespace tocka
