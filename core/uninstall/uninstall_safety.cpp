/*
 * Judges from gathered facts whether an app may be removed, words the refusals, and builds the
 * package manager commands a user can run instead. `verdict` goes through its tests in a fixed
 * order and returns at the first that applies; `uninstallVerdictMessage` turns that result into
 * text. The UninstallAdvice functions are independent of it: they check a name's characters and
 * return a command as text, without running anything. `packageFromDpkgQuery` yields a name that
 * meets the same rules `aptRemove` checks.
 */
#include "core/uninstall/uninstall_safety.h"

#include <algorithm>
#include <cctype>

namespace tocka {

namespace {

std::string lowerAsciiOf(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Empty pieces are dropped, so "/a//b/" gives "a" and "b". The views point into the caller's text,
// which must outlive them.
std::vector<std::string_view> pathPieces(std::string_view path) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) pieces.push_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return pieces;
}

// True for an empty text, so callers must rule that out themselves.
bool allCharsIn(std::string_view text, bool (*allowed)(char)) {
    return std::all_of(text.begin(), text.end(), allowed);
}

} // namespace

std::optional<std::string> uninstallVerdictMessage(UninstallVerdict verdict) {
    switch (verdict) {
    case UninstallVerdict::allowed: return std::nullopt;
    case UninstallVerdict::notAnApp: return "That isn't an app. Drop an app's .desktop file or an AppImage.";
    case UninstallVerdict::insideAnotherApp:
        return "That app lives inside another app's bundle. Uninstall the outer app instead.";
    case UninstallVerdict::systemApp: return "This app was installed for the whole system; tocka can't remove it.";
    case UninstallVerdict::tockaItself:
        return "tocka can't uninstall itself. Quit tocka and move it to the Trash in your file manager.";
    case UninstallVerdict::running: return "This app is running. Quit it first.";
    }
    return std::nullopt;
}

namespace UninstallSafety {

// Each prefix ends in "/" so that it matches whole folder names: "/opt/" covers "/opt/foo" but not
// "/optional/foo".
const std::vector<std::string_view>& systemPrefixes() {
    static const std::vector<std::string_view> prefixes{
        "/System/", "/Library/Apple/", "/usr/", "/bin/", "/sbin/", "/private/var/",
        "/Library/Developer/CommandLineTools/",
        // This system's own and its package managers' folders.
        "/etc/", "/lib/", "/lib64/", "/opt/", "/snap/", "/var/lib/flatpak/", "/var/lib/snapd/", "/nix/"};
    return prefixes;
}

const std::vector<std::string_view>& protectedBundleIDs() {
    static const std::vector<std::string_view> ids{"com.apple.safari", "com.apple.finder",
                                                   "com.apple.systempreferences", "com.apple.appstore"};
    return ids;
}

// Running is tested last, so the user is told to quit an app only when nothing else stands in the
// way. A running system app gives systemApp.
UninstallVerdict verdict(const UninstallFacts& facts) {
    std::string_view path = facts.path;
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path.empty() || path.front() != '/') return UninstallVerdict::notAnApp;
    if (facts.kind == AppFileKind::none) return UninstallVerdict::notAnApp;
    // The loops over these pieces stop before the last one, so only folders count: a file itself
    // named "snap" is not refused for its name.
    const std::vector<std::string_view> pieces = pathPieces(path);
    if (pieces.empty()) return UninstallVerdict::notAnApp;
    // The prefix tests below compare plain text, and "/home/u/../../usr/foo" would not start with
    // "/usr/".
    if (std::find(pieces.begin(), pieces.end(), std::string_view("..")) != pieces.end())
        return UninstallVerdict::notAnApp;

    // An AppImage's runtime mounts its contents at /tmp/.mount_<random>.
    for (size_t i = 0; i + 1 < pieces.size(); ++i)
        if (pieces[i].starts_with(".mount_")) return UninstallVerdict::insideAnotherApp;

