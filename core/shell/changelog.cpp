/*
 * Decodes the changelog, compares dotted versions and picks the releases What's New lists.
 * Decoding is all or nothing: one bad element fails the whole list. Both policy functions rest on
 * Version::compare, which splits each text into numbers and compares them place by place.
 */
#include "core/shell/changelog.h"

#include <algorithm>
#include <charconv>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tocka {
namespace {

using nlohmann::json;

// The value of one part between points: its leading run of numeric characters read as a
// decimal 64-bit integer; 0 when the run is empty, holds numeric characters other than the
// ASCII digits (such as "½" or "٣"), or does not fit.
std::int64_t partValue(std::string_view part) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(part.data());
    const int32_t length = int32_t(part.size());
    int32_t end = 0;
    bool asciiDigitsOnly = true;
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // A malformed byte gives a negative c and ends the run as a letter does. The end offset
        // moves only once a character is accepted, so it stays a byte count just past the last
        // numeric one.
        if (c < 0 || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) == U_NT_NONE) break;
        if (c < '0' || c > '9') asciiDigitsOnly = false;
        end = i;
    }
    if (end == 0 || !asciiDigitsOnly) return 0;
    std::int64_t value = 0;
    auto [ptr, error] = std::from_chars(part.data(), part.data() + end, value);
    if (error != std::errc() || ptr != part.data() + end) return 0;
    return value;
}

std::vector<std::int64_t> versionParts(std::string_view text) {
    std::vector<std::int64_t> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t point = text.find('.', start);
        if (point == std::string_view::npos) point = text.size();
        // Empty parts are dropped, not counted as 0: "1..2" gives 1 and 2 and so equals "1.2", and
        // an empty text gives no parts.
        if (point > start) parts.push_back(partValue(text.substr(start, point - start)));
        // When no point is left this becomes size + 1, which ends the loop.
        start = point + 1;
    }
    return parts;
}

bool readStringMember(const json& object, const char* key, std::string& out) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

} // namespace

json ChangelogEntry::toJson() const {
    return json{{"version", version}, {"date", date}, {"title", title}, {"notes", notes}};
}

std::optional<ChangelogEntry> ChangelogEntry::fromJson(const json& object) {
    if (!object.is_object()) return std::nullopt;
    ChangelogEntry entry;
    if (!readStringMember(object, "version", entry.version) || !readStringMember(object, "date", entry.date) ||
        !readStringMember(object, "title", entry.title))
        return std::nullopt;
    auto notes = object.find("notes");
    if (notes == object.end() || !notes->is_array()) return std::nullopt;
    for (const auto& note : *notes) {
        if (!note.is_string()) return std::nullopt;
        entry.notes.push_back(note.get<std::string>());
    }
    return entry;
}

std::optional<std::vector<ChangelogEntry>> ChangelogEntry::decodeList(std::string_view text) {
    // With exceptions off, malformed text yields a discarded value, which is not an array and so
    // fails the next check.
    const json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_array()) return std::nullopt;
    std::vector<ChangelogEntry> entries;
    for (const auto& element : parsed) {
        auto entry = fromJson(element);
        if (!entry) return std::nullopt;
        entries.push_back(std::move(*entry));
    }
    return entries;
}

int Version::compare(std::string_view a, std::string_view b) {
    const auto partsA = versionParts(a);
    const auto partsB = versionParts(b);
    const std::size_t count = std::max(partsA.size(), partsB.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t x = i < partsA.size() ? partsA[i] : 0;
        const std::int64_t y = i < partsB.size() ? partsB[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool WhatsNewPolicy::shouldShow(std::string_view currentVersion, std::optional<std::string_view> lastSeenVersion) {
    // Without a last seen version nothing is due, even though entriesToShow would still return the
    // newest entry.
    return lastSeenVersion && Version::compare(currentVersion, *lastSeenVersion) == 1;
}

std::vector<ChangelogEntry> WhatsNewPolicy::entriesToShow(const std::vector<ChangelogEntry>& entries,
                                                          std::optional<std::string_view> lastSeenVersion) {
    std::vector<ChangelogEntry> sorted = entries;
    // Testing for exactly 1 keeps the order strict, as std::stable_sort requires: equal versions
    // answer false both ways and stay in place.
    std::stable_sort(sorted.begin(), sorted.end(), [](const ChangelogEntry& x, const ChangelogEntry& y) {
        return Version::compare(x.version, y.version) == 1;
    });
    if (!lastSeenVersion) {
        // The size test matters for an empty list, which resize(1) would grow by a blank entry.
        if (sorted.size() > 1) sorted.resize(1);
        return sorted;
    }
    std::vector<ChangelogEntry> newer;
    // The entries are moved out of the local sorted copy, so the caller's list is untouched; the
    // copy is not read again.
    for (auto& entry : sorted)
        if (Version::compare(entry.version, *lastSeenVersion) == 1) newer.push_back(std::move(entry));
    return newer;
}

} // namespace tocka
