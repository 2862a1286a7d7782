/*
 * Checks a single clipboard entry: the key by which duplicates are found, the one-line title, the
 * rule for image file names, the date format and the JSON decoding. Two helpers build entries with
 * a fixed id, so that expected keys can be written out in full. The file name rule matters in
 * several places, because the key, storedImageFile() and fromJson() all treat a name that breaks
 * it as absent. Decoding refuses an entry with a wrong or missing required member but keeps one
 * whose file name alone is unusable.
 */
#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/clipboard/clip_item.h"

namespace tocka {
namespace {

constexpr const char* kId = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
// An upper-case UUID followed by a lower-case .png, the one form of name that counts as an image
// file.
constexpr const char* kFile = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.png";

ClipItem textItem(std::optional<std::string> text) {
    ClipItem item;
    item.id = kId;
    item.text = std::move(text);
    return item;
}

// Leaves out what a test does not pass, so that each fallback for a missing hash, file or size can
// be reached.
ClipItem imageItem(std::optional<std::string> hash, std::optional<std::string> file,
                   std::optional<std::int64_t> width = std::nullopt, std::optional<std::int64_t> height = std::nullopt) {
    ClipItem item;
    item.id = kId;
    item.kind = ClipItem::Kind::image;
    item.imageHash = std::move(hash);
    item.imageFile = std::move(file);
    item.imageWidth = width;
    item.imageHeight = height;
    return item;
}

// Text is compared as it stands, so the trailing space in "Hello " stays in the key. An image uses
// its hash, then a usable file name, then its own id; with the id it can match no other entry. The
// prefixes keep a text "abc123" apart from an image with that hash.
TEST(ClipItem, DedupeKeys) {
    const struct {
        ClipItem item;
        std::string key;
    } cases[] = {
        {textItem("Hello "), "t:Hello "},
        {textItem(std::nullopt), "t:"},
        {imageItem("abc123", kFile), "i:abc123"},
        {imageItem(std::nullopt, kFile), std::string("i:") + kFile},
        {imageItem(std::nullopt, std::nullopt), std::string("i:") + kId},
        // A name the store never makes counts as absent.
        {imageItem(std::nullopt, "../../.ssh/id_rsa"), std::string("i:") + kId},
    };
    for (const auto& c : cases) EXPECT_EQ(c.item.dedupeKey(), c.key) << c.key;
}

TEST(ClipItem, Titles) {
    const std::string letters120(120, 'x');
    std::string accented121; // 121 characters of two scalars each
    // Each round adds a letter and a combining accent, so 121 characters are 242 scalars and 363
    // bytes. Cutting by bytes or scalars would give a different title.
    for (int i = 0; i < 121; ++i) accented121 += "e\u0301";
    std::string accented120;
    for (int i = 0; i < 120; ++i) accented120 += "e\u0301";
    // Runs of whitespace, including no-break space and line separator, become one space, and the
    // ends are trimmed. More than 120 characters are cut to 120 plus an ellipsis. The joined emoji
    // counts as one character: with the space and 119 letters that makes 121, so 118 letters
    // remain. An image shows its size only when both sides are known.
    const struct {
        ClipItem item;
        std::string title;
    } cases[] = {
        {imageItem("h", kFile, 640, 480), "Image 640 \u00D7 480"},
        {imageItem("h", kFile, 640, std::nullopt), "Image"},
        {textItem("  one \t\ttwo\n\r\nthree\u00A0four\u2028five  "), "one two three four five"},
        {textItem(" \n\t "), ""},
        {textItem(std::nullopt), ""},
        {textItem(letters120), letters120},
        {textItem(letters120 + "y"), letters120 + "\u2026"},
        {textItem(accented121), accented120 + "\u2026"},
        {textItem("\U0001F468\u200D\U0001F469\u200D\U0001F467 " + std::string(119, 'a')),
         "\U0001F468\u200D\U0001F469\u200D\U0001F467 " + std::string(118, 'a') + "\u2026"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.item.title(), c.title);
}

TEST(ClipItem, OnlyNamesTheStoreMakesAreImageFiles) {
    EXPECT_TRUE(ClipItem::isImageFileName(kFile));
    EXPECT_TRUE(ClipItem::isImageFileName(ClipItem::newImageFileName()));
    EXPECT_NE(ClipItem::newImageFileName(), ClipItem::newImageFileName());
    // The check is exact: lower-case digits, an upper-case extension, a missing or doubled
    // extension and path separators all fail.
    for (const char* name : {"", "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d.png", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.PNG",
                             "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "../0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C.png",
                             "/tmp/0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B.png", "0A1B2C3D/4E5F-4A6B-8C7D-9E0F1A2B3C4D.png",
                             "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.png.png", "..", "photo.png"})
        EXPECT_FALSE(ClipItem::isImageFileName(name)) << name;
    // The field itself can hold such a name; storedImageFile() is the filtered view of it.
    EXPECT_EQ(imageItem("h", "../x.png").storedImageFile(), std::nullopt);
    EXPECT_EQ(imageItem("h", kFile).storedImageFile(), std::optional<std::string>(kFile));
}

TEST(ClipItem, MakeTextIsAFreshUnpinnedTextEntry) {
    // Equal texts still get different ids, because entries are told apart by id and not by
    // content.
    const ClipItem a = ClipItem::makeText("hello", 1700000000, "Firefox");
    const ClipItem b = ClipItem::makeText("hello", 1700000000);
    EXPECT_EQ(a.kind, ClipItem::Kind::text);
    EXPECT_EQ(a.text, "hello");
    EXPECT_EQ(a.sourceApp, "Firefox");
    EXPECT_EQ(b.sourceApp, std::nullopt);
    EXPECT_FALSE(a.pinned);
    EXPECT_FALSE(a.imageFile || a.imageHash || a.imageWidth || a.imageHeight);
    EXPECT_EQ(a.id.size(), 36u);
    EXPECT_NE(a.id, b.id);
}

// The accepted form has whole seconds, two-digit fields, an upper-case T and either an upper-case
// Z or an offset. The offset is subtracted to reach UTC: 15:05:09+01:00 and 09:35:09-04:30 are
// both 14:05:09Z. Impossible days such as 29 February 2025 are refused, not moved to the next
// month.
TEST(ClipItem, DatesInTheInternetForm) {
    const struct {
        const char* text;
        std::optional<Date> date;
    } cases[] = {
        {"2001-01-01T00:00:00Z", 978307200},
        {"2025-03-07T14:05:09Z", 1741356309},
        {"2025-03-07T15:05:09+01:00", 1741356309},
        {"2025-03-07T09:35:09-04:30", 1741356309},
        {"2024-02-29T23:59:59Z", 1709251199},
        {"2025-03-07T14:05:09.500Z", std::nullopt},
        {"2025-03-07T14:05:09", std::nullopt},
        {"2025-03-07 14:05:09Z", std::nullopt},
        {"2025-02-29T00:00:00Z", std::nullopt},
        {"2025-03-07T24:00:00Z", std::nullopt},
        {"2025-3-7T14:05:09Z", std::nullopt},
        {"2025-03-07T14:05:09z", std::nullopt},
        {"", std::nullopt},
        // Every date read can be written again: the offset may not leave the years 0001...9999.
        {"0001-01-01T00:00:00Z", -62135596800},
        {"9999-12-31T23:59:59Z", 253402300799},
        {"0001-01-01T00:00:00+00:01", std::nullopt},
        {"9999-12-31T23:59:59-00:01", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClipItem::parseDate(c.text), c.date) << c.text;
        if (c.date) EXPECT_TRUE(ClipItem::formatDate(*c.date)) << c.text;
    }

    EXPECT_EQ(ClipItem::formatDate(1741356309.999), "2025-03-07T14:05:09Z");
    // Fractions round down, not towards zero: -1.5 becomes -2, two seconds before 1970. Cutting
    // towards zero would give 23:59:59.
    EXPECT_EQ(ClipItem::formatDate(-1.5), "1969-12-31T23:59:58Z");
    EXPECT_EQ(ClipItem::formatDate(std::nan("")), std::nullopt);
    // 1e15 seconds lies far beyond the year 9999, the last that fits four digits, so there is no
    // text to return.
    EXPECT_EQ(ClipItem::formatDate(1e15), std::nullopt);
}

TEST(ClipItem, DecodesStrictly) {
    // A valid entry with tolerated oddities: a lower-case id, a width written as 640.0, a null
    // source app and an unknown member. Each refused entry further down is this one with a single
    // change.
    const std::string valid = R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","kind":"image","date":"2025-03-07T14:05:09Z",
        "pinned":true,"imageFile":")" + std::string(kFile) +
                              R"(","imageHash":"ab","imageWidth":640.0,"imageHeight":480,"sourceApp":null,"extra":[1]})";
    std::optional<ClipItem> item = ClipItem::fromJson(nlohmann::json::parse(valid));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id, kId); // upper case, as written
    EXPECT_EQ(item->kind, ClipItem::Kind::image);
    EXPECT_EQ(item->imageFile, kFile);
    EXPECT_EQ(item->imageWidth, 640);
    EXPECT_EQ(item->sourceApp, std::nullopt);
    EXPECT_TRUE(item->pinned);