    for (std::string_view prefix : systemPrefixes())
        if (path.starts_with(prefix)) return UninstallVerdict::systemApp;
    // A user's Flatpak and Snap apps live in home too, but only their manager removes them.
    for (size_t i = 0; i + 1 < pieces.size(); ++i)
        if (pieces[i] == "flatpak" || pieces[i] == "snap") return UninstallVerdict::systemApp;
    // Lower-cased once for both id comparisons, with the protected ids and with tocka's own.
    const std::string id = lowerAsciiOf(facts.bundleID.value_or(""));
    for (std::string_view protectedID : protectedBundleIDs())
        if (id == protectedID) return UninstallVerdict::systemApp;
    if (!facts.ownedInsideHome) return UninstallVerdict::systemApp;

    if (facts.ownBundleID) {
        const std::string own = lowerAsciiOf(*facts.ownBundleID);
        // An empty own id identifies nothing, so it must not count as a match.
        if (!own.empty() && own == id) return UninstallVerdict::tockaItself;
    }
    if (facts.ownExecutable && facts.runsExecutable && !facts.ownExecutable->empty() &&
        *facts.ownExecutable == *facts.runsExecutable)
        return UninstallVerdict::tockaItself;

    return facts.isRunning ? UninstallVerdict::running : UninstallVerdict::allowed;
}

} // namespace UninstallSafety

namespace UninstallAdvice {

namespace {
// None of these character sets contains a space or a shell metacharacter, so a name that passes
// stays one word in the command.
bool isDebianNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}
bool isSnapNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }
bool isFlatpakIdChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}
bool isArchChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }
} // namespace

// The first character must be a letter or digit, since a name such as "-y" would be read as an
// option. Upper case passes that test but fails the character check.
std::optional<std::string> aptRemove(std::string_view package) {
    if (package.size() < 2 || !std::isalnum(static_cast<unsigned char>(package.front())) ||
        !allCharsIn(package, isDebianNameChar))
        return std::nullopt;
    return "sudo apt remove " + std::string(package);
}

std::optional<std::string> snapRemove(std::string_view snap) {
    if (snap.empty() || snap.size() > 40 || snap.front() == '-' || !allCharsIn(snap, isSnapNameChar))
        return std::nullopt;
    return "snap remove " + std::string(snap);
}

std::optional<std::string> flatpakUninstall(std::string_view appId, bool user) {
    // The search for a dot comes before front() and back(), which need a non-empty id; an empty
    // one is refused there.
    if (appId.size() > 255 || !allCharsIn(appId, isFlatpakIdChar) || appId.find('.') == std::string_view::npos ||
        appId.front() == '.' || appId.back() == '.' || appId.find("..") != std::string_view::npos ||
        appId.front() == '-')
        return std::nullopt;
    // The id "org.foo.Bar" with `user` set gives "flatpak uninstall --user org.foo.Bar".
    return std::string("flatpak uninstall ") + (user ? "--user " : "") + std::string(appId);
}

// Traced for "xterm:amd64: /usr/bin/xterm": the first ": " is at 11 and a "/" follows it, the part
// before is "xterm:amd64", and cutting at its colon leaves "xterm".
std::optional<std::string> packageFromDpkgQuery(std::string_view output) {
    std::string_view line = output.substr(0, output.find('\n'));
    const size_t colonSpace = line.find(": ");
    // "<package>: <path>": an answer names the path it was asked about.
    if (colonSpace == std::string_view::npos || line.substr(colonSpace + 2, 1) != "/") return std::nullopt;
    std::string_view package = line.substr(0, colonSpace);
    // "name:arch" names one package built for one architecture.
    if (const size_t colon = package.find(':'); colon != std::string_view::npos) {
        // The part after the colon is checked before it is dropped, so text that cannot be an
        // architecture refuses the whole line.
        if (!allCharsIn(package.substr(colon + 1), isArchChar)) return std::nullopt;
        package = package.substr(0, colon);
    }
    if (package.size() < 2 || !std::isalnum(static_cast<unsigned char>(package.front())) ||
        !allCharsIn(package, isDebianNameChar))
        return std::nullopt; // "a, b" (several packages) and "diversion by …" name no single one
    return std::string(package);
}

} // namespace UninstallAdvice

} // namespace tocka
