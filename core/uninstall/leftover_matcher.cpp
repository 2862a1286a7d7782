/*
 * Decides which listed folder entries belong to an app and how sure that is, working on strings
 * alone. `candidates` walks the locations in declaration order, sorts each listing naturally,
 * drops the never-candidates and asks `match` about the rest. `match` tries the bundle id first
 * and falls back to the app's names only in locations that allow it. The two path tests in
 * LeftoverSafety are separate from this walk: they take a full path and accept it only as a direct
 * entry of a known folder.
 */
#include "core/uninstall/leftover_matcher.h"

#include <algorithm>
#include <array>

namespace tocka {

namespace {

// Bytes outside A-Z pass unchanged, so a UTF-8 name keeps its length and its non-ASCII letters are
// compared exactly.
std::string lowerAsciiBytes(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool isDigitByte(char c) { return c >= '0' && c <= '9'; }

// Spaces and tabs, not newlines.
std::string_view trimSpacesAndTabs(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Indexed by the enum's value in `rawValue`, so the order here must stay that of the
// LeftoverLocation declaration.
constexpr std::array<std::string_view, 10> kLeftoverRawValues{
    "Application Support", "Caches", "Preferences", "Containers", "Group Containers",
    "Saved Application State", "HTTPStorages", "WebKit", "Logs", "LaunchAgents"};

// Locations whose entries are matched by the app's names; the second value: how sure that is.
std::optional<LeftoverConfidence> nameRuleConfidence(LeftoverLocation location) {
    switch (location) {
    case LeftoverLocation::applicationSupport:
    case LeftoverLocation::caches:
    case LeftoverLocation::httpStorages:
    case LeftoverLocation::webKit:
    case LeftoverLocation::logs: return LeftoverConfidence::exact;
    case LeftoverLocation::preferences:
    case LeftoverLocation::savedState: return LeftoverConfidence::likely;
    // Containers, group containers and launch agents end here: their entries match by bundle id
    // only.
    default: return std::nullopt;
    }
}

// The one check of both safety tests: `path` is "<folder>/<one entry>"; gives the entry.
std::optional<std::string_view> entryDirectlyInside(std::string_view path, std::string_view folder) {
    if (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    if (folder.size() < 2 || folder.front() != '/') return std::nullopt;
    // The length test comes first, so the index is in range and the entry is never empty. The
    // slash test keeps "/home/u/.cachefoo/x" from counting as inside "/home/u/.cache".
    if (path.size() <= folder.size() + 1 || !path.starts_with(folder) || path[folder.size()] != '/')
        return std::nullopt;
    // The rest may still hold slashes, as in "Caches/foo"; each caller checks how many it accepts.
    const std::string_view rest = path.substr(folder.size() + 1);
    return rest;
}

} // namespace

namespace LeftoverLocations {

// This order also sets the order of the locations in the result of `candidates`. A location left
// out here would be neither searched nor found by `fromRawValue`.
const std::vector<LeftoverLocation>& allCases() {
    static const std::vector<LeftoverLocation> all{
        LeftoverLocation::applicationSupport, LeftoverLocation::caches,     LeftoverLocation::preferences,
        LeftoverLocation::containers,         LeftoverLocation::groupContainers, LeftoverLocation::savedState,
        LeftoverLocation::httpStorages,       LeftoverLocation::webKit,     LeftoverLocation::logs,
        LeftoverLocation::launchAgents};
    return all;
}

std::string_view rawValue(LeftoverLocation location) { return kLeftoverRawValues[size_t(location)]; }

std::optional<LeftoverLocation> fromRawValue(std::string_view text) {
    for (LeftoverLocation location : allCases())
        if (rawValue(location) == text) return location;
    return std::nullopt;
}

} // namespace LeftoverLocations

std::optional<LeftoverConfidence> leftoverConfidenceFromInt(int value) {
    if (value == 0) return LeftoverConfidence::exact;
    if (value == 1) return LeftoverConfidence::likely;
    return std::nullopt;
}

std::string LeftoverCandidate::relativePath() const {
    return std::string(LeftoverLocations::rawValue(location)) + "/" + name;
}

namespace LeftoverMatcher {

// Compared with a lower-cased entry name, so a suffix added here must be lower case and carry no
// leading dot.
const std::vector<std::string_view>& exactSuffixes() {
    static const std::vector<std::string_view> suffixes{"plist", "savedstate", "binarycookies", "log", "desktop"};
    return suffixes;
}

// Names too common to identify one app. They are compared with the lower-cased app name, so
// additions must be lower case too.
const std::vector<std::string_view>& genericNames() {
    static const std::vector<std::string_view> names{
        "apple", "google", "microsoft", "adobe", "mozilla", "jetbrains", "app", "apps", "application", "helper",
        "update", "updater", "cache", "caches", "logs", "log", "data", "default", "shared", "temp", "tmp", "com",
        "org", "net", "io", "crashreporter", "diagnosticreports", "tocka", "library", "preferences"};
    return names;
}

// Needs at least two non-empty pieces between dots and no slash: "org.foo" passes, while "foo",
// "org..foo" and "foo." fail.
bool looksLikeBundleID(std::string_view text) {
    if (text.find('/') != std::string_view::npos) return false;
    size_t pieces = 0;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        const size_t end = dot == std::string_view::npos ? text.size() : dot;
        if (end == start) return false; // an empty piece
        ++pieces;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return pieces >= 2;
}

// The first rule that fits wins, so the exact id rules come before the likely ones, and the id
// rules before the name rules.
std::optional<LeftoverConfidence> match(std::string_view entryName, LeftoverLocation location,
                                        std::string_view bundleID, const std::vector<std::string>& appNames) {
    const std::string e = lowerAsciiBytes(entryName);
    if (e.empty() || e.front() == '.' || e.find('/') != std::string::npos) return std::nullopt;

    const std::string b = lowerAsciiBytes(bundleID);
    // An id of one word skips the id rules, since a prefix test on "foo" would also claim
    // "foo.other".
    if (looksLikeBundleID(b)) {
        if (e == b) return LeftoverConfidence::exact;
        for (std::string_view suffix : exactSuffixes())
            if (e == b + "." + std::string(suffix)) return LeftoverConfidence::exact;
        // For the id "org.foo.bar" this accepts "group.org.foo.bar" and "team.org.foo.bar".
        if (location == LeftoverLocation::groupContainers && (e == "group." + b || e.ends_with("." + b)))
            return LeftoverConfidence::likely;
        // The added dot matters: for "org.foo.bar" the entry "org.foo.bar.helper" is likely, but
        // "org.foo.barista" is no match.
        if (e.starts_with(b + ".")) return LeftoverConfidence::likely;
    }

    const std::optional<LeftoverConfidence> byName = nameRuleConfidence(location);
    if (!byName) return std::nullopt;
    const auto& generic = genericNames();
    for (const std::string& name : appNames) {
        const std::string n = lowerAsciiBytes(trimSpacesAndTabs(name));
        // Skips names under three bytes and generic ones, which could hit another app's folder.
        // Skipping only this name leaves the app's other names in play.
        if (n.size() < 3 || n.find('/') != std::string::npos || n.front() == '.' ||
            std::find(generic.begin(), generic.end(), n) != generic.end())
            continue;
        if (e == n) return byName;
        if (location == LeftoverLocation::logs && e == n + ".log") return byName;
    }
    return std::nullopt;
}

// Walks both names together, comparing a run of digits as one number and other bytes singly, with
// ASCII letters folded to lower case.
bool naturalLess(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigitByte(a[i]) && isDigitByte(b[j])) {
            size_t ie = i;
            size_t je = j;
            while (ie < a.size() && isDigitByte(a[ie])) ++ie;
            while (je < b.size() && isDigitByte(b[je])) ++je;
            std::string_view na = a.substr(i, ie - i);
            std::string_view nb = b.substr(j, je - j);
            while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
            // With leading zeros gone, the longer run is the larger number, so no conversion can
            // overflow. For "file2" and "file10" the runs have lengths 1 and 2, which puts "file2"
            // first.
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            // Equal numbers, such as "07" and "7", may differ in length, so each index moves past
            // its own run.
            i = ie;
            j = je;
            continue;
        }
        const char ca = (a[i] >= 'A' && a[i] <= 'Z') ? char(a[i] - 'A' + 'a') : a[i];
        const char cb = (b[j] >= 'A' && b[j] <= 'Z') ? char(b[j] - 'A' + 'a') : b[j];
        // Compared as unsigned so that non-ASCII bytes sort after ASCII whether or not plain char
        // is signed.
        if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb);
        ++i;
        ++j;
    }
    // One name has run out, and the one with less left goes first: "file" before "file2".
    // Remaining lengths are compared, not totals, so "a01" and "a1" tie.
    return (a.size() - i) < (b.size() - j);
}

std::vector<LeftoverCandidate> candidates(std::string_view bundleID, const std::vector<std::string>& appNames,
                                          const std::map<LeftoverLocation, std::vector<std::string>>& listing) {
    std::vector<LeftoverCandidate> out;
    for (LeftoverLocation location : LeftoverLocations::allCases()) {
        const auto it = listing.find(location);
        if (it == listing.end()) continue;
        std::vector<std::string> names = it->second;
        // The sort must be stable, because names that `naturalLess` ties, such as "Foo" and "foo",
        // keep their listing order.
        std::stable_sort(names.begin(), names.end(),
                         [](const std::string& a, const std::string& b) { return naturalLess(a, b); });
        for (const std::string& name : names) {
            // Tested before matching, so a shared folder is left out even when an app's id or name
            // equals it.
            if (LeftoverSafety::isNeverCandidate(name)) continue;
            if (const auto confidence = match(name, location, bundleID, appNames))
                out.push_back(LeftoverCandidate{location, name, *confidence});
        }
    }
    return out;
}

} // namespace LeftoverMatcher

namespace LeftoverSafety {

// With the library "/home/u/lib", the path "/home/u/lib/Caches/foo" leaves "Caches/foo", which
// passes. "Caches" alone and "Caches/foo/bar" fail, as exactly one slash is required.
bool isSafe(std::string_view path, std::string_view libraryPath) {
    const auto rest = entryDirectlyInside(path, libraryPath);
    if (!rest) return false;
    const size_t slash = rest->find('/');
    if (slash == std::string_view::npos || rest->find('/', slash + 1) != std::string_view::npos) return false;
    const std::string_view entry = rest->substr(slash + 1);
    // "." and ".." would name the location folder itself or its parent instead of an entry in it.
    if (entry.empty() || entry == "." || entry == "..") return false;
    return LeftoverLocations::fromRawValue(rest->substr(0, slash)).has_value();
}

bool isSafeInFolder(std::string_view path, std::string_view locationFolder) {
    const auto entry = entryDirectlyInside(path, locationFolder);
    // Any slash left over refuses the path, so both "foo/bar" and a trailing slash, as in "foo/",
    // fail.
    if (!entry || entry->find('/') != std::string_view::npos) return false;
    if (*entry == "." || *entry == "..") return false;
    return !isNeverCandidate(*entry);
}

bool isNeverCandidate(std::string_view entryName) {
    static const std::array<std::string_view, 20> names{
        "applications", "autostart", "icons", "fonts", "mime", "themes", "sounds", "keyrings", "systemd",
        "flatpak", "dconf", "gtk-3.0", "gtk-4.0", "mimeapps.list", "user-dirs.dirs", "Trash",
        // tocka's own folders.
        "Tocka", "tocka", "com.tocka.app", "com.tocka.app.desktop"};
    // The comparison is case-sensitive, unlike `match`, which is why "Tocka" and "tocka" are both
    // listed.
    return std::find(names.begin(), names.end(), entryName) != names.end();
}

} // namespace LeftoverSafety

} // namespace tocka
