/*
 * Decides what the storage cleanup may offer and how a selection is worded, from names, sizes and
 * dates handed in by the caller. The scan asks the predicates about each folder or file it meets,
 * then passes what it gathered through deduplicate, which also puts the list in display order.
 * CleanupSummary::make turns chosen items into counts and byte totals per category, and its text
 * methods format those stored figures without looking at the items again. The name sets are built
 * on first use and shared unchanged afterwards.
 */
#include "core/cleanup/cleanup_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/foundation/plural.h"
#include "core/health/health_format.h"

namespace tocka {

// The titles say what a category holds today, which its enumerator may not: the scan files package
// manager caches under derivedData and thumbnail folders under deviceSupport.
std::string_view CleanupCategoryInfo::title(CleanupCategory c) {
    switch (c) {
    case CleanupCategory::userCaches: return "App caches";
    case CleanupCategory::derivedData: return "Package caches";
    case CleanupCategory::deviceSupport: return "Thumbnails";
    case CleanupCategory::oldInstallers: return "Old installers in Downloads";
    case CleanupCategory::largeFiles: return "Large files";
    }
    return {};
}

std::string_view CleanupCategoryInfo::blurb(CleanupCategory c) {
    switch (c) {
    case CleanupCategory::userCaches: return "Apps rebuild their caches as needed. Quit an app before clearing its cache.";
    case CleanupCategory::derivedData: return "npm, Cargo, Gradle and Go fetch these again when a build needs them.";
    case CleanupCategory::deviceSupport: return "File managers draw these previews again when you open a folder.";
    // The 30 days are spelled out in this text, so it has to change together with
    // CleanupRules::installerAgeDays.
    case CleanupCategory::oldInstallers:
        return "Packages, disk images, AppImages and archives in Downloads added more than 30 days ago.";
    case CleanupCategory::largeFiles:
        return "Big files in your home folder. Check each one before moving it to the Trash.";
    }
    return {};
}

namespace CleanupRules {

// Entries are lower case and without a dot, because they are looked up with the result of
// pathExtension; an entry such as "ISO" would never match.
const std::set<std::string>& installerExtensions() {
    static const std::set<std::string> s{"dmg", "pkg", "mpkg", "zip", "deb", "rpm", "appimage", "flatpak", "snap",
                                         "run", "iso"};
    return s;
}

// Compared with the whole folder name, case included, by isCacheCandidate.
const std::set<std::string>& protectedCacheNames() {
    static const std::set<std::string> s{"CloudKit",
                                         "com.apple.bird",
                                         "com.apple.akd",
                                         "com.apple.nsurlsessiond",
                                         "FamilyCircle",
                                         "com.apple.HomeKit",
                                         "com.apple.containermanagerd",
                                         "com.apple.ap.adprivacyd"};
    return s;
}

// Matched against the first component below home only, so "Library" is skipped but
// "Documents/Library" is not.
const std::set<std::string>& skippedTopFolders() {
    static const std::set<std::string> s{"Library", ".Trash", "Applications"};
    return s;
}

const std::set<std::string>& skippedPackageExtensions() {
    static const std::set<std::string> s{"photoslibrary", "photolibrary", "musiclibrary", "tvlibrary",
                                         "imovielibrary", "aplibrary", "app", "xcarchive"};
    return s;
}

// Only ASCII letters are lowered, so other bytes of a name pass through unchanged. "Setup.ISO"
// gives "iso", "a.tar.gz" gives "gz", and "name." gives the empty text just as "name" does.
std::string pathExtension(std::string_view name) {
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return {};
    std::string ext(name.substr(dot + 1));
    for (char& ch : ext)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    return ext;
}

namespace {
// "name.tar.gz", "x.TAR.xz": a compressed tar archive.
bool isTarArchive(std::string_view name) {
    // For "x.TAR.xz" the last dot is at 5, the part before it is "x.TAR", and its last four
    // characters lower to ".tar", so it matches. ".tar.gz" has its last dot at 4, leaving ".tar"
    // with no name in front, and is refused by the length check below.
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot + 1 == name.size() || dot < 4) return false;
    std::string_view before = name.substr(0, dot);
    if (before.size() < 5) return false; // at least one character before ".tar"
    std::string tail(before.substr(before.size() - 4));
    for (char& ch : tail)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    return tail == ".tar";
}
} // namespace

// A file without a date is never old, since its age can't be shown.
bool isOldInstaller(std::string_view fileName, std::optional<Date> date, Date now, int ageLimitDays) {
    if (!installerExtensions().count(pathExtension(fileName)) && !isTarArchive(fileName)) return false;
    if (!date) return false;
    const double seconds = now - *date;
    // Age counts whole days, and a date in the future or a difference that isn't finite counts as
    // 0. With a limit of 30 a file qualifies from 31 full days: 2,678,399 seconds truncate to 30
    // and fail, 2,678,400 give 31 and pass.
    const double days = std::isfinite(seconds) ? std::max(0.0, std::trunc(seconds / 86400.0)) : 0.0;
    return days > double(ageLimitDays);
}

bool isCacheCandidate(std::string_view folderName, std::int64_t bytes, std::int64_t minimumBytes) {
    if (bytes < minimumBytes) return false;
    if (!folderName.empty() && folderName[0] == '.') return false;
    return !protectedCacheNames().count(std::string(folderName));
}

// Takes the path split into components below home; an empty list is home itself and is entered.
// Hidden names are looked for at every level, but a package extension only on the last component.
// A folder inside "x.app" is therefore not recognised by itself: the caller must stop descending
// at "x.app".
bool shouldSkipDirectory(const std::vector<std::string>& components) {
    if (components.empty()) return false;
    if (skippedTopFolders().count(components.front())) return true;
    for (const auto& c : components)
        if (!c.empty() && c[0] == '.') return true;
    return skippedPackageExtensions().count(pathExtension(components.back())) > 0;
}

std::optional<std::int64_t> thresholdBytes(std::int64_t thresholdMB) {
    // The range is tested before multiplying because signed overflow is undefined. The largest
    // accepted value is 9,223,372,036,854 MB.
    if (thresholdMB <= 0 || thresholdMB > std::numeric_limits<std::int64_t>::max() / 1'000'000) return std::nullopt;
    return thresholdMB * 1'000'000;
}

bool isLargeFile(std::int64_t bytes, std::int64_t thresholdMB) {
    const auto limit = thresholdBytes(thresholdMB);
    return limit && bytes >= *limit;
}

std::vector<CleanupItem> deduplicate(const std::vector<CleanupItem>& items) {
    // Sorting a copy by path brings equal paths together; being stable, the sort lets the item
    // that came first in the input stand for its duplicates.
    std::vector<CleanupItem> sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CleanupItem& a, const CleanupItem& b) { return a.path < b.path; });
    std::vector<CleanupItem> kept;
    for (auto& item : sorted) {
        if (!kept.empty()) {
            const std::string& last = kept.back().path;
            // The closing slash makes the prefix test respect component borders, so "/h/cache2"
            // doesn't count as lying inside "/h/cache".
            const std::string prefix = !last.empty() && last.back() == '/' ? last : last + "/";
            if (item.path == last || item.path.compare(0, prefix.size(), prefix) == 0) continue;
        }
        kept.push_back(std::move(item));
    }
    // Largest first, with the path as tie-break, so the same items give the same order whatever
    // order they arrived in.
    std::stable_sort(kept.begin(), kept.end(), [](const CleanupItem& a, const CleanupItem& b) {
        if (a.bytes != b.bytes) return a.bytes > b.bytes;
        return a.path < b.path;
    });
    return kept;
}

} // namespace CleanupRules

CleanupSummary CleanupSummary::make(const std::vector<CleanupItem>& items) {
    CleanupSummary s;
    // Lines follow the order of allCases, not that of the items, and a category without items gets
    // no line.
    for (CleanupCategory c : CleanupCategoryInfo::allCases) {
        Line line{c, 0, 0};
        for (const auto& item : items)
            if (item.category == c) {
                ++line.count;
                line.bytes += item.bytes;
            }
        if (line.count > 0) {
            s.totalBytes += line.bytes;
            s.lines.push_back(line);
        }
    }
    s.totalCount = std::int64_t(items.size());
    return s;
}

std::string CleanupSummary::Line::text() const {
    return std::string(CleanupCategoryInfo::title(category)) + ": " + countText(count, "item", "items") + ", " +
           HealthFormat::bytes(bytes);
}

std::string CleanupSummary::detailText() const {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += "\n";
        out += lines[i].text();
    }
    return out;
}

std::string CleanupSummary::trashPrompt() const {
    return "Move " + countText(totalCount, "item", "items") + " (" + HealthFormat::bytes(totalBytes) + ") to the Trash?";
}

} // namespace tocka
