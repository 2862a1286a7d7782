#pragma once
// What's New: the changelog entries shipped with the app ("Changelog.json", a JSON array of
// entries), dotted version numbers compared numerically, and the policy that decides whether
// What's New is due and which entries it lists.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tocka {

// One release. Identified by its version.
struct ChangelogEntry {
    std::string version;            // dotted, compared with Version::compare
    std::string date;               // display form, never parsed
    std::string title;              // one-line headline
    std::vector<std::string> notes; // one line each, in display order

    bool operator==(const ChangelogEntry&) const = default;

    nlohmann::json toJson() const;
    // Strict: "version", "date", "title" strings and "notes" an array of strings (may be
    // empty); other keys are ignored.
    static std::optional<ChangelogEntry> fromJson(const nlohmann::json& json);
    // The changelog resource: a JSON array of entries; none when any element does not decode.
    static std::optional<std::vector<ChangelogEntry>> decodeList(std::string_view text);
};

struct Version {
    // -1 when a is older than b, 0 when equal as versions, 1 when a is newer. Parts between
    // points count by their leading digits ("2-beta" is 2, "rc1" is 0); missing parts count 0,
    // so 1.2 equals 1.2.0 and 1.10 is newer than 1.9.
    static int compare(std::string_view a, std::string_view b);
};

struct WhatsNewPolicy {
    // True when a last seen version is given and the current one is newer.
    static bool shouldShow(std::string_view currentVersion, std::optional<std::string_view> lastSeenVersion);
    // Newest first: the entries newer than the last seen version, or the newest entry alone
    // when none was ever seen. Entries of equal versions keep their order.
    static std::vector<ChangelogEntry> entriesToShow(const std::vector<ChangelogEntry>& entries,
                                                     std::optional<std::string_view> lastSeenVersion);
};

} // namespace tocka
