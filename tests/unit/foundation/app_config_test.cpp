/*
 * Checks how configuration entries become usable values, where the app keeps its data, and which
 * base URLs may be sent to. Entries are passed in as a dictionary, so each fallback can be tried
 * without rebuilding; the built-in dictionary goes through the same resolve step. An empty
 * optional stands for an entry that is present but not a string.
 */
#include "core/foundation/app_config.h"

#include <gtest/gtest.h>

#include "tests/unit/foundation/temp_dir.h"

namespace tocka {
namespace {

using Info = AppConfig::InfoDictionary;

TEST(AppConfigTest, ResolvesURLsWithFallbacks) {
    const URL dev = *URL::parse("http://127.0.0.1:8787/");
    const URL api = *URL::parse("https://api.tocka.app/v1");
    const URL site = *URL::parse("https://tocka.app");
    struct Case {
        const char* name;
        Info info;
        URL apiBaseURL;
        URL siteURL;
    };
    // The site falls back to the API address and then to the development one. The API never
    // borrows from the site, as the row with only a site shows. Text that does not parse counts as
    // absent.
    const Case cases[] = {
        {"nothing configured", {}, dev, dev},
        {"only spaces", {{"TockaAPIBaseURL", " \t "}}, dev, dev},
        {"not a URL", {{"TockaAPIBaseURL", "api dot tocka"}, {"TockaSiteURL", "tocka.app"}}, dev, dev},
        {"not a string", {{"TockaAPIBaseURL", std::nullopt}}, dev, dev},
        {"api only: site follows it", {{"TockaAPIBaseURL", "\t https://api.tocka.app/v1  "}}, api, api},
        {"both", {{"TockaAPIBaseURL", "https://api.tocka.app/v1"}, {"TockaSiteURL", " https://tocka.app"}}, api, site},
        {"site without api", {{"TockaSiteURL", "https://tocka.app"}}, dev, site},
        {"line break is not trimmed", {{"TockaAPIBaseURL", "https://api.tocka.app/v1\n"}}, dev, dev},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppConfig::Values v = AppConfig::resolve(c.info);
        EXPECT_EQ(v.apiBaseURL, c.apiBaseURL);
        EXPECT_EQ(v.siteURL, c.siteURL);
    }
    EXPECT_EQ(AppConfig::developmentEndpoint().toString(), "http://127.0.0.1:8787/");
}

TEST(AppConfigTest, ResolvesStrings) {
    AppConfig::Values v = AppConfig::resolve({{"CFBundleShortVersionString", "  1.4.2\t"},
                                              {"CFBundleVersion", "77\n"},
                                              {"TockaUpdateFeedURL", "https://tocka.app/feed.json"},
                                              {"TockaUpdateFeedPublicKey", " MCowBQYDK2VwAyEA "}});
    EXPECT_EQ(v.version, "1.4.2");
    // The feed's URL and key are trimmed by the same rule, while this line break stays in the
    // value.
    EXPECT_EQ(v.build, "77\n"); // only spaces and tabs are trimmed
    // No bundle identifier was given, so this is the default.
    EXPECT_EQ(v.bundleID, "com.tocka.app");
    EXPECT_EQ(v.updateFeedURL, URL::parse("https://tocka.app/feed.json"));
    EXPECT_EQ(v.updateFeedPublicKey, "MCowBQYDK2VwAyEA");

    AppConfig::Values empty = AppConfig::resolve({{"CFBundleVersion", std::nullopt}});
    EXPECT_EQ(empty.version, "");
    EXPECT_EQ(empty.build, "");
    // Unlike the API and site addresses, the update feed has no development fallback: without an
    // entry there is no feed.
    EXPECT_FALSE(empty.updateFeedURL);
    EXPECT_EQ(empty.updateFeedPublicKey, "");
}

TEST(AppConfigTest, BuiltInValuesComeFromTheBuild) {
    // The version is the project's version; the API base URL is always usable.
    EXPECT_FALSE(AppConfig::version().empty());
    EXPECT_EQ(AppConfig::values(), AppConfig::resolve(AppConfig::builtInInfo()));
    // Both calls return the same object, so a reference to it can be held and the values are not
    // resolved again for each caller.
    EXPECT_EQ(&AppConfig::values(), &AppConfig::values());
}

TEST(AppConfigTest, AppSupportFolderIsCreatedPrivateOnEveryCall) {
    testing::TempDir dir;
    // Points the data folder into the temporary one, so the test leaves the user's real folder
    // alone.
    testing::ScopedEnv data("XDG_DATA_HOME", (dir / "share").string());
    auto first = AppConfig::appSupportFolder();
    EXPECT_EQ(first, dir / "share" / "Tocka");
    EXPECT_TRUE(std::filesystem::is_directory(first));
    EXPECT_EQ(testing::modeOf(first), 0700u);
    std::filesystem::remove(first);
    // The folder was removed in between, so this passes only if the call creates it again instead
    // of remembering that it once did.
    EXPECT_EQ(AppConfig::appSupportFolder(), first);
    EXPECT_TRUE(std::filesystem::is_directory(first));
}

TEST(AppConfigTest, SendableBaseURLs) {
    const std::pair<const char*, bool> cases[] = {
        {"https://api.tocka.app/", true},
        {"https://127.0.0.1/", true},
        {"http://127.0.0.1:8787/", true},
        {"http://127.1.2.3/", true},
        {"http://localhost:8080/api", true},
        {"http://[::1]:8787/", true},
        {"http://api.tocka.app/", false},
        {"http://128.0.0.1/", false},
        {"http://127.0.0.1.evil.example/", false},
        {"http://localhost.evil.example/", false},
        {"http://[::2]/", false},
        {"http://10.0.0.1/", false},
        {"ftp://127.0.0.1/", false},
        {"ws://localhost/", false},
    };
    for (const auto& [text, sendable] : cases) {
        SCOPED_TRACE(text);
        auto url = URL::parse(text);
        // Each text must parse first, so a false result comes from the rule and not from a
        // malformed URL.
        ASSERT_TRUE(url);
        EXPECT_EQ(AppConfig::isSendableBaseURL(*url), sendable);
    }
}

} // namespace
} // namespace tocka
