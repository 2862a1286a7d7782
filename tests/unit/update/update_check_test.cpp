/*
 * Checks the update check from its configuration to its result: resolving the feed address and
 * key, building the request, and judging the answer. Each test makes its own signing key, and a
 * feed passes only if it was signed by the key whose public half is handed to the evaluation.
 * Resolving and evaluating both return either a usable value or a sentence for the user, so the
 * tests first ask which of the two they hold.
 */
#include "core/update/update_check.h"

#include <gtest/gtest.h>

#include "tests/unit/update/test_signing_key.h"

namespace tocka {
namespace {

using testing::TestSigningKey;

// The version is pasted into the JSON without escaping, so it must not contain quotes or
// backslashes.
std::string feedFor(const std::string& version) {
    return R"({"version": ")" + version +
           R"(", "date": "2027-01-10", "title": "t", "notes": [], "downloadURL": "https://tocka.app/download"})";
}

TEST(UpdateConfigTest, NeedsAnHttpsFeedAndAnEd25519Key) {
    TestSigningKey signer;
    const std::string key = signer.publicKeyBase64();
    const struct {
        const char* name;
        // An entry set to std::nullopt stands for one that is present but is not text; it is
        // reported like a missing one.
        AppConfig::InfoDictionary info;
        const char* reason; // nullptr: usable
    } cases[] = {
        {"nothing configured", {}, "No update feed is configured for this build."},
        {"empty feed", {{"TockaUpdateFeedURL", "  "}, {"TockaUpdateFeedPublicKey", key}}, "No update feed is configured for this build."},
        {"feed not text", {{"TockaUpdateFeedURL", std::nullopt}, {"TockaUpdateFeedPublicKey", key}}, "No update feed is configured for this build."},
        {"feed over http", {{"TockaUpdateFeedURL", "http://tocka.app/feed.json"}, {"TockaUpdateFeedPublicKey", key}}, "The update feed address of this build is not a secure (https) address."},
        {"feed not an address", {{"TockaUpdateFeedURL", "tocka.app/feed.json"}, {"TockaUpdateFeedPublicKey", key}}, "The update feed address of this build is not a secure (https) address."},
        {"key missing", {{"TockaUpdateFeedURL", "https://tocka.app/feed.json"}}, "No key to verify updates is configured for this build."},
        {"key not a key", {{"TockaUpdateFeedURL", "https://tocka.app/feed.json"}, {"TockaUpdateFeedPublicKey", "MCowBQYDK2VwAyEA"}}, "The key that verifies updates in this build is not an Ed25519 public key."},
        {"usable", {{"TockaUpdateFeedURL", " https://tocka.app/feed.json "}, {"TockaUpdateFeedPublicKey", key}}, nullptr},
    };
    // The address is judged before the key: with nothing configured, the reason names the feed and
    // not the key.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto resolved = UpdateConfig::resolve(c.info);
        if (c.reason) {
            ASSERT_TRUE(std::holds_alternative<std::string>(resolved));
            EXPECT_EQ(std::get<std::string>(resolved), c.reason);
        } else {
            ASSERT_TRUE(std::holds_alternative<UpdateConfig>(resolved));
            // The configured address has a space on each side, so equality with the parsed address
            // shows that it is trimmed first.
            EXPECT_EQ(std::get<UpdateConfig>(resolved),
                      (UpdateConfig{*URL::parse("https://tocka.app/feed.json"), signer.publicKey()}));
        }
    }
}

TEST(UpdateCheckTest, RequestIsAPlainGetOfTheFeed) {
    TestSigningKey signer;
    HTTPRequest request = UpdateCheck::request({*URL::parse("https://tocka.app/updates/feed.json"), signer.publicKey()});
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url, "https://tocka.app/updates/feed.json");
    EXPECT_EQ(request.body, "");
    EXPECT_EQ(request.timeout, UpdateCheck::kTimeout);
}

TEST(UpdateCheckTest, ComparesTheVerifiedVersionWithTheRunningOne) {
    TestSigningKey signer;
    const struct {
        const char* feedVersion;
        bool newer;
    } cases[] = {
        {"0.1.9", false}, {"0.2", false}, {"0.2.0", false}, {"0.2.0.0", false},
        {"0.2.1", true},  {"0.10.0", true}, {"1", true},    {"0.2.0.1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feedVersion);
        auto result = UpdateCheck::evaluate(HTTPResponse{200, signer.signedEnvelope(feedFor(c.feedVersion))},
                                            signer.publicKey(), "0.2.0");
        ASSERT_TRUE(std::holds_alternative<UpdateCheckOutcome>(result));
        EXPECT_EQ(std::get<UpdateCheckOutcome>(result).isNewer, c.newer);
        // The version is reported as the feed wrote it: "0.2" is not padded to "0.2.0".
        EXPECT_EQ(std::get<UpdateCheckOutcome>(result).latest.version, c.feedVersion);
    }
}

TEST(UpdateCheckTest, EveryFailureIsASentence) {
    TestSigningKey signer;
    // This envelope is correctly signed and newer than the running 0.1.0, so the rows that use it
    // can fail only because of their status code.
    const std::string good = signer.signedEnvelope(feedFor("9.0"));
    const struct {
        const char* name;
        // Holds either a response or an error. A TransportError is replaced by a general sentence,
        // so "could not resolve host" never reaches the user, while the message of an APIError is
        // passed on unchanged.
        TransportResult answer;
        std::string message;
    } cases[] = {
        {"no connection", TransportError{"could not resolve host"}, "Could not reach the update server. Check your connection and try again."},
        {"transport's own error", APIError{0, "x", "Custom words."}, "Custom words."},
        {"not found", HTTPResponse{404, good}, "The update server returned an error (404)."},
        {"redirect is not followed", HTTPResponse{302, good}, "The update server returned an error (302)."},
        {"signed by someone else", HTTPResponse{200, TestSigningKey().signedEnvelope(feedFor("9.0"))}, SignedUpdateFeed::message(UpdateFeedError::invalidSignature)},
        {"not a feed", HTTPResponse{200, "<html></html>"}, SignedUpdateFeed::message(UpdateFeedError::malformedEnvelope)},
    };
    // In "signed by someone else" a temporary second key signs the feed. The signature is valid in
    // itself but does not fit the public key passed here, so this row tests the key and not a
    // damaged envelope.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = UpdateCheck::evaluate(c.answer, signer.publicKey(), "0.1.0");
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        EXPECT_EQ(std::get<std::string>(result), c.message);
    }
}

} // namespace
} // namespace tocka
