/*
 * Checks the rules that pick files for cleanup and the summary shown before they go to the Trash.
 * The rules judge names, sizes, dates and path parts handed in as arguments. Collected items are
 * ordered and thinned out by deduplicate, and CleanupSummary totals them by category. Expected
 * texts call HealthFormat::bytes themselves, so they hold however sizes are written.
 */
#include "core/cleanup/cleanup_rules.h"

#include <gtest/gtest.h>

#include "core/health/health_format.h"

namespace tocka {
namespace {

constexpr Date kNow = 1'700'000'000.0;
constexpr double kDay = 86400.0;

TEST(CleanupRulesTest, OldInstallers) {
    struct Case {
        const char* name;
        std::optional<Date> date;
        bool expected;
    };
    // The limit falls between 30 days 23 hours, which is too young, and 31 days, which is old. A
    // missing or future date is not old. Something must stand before the ending, so .tar.gz alone
    // does not count.
    for (const Case& c : {Case{"Setup.DMG", kNow - 40 * kDay, true}, Case{"notes.txt", kNow - 400 * kDay, false},
                          Case{"Setup.dmg", std::nullopt, false}, Case{"Setup.dmg", kNow - 30 * kDay - 23 * 3600, false},
                          Case{"Setup.dmg", kNow - 31 * kDay, true}, Case{"Setup.dmg", kNow + 90 * kDay, false},
                          Case{"tool_1.0_amd64.deb", kNow - 31 * kDay, true}, Case{"App.AppImage", kNow - 31 * kDay, true},
                          Case{"src.tar.xz", kNow - 31 * kDay, true}, Case{"linux.iso", kNow - 31 * kDay, true},
                          Case{"x.rpm", kNow - 31 * kDay, true}, Case{"archive.gz", kNow - 31 * kDay, false},
                          Case{".tar.gz", kNow - 31 * kDay, false}, Case{"Makefile", kNow - 31 * kDay, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CleanupRules::isOldInstaller(c.name, c.date, kNow, CleanupRules::installerAgeDays), c.expected);
    }
}

TEST(CleanupRulesTest, CacheCandidatesAndLargeFiles) {
    // The minimum size is inclusive. The hidden name and CloudKit are refused although they are
    // far above it.
    EXPECT_TRUE(CleanupRules::isCacheCandidate("app", 1'000'000, 1'000'000));
    EXPECT_FALSE(CleanupRules::isCacheCandidate("app", 999'999, 1'000'000));
    EXPECT_FALSE(CleanupRules::isCacheCandidate(".hidden", 9'000'000'000, 1'000'000));
    EXPECT_FALSE(CleanupRules::isCacheCandidate("CloudKit", 9'000'000'000, 1'000'000));

    // The threshold counts millions of bytes and is inclusive, so 500 means 500,000,000.
    EXPECT_TRUE(CleanupRules::isLargeFile(500'000'000, 500));
    EXPECT_FALSE(CleanupRules::isLargeFile(499'999'999, 500));
    // Thresholds whose bytes do not fit, or that are not positive, find nothing.
    EXPECT_FALSE(CleanupRules::isLargeFile(INT64_MAX, INT64_MAX / 1'000'000 + 1));
    EXPECT_FALSE(CleanupRules::isLargeFile(INT64_MAX, 0));
    EXPECT_FALSE(CleanupRules::isLargeFile(INT64_MAX, -5));
    // The largest threshold that fits: 9223372036854 times 1,000,000 stays just under INT64_MAX,
    // and one more would overflow.
    EXPECT_TRUE(CleanupRules::isLargeFile(INT64_MAX, INT64_MAX / 1'000'000));
}

TEST(CleanupRulesTest, SkippedDirectories) {
    struct Case {
        std::vector<std::string> components;
        bool skip;
    };
    // Position matters for Library, which is skipped at the top but not inside Documents. Hidden
    // names and bundle endings such as .photoslibrary and .app are skipped deeper down too, and
    // .APP shows that capitals do not matter for the ending.
    for (const Case& c : {Case{{}, false}, Case{{"Library"}, true}, Case{{"Documents", "Library"}, false},
                          Case{{"Applications", "Tools"}, true}, Case{{"Code", ".git"}, true},
                          Case{{"Pictures", "Photos Library.photoslibrary"}, true}, Case{{"Builds", "Old.APP"}, true},
                          Case{{"Movies", "Clips"}, false}, Case{{".local"}, true}}) {
        std::string joined;
        for (const auto& s : c.components) joined += "/" + s;
        SCOPED_TRACE(joined);
        EXPECT_EQ(CleanupRules::shouldSkipDirectory(c.components), c.skip);
    }
}

CleanupItem item(std::string path, std::int64_t bytes, CleanupCategory c = CleanupCategory::userCaches) {
    CleanupItem i;
    i.path = std::move(path);
    // The name starts out as the path, so a test can change it to tell two items with one path
    // apart.
    i.name = i.path;
    i.bytes = bytes;
    i.category = c;
    return i;
}

std::vector<std::string> paths(const std::vector<CleanupItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.path);
    return out;
}

TEST(CleanupRulesTest, DeduplicationAndOrder) {
    using V = std::vector<std::string>;
    // Lying inside a folder needs a slash after its path: /u/a/b is in /u/a and goes, while /u/ab
    // only shares its first letters and stays.
    EXPECT_EQ(paths(CleanupRules::deduplicate({item("/u/a", 1), item("/u/a/b", 1), item("/u/ab", 1)})),
              (V{"/u/a", "/u/ab"}));
    EXPECT_EQ(paths(CleanupRules::deduplicate({item("/u/a", 1), item("/u/a b", 1), item("/u/a/c", 1)})),
              (V{"/u/a", "/u/a b", "/u/a/c"}));
    // Larger items come first, and equal sizes go by path.
    EXPECT_EQ(paths(CleanupRules::deduplicate({item("/z", 5), item("/b", 9), item("/a", 9)})), (V{"/a", "/b", "/z"}));
    CleanupItem first = item("/same", 3), second = item("/same", 3);
    second.name = "second";
    auto kept = CleanupRules::deduplicate({first, second});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].name, "/same");
    // Bytes, not canonical equivalence: a composed and a decomposed "é" are two names.
    EXPECT_EQ(CleanupRules::deduplicate({item("/u/caf\xc3\xa9", 1), item("/u/cafe\xcc\x81", 1)}).size(), 2u);
}

TEST(CleanupRulesTest, SummaryTexts) {
    const CleanupSummary none = CleanupSummary::make({});
    EXPECT_TRUE(none.lines.empty());
    EXPECT_EQ(none.totalBytes, 0);
    EXPECT_EQ(none.trashPrompt(), "Move 0 items (" + HealthFormat::bytes(0) + ") to the Trash?");
    EXPECT_EQ(none.detailText(), "");

    // Lines follow the category order, not the input: largeFiles is given first but listed after
    // oldInstallers. Its items add up to 2,000,000 + 3,000,000 = 5,000,000, and the installer's
    // 1,000 makes the total 5,001,000.
    const CleanupSummary s = CleanupSummary::make({item("/l1", 2'000'000, CleanupCategory::largeFiles),
                                                   item("/i", 1'000, CleanupCategory::oldInstallers),
                                                   item("/l2", 3'000'000, CleanupCategory::largeFiles)});
    ASSERT_EQ(s.lines.size(), 2u);
    EXPECT_EQ(s.lines[0], (CleanupSummary::Line{CleanupCategory::oldInstallers, 1, 1'000}));
    EXPECT_EQ(s.totalCount, 3);
    EXPECT_EQ(s.totalBytes, 5'001'000);
    EXPECT_EQ(s.detailText(), "Old installers in Downloads: 1 item, " + HealthFormat::bytes(1'000) +
                                  "\nLarge files: 2 items, " + HealthFormat::bytes(5'000'000));
    EXPECT_EQ(CleanupSummary::make({item("/x", 7)}).trashPrompt(),
              "Move 1 item (" + HealthFormat::bytes(7) + ") to the Trash?");
    EXPECT_EQ(fromRaw<CleanupCategory>("derivedData"), CleanupCategory::derivedData);
    EXPECT_FALSE(fromRaw<CleanupCategory>("DerivedData"));
}

} // namespace
} // namespace tocka
