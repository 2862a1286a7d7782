#pragma once
// The rule layer of the storage cleanup: the categories with their texts, the item record, the
// tests that decide whether a folder or file qualifies, de-duplication and order, and the texts
// of a selection. Nothing here touches the file system. Paths are bytes: compared and sorted as
// bytes, so two different names never merge.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/foundation/clock.h"
#include "core/foundation/enum_strings.h"
#include "core/foundation/file_walk.h"

namespace tocka {

enum class CleanupCategory { userCaches, derivedData, deviceSupport, oldInstallers, largeFiles };

template <>
inline constexpr EnumStrings<CleanupCategory, 5> kEnumStrings<CleanupCategory>{{{
    {CleanupCategory::userCaches, "userCaches"},
    {CleanupCategory::derivedData, "derivedData"},
    {CleanupCategory::deviceSupport, "deviceSupport"},
    {CleanupCategory::oldInstallers, "oldInstallers"},
    {CleanupCategory::largeFiles, "largeFiles"},
}}};

namespace CleanupCategoryInfo {
inline constexpr std::array<CleanupCategory, 5> allCases{CleanupCategory::userCaches, CleanupCategory::derivedData,
                                                         CleanupCategory::deviceSupport, CleanupCategory::oldInstallers,
                                                         CleanupCategory::largeFiles};
std::string_view title(CleanupCategory c);
std::string_view blurb(CleanupCategory c);
} // namespace CleanupCategoryInfo

struct CleanupItem {
    std::string path; // absolute, bytes; the item's identity
    std::string name; // shown
    std::int64_t bytes = 0;
    CleanupCategory category = CleanupCategory::userCaches;
    std::optional<Date> date;
    // What the scan saw, checked again by the move.
    FileIdentity identity;

    const std::string& id() const { return path; }
    friend bool operator==(const CleanupItem& a, const CleanupItem& b) {
        return a.path == b.path && a.name == b.name && a.bytes == b.bytes && a.category == b.category &&
               a.date == b.date;
    }
};

struct CleanupSummary {
    struct Line {
        CleanupCategory category = CleanupCategory::userCaches;
        std::int64_t count = 0;
        std::int64_t bytes = 0;
        bool operator==(const Line&) const = default;
        std::string text() const;
    };
    std::vector<Line> lines;
    std::int64_t totalBytes = 0;
    std::int64_t totalCount = 0;
    bool operator==(const CleanupSummary&) const = default;

    static CleanupSummary make(const std::vector<CleanupItem>& items);
    std::string trashPrompt() const;
    std::string detailText() const;
};

namespace CleanupRules {
inline constexpr int installerAgeDays = 30;
inline constexpr std::int64_t cacheMinimumBytes = 1'000'000;
const std::set<std::string>& installerExtensions();
const std::set<std::string>& protectedCacheNames();
const std::set<std::string>& skippedTopFolders();
const std::set<std::string>& skippedPackageExtensions();

// The lower-cased text after the last "." of a file name; empty when there is none.
std::string pathExtension(std::string_view name);

bool isOldInstaller(std::string_view fileName, std::optional<Date> date, Date now, int ageLimitDays);
bool isCacheCandidate(std::string_view folderName, std::int64_t bytes, std::int64_t minimumBytes);
bool shouldSkipDirectory(const std::vector<std::string>& componentsBelowHome);
// False for every size when the threshold in bytes does not fit 64 bits (or is not positive).
bool isLargeFile(std::int64_t bytes, std::int64_t thresholdMB);
// The threshold in bytes, none when it overflows or is not positive.
std::optional<std::int64_t> thresholdBytes(std::int64_t thresholdMB);
std::vector<CleanupItem> deduplicate(const std::vector<CleanupItem>& items);
} // namespace CleanupRules

} // namespace tocka
