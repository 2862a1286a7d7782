/*
 * Checks how entries found in library folders are tied to an app, and which paths may be removed.
 * Matching compares one entry with the app's id and names and grades the hit as exact or likely;
 * collecting candidates runs over a whole listing, then leaves out reserved entries and sorts the
 * rest. The path checks are separate from matching and look only at the path and the folder it
 * should lie in.
 */
#include "core/uninstall/leftover_matcher.h"

#include <gtest/gtest.h>

namespace tocka {
namespace {

using L = LeftoverLocation;
using C = LeftoverConfidence;

TEST(LeftoverMatcherTest, MatchTable) {
    const std::vector<std::string> names{"Example"};
    struct Case {
        const char* entry;
        L location;
        // With an empty id, or one without a dot such as "debian-xterm", a row can match by name
        // only.
        const char* id;
        // A name hit is graded by folder: "Example" is exact in caches, likely in preferences and
        // no match in containers. Some names are refused even when equal to the entry: the
        // two-letter "ab", the generic "Data" and the hidden ".hidden". Spaces and tabs around a
        // name are trimmed, but a newline is not.
        std::vector<std::string> names;
        std::optional<C> expected;
    };
    // Ids match in any case, and what may surround them depends on the folder. In preferences
    // "com.example.app.plist" is exact, while a further ".lockfile" lowers it to likely. A leading
    // "ab12cd34ef." is likely in groupContainers but no match in caches. An ending without a dot,
    // as in "com.example.app-old", belongs to something else.
    const std::vector<Case> cases{
        {"com.example.app", L::caches, "com.example.app", {}, C::exact},
        {"COM.EXAMPLE.APP", L::caches, "com.example.app", {}, C::exact},
        {"com.example.app.plist", L::preferences, "com.example.app", {}, C::exact},
        {"com.example.app.plist.lockfile", L::preferences, "com.example.app", {}, C::likely},
        {"com.example.app.desktop", L::launchAgents, "com.example.app", {}, C::exact},
        {"group.com.example.app", L::groupContainers, "com.example.app", {}, C::likely},
        {"ab12cd34ef.com.example.app", L::groupContainers, "com.example.app", {}, C::likely},
        {"ab12cd34ef.com.example.app", L::caches, "com.example.app", {}, std::nullopt},
        {"com.example.app", L::containers, "com.example.app", {}, C::exact},
        {"com.example.app-old", L::containers, "com.example.app", {}, std::nullopt},
        {".com.example.app", L::caches, "com.example.app", {}, std::nullopt},
        {"", L::caches, "com.example.app", {}, std::nullopt},
        {"Example", L::applicationSupport, "", names, C::exact},
        {"Example", L::caches, "", names, C::exact},
        {"example.log", L::logs, "", names, C::exact},
        {"Example.plist", L::logs, "", names, std::nullopt},
        {"Example", L::preferences, "", names, C::likely},
        {"Example", L::savedState, "", names, C::likely},
        {"Example", L::containers, "", names, std::nullopt},
        {"Example", L::launchAgents, "", names, std::nullopt},
        {"Example Tools", L::caches, "", names, std::nullopt},
        {"xterm", L::caches, "debian-xterm", {"XTerm", "xterm"}, C::exact},
        {"ab", L::caches, "", {"ab"}, std::nullopt},
        {"Data", L::caches, "", {"Data"}, std::nullopt},
        {".hidden", L::caches, "", {".hidden"}, std::nullopt},
        {"Example", L::caches, "", {" \tExample\t "}, C::exact},
        {"Example", L::caches, "", {"Example\n"}, std::nullopt},
        {"Data", L::caches, "data", {}, std::nullopt}, // an id without a dot: names only
    };
    for (const Case& c : cases)
        EXPECT_EQ(LeftoverMatcher::match(c.entry, c.location, c.id, c.names), c.expected)
            << c.entry << " in " << LeftoverLocations::rawValue(c.location);
}

TEST(LeftoverMatcherTest, LooksLikeBundleID) {
    // An id needs at least one dot with text on both sides of each dot, and no slash.
    for (const char* yes : {"com.example.app", "a.b"}) EXPECT_TRUE(LeftoverMatcher::looksLikeBundleID(yes)) << yes;
    for (const char* no : {"MyApp", ".a", "a.", "a..b", "com.example/app", ""})
        EXPECT_FALSE(LeftoverMatcher::looksLikeBundleID(no)) << no;
}

TEST(LeftoverMatcherTest, CandidatesGroupedByLocationInNaturalOrderWithoutNeverCandidates) {
    const std::map<L, std::vector<std::string>> listing{
        {L::launchAgents, {"com.example.app.desktop"}},
        {L::caches, {"com.example.app.file10", "com.example.app.file2", "other", "com.example.app"}},
        {L::applicationSupport, {"Trash", "applications", "Example", "tocka"}},
    };
    // "Trash" and "applications" are passed as names of the app on purpose. Both are in the
    // listing, yet neither may come back as a candidate.
    const auto found = LeftoverMatcher::candidates("com.example.app", {"Example", "Trash", "applications"}, listing);
    // Natural order compares digits as numbers, so file2 comes before file10, where plain text
    // order would put file10 first.
    const std::vector<LeftoverCandidate> expected{
        {L::applicationSupport, "Example", C::exact},
        {L::caches, "com.example.app", C::exact},
        {L::caches, "com.example.app.file2", C::likely},
        {L::caches, "com.example.app.file10", C::likely},
        {L::launchAgents, "com.example.app.desktop", C::exact},
    };
    EXPECT_EQ(found, expected);
    // Without a dotted id and without names there is nothing to match by, so the result is empty
    // rather than the whole listing.
    EXPECT_TRUE(LeftoverMatcher::candidates("nodot", {}, listing).empty());
    EXPECT_EQ(found[1].relativePath(), "Caches/com.example.app");
}

TEST(LeftoverMatcherTest, NamesAreBytes) {
    // Two different byte names that look alike after normalisation are two entries.
    const std::string composed = "Caf\xc3\xa9";   // é as one code point
    const std::string decomposed = "Cafe\xcc\x81"; // e + combining acute
    EXPECT_EQ(LeftoverMatcher::match(composed, L::caches, "", {composed}), C::exact);
    EXPECT_EQ(LeftoverMatcher::match(decomposed, L::caches, "", {composed}), std::nullopt);
    // A name that is not valid UTF-8 still matches when its bytes are equal.
    EXPECT_EQ(LeftoverMatcher::match("bad\xff", L::caches, "", {"bad\xff"}), C::exact);
}

TEST(LeftoverSafetyTest, IsSafeTable) {
    const char* lib = "/Users/u/Library";
    struct Case {
        const char* path;
        bool safe;
    };
    // The path must be the library folder, a known folder in its exact case, and one entry below
    // it. A known folder itself, anything deeper, a trailing slash and the pieces "." and ".." are
    // refused. "LibraryX" shows that the library must match as a whole piece, not as a text
    // prefix.
    const std::vector<Case> cases{
        {"/Users/u/Library/Caches/com.example.app", true},
        {"/Users/u/Library/Caches", false},
        {"/Users/u/Library/Caches/a/b", false},
        {"/Users/u/Library/caches/a", false},
        {"/Users/u/Library/Caches/..", false},
        {"/Users/u/Library/Caches/.", false},
        {"/Users/u/Library/Caches/a/", false},
        {"/Users/u/LibraryX/Caches/a", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LeftoverSafety::isSafe(c.path, lib), c.safe) << c.path;
        // A trailing slash on the library folder must not change any answer.
        EXPECT_EQ(LeftoverSafety::isSafe(c.path, "/Users/u/Library/"), c.safe) << c.path;
    }
    // A relative library folder and the root are refused as a base, even though the path in the
    // second line has the right shape below "/".
    EXPECT_FALSE(LeftoverSafety::isSafe("/Users/u/Library/Caches/a", "Library"));
    EXPECT_FALSE(LeftoverSafety::isSafe("/Caches/a", "/"));
}

TEST(LeftoverSafetyTest, IsSafeInFolderTable) {
    struct Case {
        const char* path;
        const char* folder;
        bool safe;
    };
    // Here the folder is given directly and the path must be its immediate child. Some children
    // are refused by name although their shape is right: Trash, applications, autostart,
    // mimeapps.list and Tocka. The last two rows refuse the root and a relative folder as a base.
    const std::vector<Case> cases{
        {"/home/u/.cache/example", "/home/u/.cache", true},
        {"/home/u/.cache/example", "/home/u/.cache/", true},
        {"/home/u/.cache", "/home/u/.cache", false},
        {"/home/u/.cache/a/b", "/home/u/.cache", false},
        {"/home/u/.cache/a/", "/home/u/.cache", false},
        {"/home/u/.cache/..", "/home/u/.cache", false},
        {"/home/u/.cachex/a", "/home/u/.cache", false},
        {"/home/u/.local/share/Trash", "/home/u/.local/share", false},
        {"/home/u/.local/share/applications", "/home/u/.local/share", false},
        {"/home/u/.config/autostart", "/home/u/.config", false},
        {"/home/u/.config/mimeapps.list", "/home/u/.config", false},
        {"/home/u/.local/share/Tocka", "/home/u/.local/share", false},
        {"/a", "/", false},
        {"x/a", "x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(LeftoverSafety::isSafeInFolder(c.path, c.folder), c.safe) << c.path;
}

} // namespace
} // namespace tocka
