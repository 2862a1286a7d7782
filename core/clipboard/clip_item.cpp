/*
 * Builds clipboard history entries, names them for display and deduplication, prepares their
 * folded search texts, and stores them as JSON. A new text entry starts in makeText; a stored one
 * passes through fromJson, which checks each member before it hands back an item. Image file names
 * go through storedImageFile, so dedupeKey and the loader agree on which names count. Dates are
 * seconds from 1970 in memory and whole-second date-times in JSON, with formatDate and parseDate
 * keeping to the same range of years. Search keys are computed from an item by ClipSearchKey::of
 * and do not follow later changes to it.
 */
#include "core/clipboard/clip_item.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "core/foundation/decode_failure.h"
#include "core/foundation/json_numbers.h"
#include "core/foundation/unicode_text.h"
#include "core/foundation/uuid.h"

namespace tocka {
namespace {

using nlohmann::json;

// Counted in graphemes, not bytes, so a cut does not split an accented letter or an emoji.
constexpr std::size_t kTitleLength = 120;
constexpr std::string_view kEllipsis = "\u2026";
constexpr std::string_view kTimesSign = " \u00D7 ";
constexpr std::string_view kImageFileExtension = ".png";

// Seconds from 1970 of the first instant of year 1 and of year 10000 (proleptic Gregorian).
constexpr double kFirstDate = -62135596800.0;
// Exclusive: the last second that can be written is 9999-12-31T23:59:59Z.
constexpr double kEndDate = 253402300800.0;

// Reads exactly `count` ASCII digits at `at`.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    // Checked before the loop, so a field that would run past the end gives none instead of
    // reading outside the text.
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        // Callers ask for at most four digits, so the int cannot overflow.
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The words of a text joined by single spaces.
std::string collapsedWhitespace(std::string_view text) {
    std::string result;
    // The result is never longer than the input, because each single space stands for at least one
    // whitespace character.
    result.reserve(text.size());
    std::string_view rest = text;
    while (true) {
        // Also removes the gap left in front by the previous round. After it, `rest` starts with a
        // word, so each round consumes something; this relies on trimmed and isWhitespaceOrNewline
        // agreeing on what whitespace is, or the loop would not end.
        rest = UnicodeText::trimmed(rest);
        if (rest.empty()) break;
        // The word runs up to the next whitespace character.
        std::size_t wordEnd = rest.size();
        for (std::size_t i = 0; i < rest.size();) {
            // Steps over a whole UTF-8 character: bytes of the form 10xxxxxx continue the one
            // before, and a whitespace character can itself take several bytes.
            std::size_t next = i + 1;
            while (next < rest.size() && (static_cast<unsigned char>(rest[next]) & 0xC0) == 0x80) ++next;
            if (UnicodeText::isWhitespaceOrNewline(UnicodeText::firstScalar(rest.substr(i, next - i)))) {
                wordEnd = i;
                break;
            }
            i = next;
        }
        if (!result.empty()) result += ' ';
        result += rest.substr(0, wordEnd);
        rest.remove_prefix(wordEnd);
    }
    return result;
}

// Reads an optional member: absent or null leaves `target` empty; a member of another type fails.
template <typename T, typename Read>
bool readOptional(const json& object, const char* key, std::optional<T>& target, Read read) {
    // `target` is written only after a successful read, so a member of the wrong type leaves it as
    // it was.
    const auto member = object.find(key);
    if (member == object.end() || member->is_null()) return true;
    std::optional<T> value = read(*member);
    if (!value) return false;
    target = std::move(value);
    return true;
}

std::optional<std::string> readString(const json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

} // namespace

// Both sides of a search have to go through this function to compare equal: "Élan" and "ELAN" both
// become "elan".
std::string ClipSearchKey::folded(std::string_view text) {
    // Plain ASCII folds to its lower case, with no decomposition or marks to drop: most texts
    // take this road, far cheaper than ICU's.
    bool ascii = true;
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        std::string lower(text);
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return lower;
    }
    // Malformed UTF-8 does not fail here; ICU puts the replacement character U+FFFD in its place.
    icu::UnicodeString value = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    // Decomposing splits "É" into "E" and a combining accent, which lets the loop below drop the
    // accent alone. If ICU reports an error, the text is still case-folded, without this step.
    if (U_SUCCESS(status)) value = nfd->normalize(value, status);
    value.foldCase(U_FOLD_CASE_DEFAULT);
    // Folding can leave decomposable characters behind ("İ" folds to "i" and a combining dot).
    if (U_SUCCESS(status)) value = nfd->normalize(value, status);
    icu::UnicodeString kept;
    // Reserves the capacity up front. ICU keeps the string locked until releaseBuffer, so the
    // appends below need that call first; 0 sets the length back to empty.
    kept.getBuffer(value.length());
    kept.releaseBuffer(0);
    for (int32_t i = 0; i < value.length();) {
        const UChar32 c = value.char32At(i);
        // Only non-spacing marks go; spacing and enclosing marks stay in the key.
        if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
        // A character outside the basic plane takes two UTF-16 units, and stepping by one would
        // land inside the pair.
        i += U16_LENGTH(c);
    }
    std::string result;
    kept.toUTF8String(result);
    return result;
}

ClipSearchKey ClipSearchKey::of(const ClipItem& item) {
    ClipSearchKey key;
    if (item.kind == ClipItem::Kind::text) {
        // The source app stays out of a text entry's haystack and is held only in its own field
        // below. An image has no text to search, so its title and app name are joined instead.
        key.haystack = std::make_shared<const std::string>(folded(item.text ? std::string_view(*item.text) : ""));
    } else {
        key.haystack = std::make_shared<const std::string>(folded(item.title() + " " + item.sourceApp.value_or("")));
    }
    // Stays null when the entry has no source app, so users of the key must check it.
    if (item.sourceApp) key.sourceApp = std::make_shared<const std::string>(folded(*item.sourceApp));
    return key;
}

ClipItem ClipItem::makeText(std::string text, Date date, std::optional<std::string> sourceApp) {
    ClipItem item;
    item.id = newUuidText();
    item.kind = Kind::text;
    item.text = std::move(text);
    item.date = date;
    item.sourceApp = std::move(sourceApp);
    return item;
}

// Two entries with equal keys count as the same content. The "t:" and "i:" prefixes keep a text
// from colliding with an image whose hash or name reads the same. Texts are compared exactly, with
// case and spacing intact.
std::string ClipItem::dedupeKey() const {
    if (kind == Kind::text) return "t:" + text.value_or(std::string());
    if (imageHash) return "i:" + *imageHash;
    if (std::optional<std::string> file = storedImageFile()) return "i:" + *file;
    // With neither a hash nor a usable file name, the entry's own id is used, so it does not match
    // an image with another id.
    return "i:" + id;
}

std::string ClipItem::title() const {
    if (kind == Kind::image) {
        // Both dimensions are needed; with only one known the title is plain "Image".
        if (imageWidth && imageHeight)
            return "Image " + std::to_string(*imageWidth) + std::string(kTimesSign) + std::to_string(*imageHeight);
        return "Image";
    }
    const std::string line = collapsedWhitespace(text.value_or(std::string()));
    const std::string_view prefix = UnicodeText::graphemePrefix(line, kTitleLength);
    // `prefix` is a view into `line`, so equal byte sizes mean nothing was cut: 120 graphemes stay
    // whole, while 121 become the first 120 and an ellipsis.
    if (prefix.size() == line.size()) return line;
    return std::string(prefix) + std::string(kEllipsis);
}

// Use this rather than imageFile when opening or comparing a file: a name such as "photo.png"
// counts as no file at all.
std::optional<std::string> ClipItem::storedImageFile() const {
    if (imageFile && isImageFileName(*imageFile)) return imageFile;
    return std::nullopt;
}

std::string ClipItem::newImageFileName() { return newUuidText() + std::string(kImageFileExtension); }

bool ClipItem::isImageFileName(std::string_view name) {
    constexpr std::size_t kUuidLength = 36;
    // The length is 36 + 4 = 40. Testing it first guarantees that the first 36 characters are
    // everything before the extension.
    if (name.size() != kUuidLength + kImageFileExtension.size() || !name.ends_with(kImageFileExtension)) return false;
    const std::string_view uuid = name.substr(0, kUuidLength);
    for (char c : uuid)
        if ((c >= 'a' && c <= 'f')) return false; // ours are upper case
    // The parser takes either case, which is why lower-case digits are turned away above.
    return Uuid::parse(uuid).has_value();
}

json ClipItem::toJson() const {
    json object = json::object();
    object["id"] = id;
    object["kind"] = std::string(toRaw(kind));
    // Empty optionals are left out rather than written as null; readOptional accepts both.
    if (text) object["text"] = *text;
    if (imageFile) object["imageFile"] = *imageFile;
    if (imageHash) object["imageHash"] = *imageHash;
    if (imageWidth) object["imageWidth"] = *imageWidth;
    if (imageHeight) object["imageHeight"] = *imageHeight;
    object["date"] = formatDate(date).value_or(std::string());
    object["pinned"] = pinned;
    if (sourceApp) object["sourceApp"] = *sourceApp;
    return object;
}

std::optional<ClipItem> ClipItem::fromJson(const json& object, std::string* error) {
    // The first problem ends the decoding, and no partly filled item is returned. Unknown members
    // are ignored.
    if (!object.is_object()) return decodeFailed(error, "an entry is not a JSON object");
    ClipItem item;
    const auto id = object.find("id");
    if (id == object.end() || !id->is_string()) return decodeFailed(error, "an entry has no \"id\" string");
    const std::optional<Uuid> uuid = Uuid::parse(id->get_ref<const std::string&>());
    if (!uuid) return decodeFailed(error, "an entry's \"id\" is not a UUID");
    // Written back from the parsed value, so an id stored in lower case compares equal to the same
    // id in upper case.
    item.id = uuid->text();

    const auto kind = object.find("kind");
    if (kind == object.end() || !kind->is_string()) return decodeFailed(error, "an entry has no \"kind\" string");
    const std::optional<Kind> kindValue = fromRaw<Kind>(kind->get_ref<const std::string&>());
    if (!kindValue) return decodeFailed(error, "an entry's \"kind\" is neither \"text\" nor \"image\"");
    item.kind = *kindValue;

    const auto date = object.find("date");
    if (date == object.end() || !date->is_string()) return decodeFailed(error, "an entry has no \"date\" string");
    const std::optional<Date> dateValue = parseDate(date->get_ref<const std::string&>());
    if (!dateValue) return decodeFailed(error, "an entry's \"date\" is not an internet date-time with whole seconds");
    item.date = *dateValue;

    const auto pinned = object.find("pinned");
    if (pinned == object.end() || !pinned->is_boolean()) return decodeFailed(error, "an entry has no \"pinned\" flag");
    item.pinned = pinned->get<bool>();

    // Nothing ties these to the kind: a text entry without "text" still loads, and title,
    // dedupeKey and ClipSearchKey::of treat it as empty text.
    if (!readOptional(object, "text", item.text, readString) ||
        !readOptional(object, "imageFile", item.imageFile, readString) ||
        !readOptional(object, "imageHash", item.imageHash, readString) ||
        !readOptional(object, "sourceApp", item.sourceApp, readString))
        return decodeFailed(error, "an entry's optional text member is not a string");
    if (!readOptional(object, "imageWidth", item.imageWidth, JsonNumbers::wholeNumber) ||
        !readOptional(object, "imageHeight", item.imageHeight, JsonNumbers::wholeNumber))
        return decodeFailed(error, "an entry's image size is not a whole number");
    // A name the store did not make is never used; drop it rather than keep it around.
    item.imageFile = item.storedImageFile();
    return item;
}

std::optional<std::string> ClipItem::formatDate(Date date) {
    // The range keeps the year to four digits and makes the conversion to an integer below well
    // defined.
    if (!std::isfinite(date) || date < kFirstDate || date >= kEndDate) return std::nullopt;
    using namespace std::chrono;
    // Floor rather than truncation, so that times before 1970 also round to the earlier second:
    // -0.5 is written as 1969-12-31T23:59:59Z.
    const sys_seconds instant{seconds(static_cast<long long>(std::floor(date)))};
    const sys_days day = floor<days>(instant);
    const year_month_day ymd{day};
    // The day was floored too, so the time of day is not negative: -1 lies in day -1 at 86399
    // seconds, 23:59:59.
    const hh_mm_ss<seconds> time{instant - day};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()), int(time.hours().count()), int(time.minutes().count()),
                  int(time.seconds().count()));
    return std::string(buffer);
}