    // A file name that could reach outside the images folder is dropped, the entry kept.
    nlohmann::json planted = nlohmann::json::parse(valid);
    // The name is dropped while decoding, so code that later reads imageFile from a decoded entry
    // does not see the path.
    planted["imageFile"] = "../../clipboard.json";
    ASSERT_TRUE(ClipItem::fromJson(planted));
    EXPECT_EQ(ClipItem::fromJson(planted)->imageFile, std::nullopt);

    // Both helpers parse the valid text anew, so a change made for one case cannot leak into the
    // next.
    const auto without = [&](const char* key) {
        nlohmann::json j = nlohmann::json::parse(valid);
        j.erase(key);
        return j;
    };
    const auto with = [&](const char* key, nlohmann::json value) {
        nlohmann::json j = nlohmann::json::parse(valid);
        j[key] = std::move(value);
        return j;
    };
    // A whole number written with a fraction part passes, but a width of 1.5 does not. Kinds are
    // matched by case, the id needs its hyphens, and a date must be text even if the number would
    // be a valid time.
    const nlohmann::json bad[] = {
        without("id"), without("kind"), without("date"), without("pinned"),
        with("kind", "file"), with("kind", "Text"), with("id", "E621E1F8C36C495A93FC0C247A3E6E5F"),
        with("date", "2025-03-07T14:05:09.5Z"), with("date", 1741356309), with("pinned", "true"),
        with("text", 5), with("imageWidth", 1.5), with("imageHeight", "480"), with("sourceApp", false),
        nlohmann::json::array(),
    };
    for (const nlohmann::json& j : bad) {
        std::string error;
        EXPECT_FALSE(ClipItem::fromJson(j, &error)) << j.dump();
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
} // namespace tocka
