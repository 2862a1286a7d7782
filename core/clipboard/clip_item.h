#pragma once
// One remembered clipboard entry, and the limits of the history.
//
// A text entry has `text` and no image fields; an image entry has the four image fields and no
// `text`. The type does not enforce that; every operation reads a missing field as described.
//
// Image files: an image entry's PNG lives in the store's "ClipboardImages" folder under a name
// the store made with `newImageFileName()`. Only a name of exactly that form counts: anything
// else in `imageFile` (a path, "..", a name with a slash, a lower-case or otherwise different
// name, written by hand into "clipboard.json") is treated as absent everywhere, so deleting
// or copying an entry's file can never reach outside that folder. Decoding drops such a name.
//
// JSON (one element of "clipboard.json"'s "items"): the keys are the field names; optional
// fields are left out when absent; the date is "2025-03-07T14:05:09Z" (UTC, whole seconds).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/foundation/clock.h"
#include "core/foundation/enum_strings.h"

namespace tocka {

struct ClipboardLimits {
    // The history length the app passes to ClipboardHistory::add.
    static constexpr int maxItems = 1000;
    // The longest text kept, in UTF-16 code units.
    static constexpr std::size_t maxTextLength = 200'000;
};

struct ClipItem;

// An entry's search text folded once (ClipSearchKey::folded), made when the entry is added to a
// history or read from its file, and shared by every copy of the entry. Derived from the entry's
// fields, so it takes no part in comparing entries.
struct ClipSearchKey {
    // The folded haystack: a text's whole text, an image's title, a space and its source app.
    std::shared_ptr<const std::string> haystack;
    // The folded source app; none when the entry has none.
    std::shared_ptr<const std::string> sourceApp;

    explicit operator bool() const { return haystack != nullptr; }
    bool operator==(const ClipSearchKey&) const { return true; }

    // The key of an entry (folds its texts).
    static ClipSearchKey of(const ClipItem& item);
    // The text with case folded (locale-independent full folding: "ß" is "ss", "ﬁ" is "fi") and
    // accents removed (canonical decomposition, every nonspacing mark dropped), in UTF-8. Two
    // folded texts are searched as plain bytes.
    static std::string folded(std::string_view text);
};

struct ClipItem {
    enum class Kind { text, image };

    // A UUID in its 36-character text form with upper-case hex digits.
    std::string id;
    Kind kind = Kind::text;
    std::optional<std::string> text;
    std::optional<std::string> imageFile;
    // SHA-256 of the stored PNG bytes, 64 lower-case hex digits.
    std::optional<std::string> imageHash;
    std::optional<std::int64_t> imageWidth;
    std::optional<std::int64_t> imageHeight;
    // When the entry was captured, or last copied back from the history.
    Date date = 0;
    bool pinned = false;
    // Display name of the front app when the entry was captured.
    std::optional<std::string> sourceApp;
    // Not one of the entry's fields: its folded search text, once a history made it.
    ClipSearchKey searchKey;

    bool operator==(const ClipItem&) const = default;

    // A new text entry with a fresh random id, unpinned.
    static ClipItem makeText(std::string text, Date date, std::optional<std::string> sourceApp = std::nullopt);

    // The duplicate key: "t:" and the text (absent = empty), compared exactly; for an image,
    // "i:" and the first present of the hash, the file name (when it is one of ours) and the id.
    std::string dedupeKey() const;

    // One line for the panel's rows: "Image 640 × 480" ("Image" without both sizes); for text,
    // its words joined by single spaces, cut to 120 characters followed by "…" when longer.
    std::string title() const;

    // `imageFile` when it is a name the store made, else none. The store reads, copies and
    // deletes image files only through this.
    std::optional<std::string> storedImageFile() const;

    // The name of a new image file: a fresh random UUID in upper case followed by ".png".
    static std::string newImageFileName();
    // True exactly for names of that form ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F.png").
    static bool isImageFileName(std::string_view name);

    nlohmann::json toJson() const;
    // Strict: "id" (a UUID text, either case, kept in upper case), "kind", "date" and "pinned"
    // are required; the optional members, when present and not null, must have their types
    // (whole numbers for the sizes); other members are ignored. On failure `error` says what.
    static std::optional<ClipItem> fromJson(const nlohmann::json& json, std::string* error = nullptr);

    // The internet date-time form in UTC ("2025-03-07T14:05:09Z"); a fraction of a second is
    // dropped (rounded down). None for a date outside the years 0001...9999 or not a number.
    static std::optional<std::string> formatDate(Date date);
    // Reads that form with whole seconds, and "Z" or a "+hh:mm"/"-hh:mm" offset. None for
    // anything else (fractional seconds, a missing zone, an impossible day or time, an instant
    // outside the years 0001...9999 in UTC, which formatDate could not write).
    static std::optional<Date> parseDate(std::string_view text);
};

template <>
inline constexpr EnumStrings<ClipItem::Kind, 2> kEnumStrings<ClipItem::Kind>{{{
    {ClipItem::Kind::text, "text"},
    {ClipItem::Kind::image, "image"},
}}};

} // namespace tocka
