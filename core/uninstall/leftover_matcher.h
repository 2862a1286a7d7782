#pragma once
// Which entries of the user's data, cache, config and state folders an app left behind, and how
// sure that is. Works on names alone: nothing is opened, and only entries directly inside a
// location folder are ever candidates. Names are bytes, compared as bytes (ASCII letters
// ignoring case), so two different file names never merge.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tocka {

enum class LeftoverLocation {
    applicationSupport, // $XDG_DATA_HOME
    caches,             // $XDG_CACHE_HOME
    preferences,        // $XDG_CONFIG_HOME
    containers,         // ~/.var/app
    groupContainers,    // none here
    savedState,         // $XDG_STATE_HOME
    httpStorages,       // none here
    webKit,             // none here
    logs,               // none here
    launchAgents,       // $XDG_CONFIG_HOME/autostart
};

namespace LeftoverLocations {
const std::vector<LeftoverLocation>& allCases();
// The location's stored name ("Application Support", "Caches", …).
std::string_view rawValue(LeftoverLocation location);
std::optional<LeftoverLocation> fromRawValue(std::string_view text);
} // namespace LeftoverLocations

enum class LeftoverConfidence { exact = 0, likely = 1 };
std::optional<LeftoverConfidence> leftoverConfidenceFromInt(int value);

struct LeftoverCandidate {
    LeftoverLocation location = LeftoverLocation::applicationSupport;
    std::string name; // the entry's name exactly as listed (bytes)
    LeftoverConfidence confidence = LeftoverConfidence::exact;

    bool operator==(const LeftoverCandidate&) const = default;
    // "<raw value>/<name>"
    std::string relativePath() const;
};

namespace LeftoverMatcher {

// Tested in this order; "desktop" finds an app's autostart entry.
const std::vector<std::string_view>& exactSuffixes();
const std::vector<std::string_view>& genericNames();

bool looksLikeBundleID(std::string_view text);
std::optional<LeftoverConfidence> match(std::string_view entryName, LeftoverLocation location,
                                        std::string_view bundleID, const std::vector<std::string>& appNames);
// Per location in declaration order, the listed names in natural order (file2 before file10,
// letters ignoring case, ties in listing order), those that match. Never-candidates are left out.
std::vector<LeftoverCandidate> candidates(std::string_view bundleID, const std::vector<std::string>& appNames,
                                          const std::map<LeftoverLocation, std::vector<std::string>>& listing);
// Natural order of two names (the order candidates are listed in).
bool naturalLess(std::string_view a, std::string_view b);

} // namespace LeftoverMatcher

namespace LeftoverSafety {

// True only when `path` is one entry directly inside "<library>/<raw value of a location>".
bool isSafe(std::string_view path, std::string_view libraryPath);
// True only when `path` is one entry directly inside `locationFolder` (absolute) and that
// entry is no never-candidate.
bool isSafeInFolder(std::string_view path, std::string_view locationFolder);
// Shared folders and files of every app, the Trash and tocka's own: never offered, never moved.
bool isNeverCandidate(std::string_view entryName);

} // namespace LeftoverSafety

} // namespace tocka