std::optional<Date> ClipItem::parseDate(std::string_view text) {
    // yyyy-MM-ddTHH:mm:ss followed by Z or ±hh:mm
    if (text.size() != 20 && text.size() != 25) return std::nullopt;
    // The length test above guarantees that these positions, and the separators checked below,
    // exist.
    const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') return std::nullopt;
    // A leap second, written as :60, is refused.
    if (*year < 1 || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    int offsetSeconds = 0;
    if (text.size() == 20) {
        if (text[19] != 'Z') return std::nullopt;
    } else {
        const auto offsetHours = digits(text, 20, 2), offsetMinutes = digits(text, 23, 2);
        if ((text[19] != '+' && text[19] != '-') || text[22] != ':' || !offsetHours || !offsetMinutes ||
            *offsetHours > 23 || *offsetMinutes > 59)
            return std::nullopt;
        // The sign covers hours and minutes together: "-05:30" is -(330 × 60) = -19800 seconds.
        offsetSeconds = (*offsetHours * 60 + *offsetMinutes) * 60 * (text[19] == '-' ? -1 : 1);
    }
    using namespace std::chrono;
    const year_month_day ymd{std::chrono::year(*year), std::chrono::month(unsigned(*month)),
                             std::chrono::day(unsigned(*day))};
    // Catches what the digit checks cannot, such as month 13 or 29 February 2023.
    if (!ymd.ok()) return std::nullopt;
    const long long daySeconds = duration_cast<seconds>(sys_days(ymd).time_since_epoch()).count();
    // The offset is subtracted because local time runs ahead of UTC by that much: 12:00:00+02:00
    // is 10:00:00Z. The offset itself is not kept, so formatDate writes the instant back with Z.
    const Date date = Date(daySeconds + *hour * 3600LL + *minute * 60LL + *second - offsetSeconds);
    // An offset can move the instant out of the years formatDate writes ("0001-01-01T00:00:00+01:00").
    if (date < kFirstDate || date >= kEndDate) return std::nullopt;
    return date;
}

} // namespace tocka
