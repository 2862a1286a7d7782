/*
 * Covers the path from changelog JSON to the entries picked for display.
 * ChangelogEntry::decodeList turns text into entries or nothing, Version::compare orders their
 * version strings, and WhatsNewPolicy decides whether to show news and which entries, newest
 * first. The last test decodes the real resource file from the source tree, so a bad edit to that
 * file fails here.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/shell/changelog.h"

namespace tocka {
namespace {

TEST(Version, Compare) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Parts compare as numbers, so 10 beats 9, and missing parts count as 0. Empty parts are
    // dropped instead of read as 0: ".1" equals "1", which 0.1 would not. The pair ending in 807
    // and 806 needs true 64-bit integers, since both round to the same double.
    const Case cases[] = {
        {"1.2.10", "1.2.9", 1},
        {"1.2", "1.2.0", 0},
        {"2", "10", -1},
        {"1.10", "1.9", 1},
        {"", "0", 0},
        {"1..0.", "1", 0},
        {".1", "1", 0},
        {"abc", "", 0},
        {"2.0-beta", "2.0", 0},
        {"1.10rc1", "1.10", 0},
        {"beta2", "1", -1},
        {"1.+1", "1.0", 0},                    // a sign is not a number
        {"99999999999999999999", "0", 0},      // does not fit 64 bits
        {"9223372036854775807", "9223372036854775806", 1},
        {"1.\xC2\xBD", "1.0", 0},               // "½" is numeric but not a digit 0-9
        {"1.2\xC2\xBD", "1.0", 0},              // a run mixing digits and "½" reads as 0
        {"1.\xD9\xA3", "1.0", 0},               // Arabic-Indic three
        {"1.2\xE2\x80\x94x", "1.2", 0},         // text after the run is ignored
        {"007.1", "7.1", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Version::compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, which also pins the result to exactly -1, 0
        // or 1.
        EXPECT_EQ(Version::compare(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(WhatsNewPolicy, ShouldShow) {
    EXPECT_TRUE(WhatsNewPolicy::shouldShow("1.5", "1.4.9"));
    EXPECT_FALSE(WhatsNewPolicy::shouldShow("1.5", "1.5"));
    EXPECT_FALSE(WhatsNewPolicy::shouldShow("1.5", "1.5.0"));
    EXPECT_FALSE(WhatsNewPolicy::shouldShow("1.5", "1.6"));
    // Without a second version there is nothing to be newer than, so nothing is shown.
    EXPECT_FALSE(WhatsNewPolicy::shouldShow("1.5", std::nullopt));
}

// Reduces entries to short strings, so that one comparison checks both selection and order.
std::vector<std::string> versionsAndTitles(const std::vector<ChangelogEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.version + " " + e.title);
    return out;
}

TEST(WhatsNewPolicy, EntriesToShow) {
    const std::vector<ChangelogEntry> entries{
        {"1.3", "d", "three", {}}, {"1.5", "d", "five", {}}, {"1.4", "d", "four", {}}, {"1.5.0", "d", "five again", {}}};
    using V = std::vector<std::string>;
    // 1.5 and 1.5.0 compare equal, so they must keep their input order; an unstable sort could
    // swap them. The entry equal to the given version is left out.
    EXPECT_EQ(versionsAndTitles(WhatsNewPolicy::entriesToShow(entries, "1.3")),
              (V{"1.5 five", "1.5.0 five again", "1.4 four"}));
    EXPECT_EQ(versionsAndTitles(WhatsNewPolicy::entriesToShow(entries, "1.5")), V{});
    // With no version given, the result is a single entry: the first of those that tie for newest.
    EXPECT_EQ(versionsAndTitles(WhatsNewPolicy::entriesToShow(entries, std::nullopt)), V{"1.5 five"});
    EXPECT_EQ(versionsAndTitles(WhatsNewPolicy::entriesToShow({}, std::nullopt)), V{});
    EXPECT_EQ(versionsAndTitles(WhatsNewPolicy::entriesToShow({}, "1.0")), V{});
}

TEST(ChangelogEntry, Decoding) {
    // Unknown keys such as "extra" are ignored, and an empty notes array is accepted.
    const auto list = ChangelogEntry::decodeList(
        R"([{"version":"1.4.2","date":"March 2025","title":"T","notes":["a","b"],"extra":1},)"
        R"({"version":"1.0","date":"","title":"","notes":[]}])");
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<ChangelogEntry>{{"1.4.2", "March 2025", "T", {"a", "b"}}, {"1.0", "", "", {}}}));
    EXPECT_EQ(ChangelogEntry::fromJson((*list)[0].toJson()), (*list)[0]);

    // Each of these must make the decoder return nothing rather than throw or fill in defaults.
    for (const char* bad : {
             R"([{"version":"1","date":"d","title":"t"}])",                       // no notes
             R"([{"version":"1","date":"d","title":"t","notes":"a"}])",           // notes not an array
             R"([{"version":"1","date":"d","title":"t","notes":["a",2]}])",       // a note not a string
             R"([{"version":1,"date":"d","title":"t","notes":[]}])",              // version not a string
             R"([{"date":"d","title":"t","notes":[]}])",
             R"({"version":"1","date":"d","title":"t","notes":[]})",              // not an array
             "[", ""}) {
        EXPECT_EQ(ChangelogEntry::decodeList(bad), std::nullopt) << bad;
    }
}

TEST(ChangelogEntry, ShippedChangelogDecodes) {
    std::ifstream file(std::string(TOCKA_SOURCE_DIR) + "/resources/Changelog.json");
    // Checked before decoding, so a missing file is reported as such and not as malformed JSON.
    ASSERT_TRUE(file) << "resources/Changelog.json is missing";
    std::stringstream text;
    text << file.rdbuf();
    const auto entries = ChangelogEntry::decodeList(text.str());
    ASSERT_TRUE(entries);
    ASSERT_FALSE(entries->empty());
    // Stricter than the decoder, which accepts entries without notes.
    for (const auto& entry : *entries) {
        EXPECT_FALSE(entry.title.empty()) << entry.version;
        EXPECT_FALSE(entry.notes.empty()) << entry.version;
    }
}

} // namespace
} // namespace tocka
