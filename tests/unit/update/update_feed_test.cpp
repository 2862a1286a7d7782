/*
 * Checks that an update feed is accepted when its signature matches the given key, and refused
 * with a specific error otherwise. The tests follow the path of the data: a public key is parsed
 * from text, an envelope holding the feed and its signature in base64 is opened with that key, and
 * the feed inside is decoded. Opening goes in stages, envelope shape first, then signature, then
 * feed contents, and the error tells which stage stopped it. The last test runs the release script
 * through the shell and opens its output with the same code.
 */
#include "core/update/update_feed.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/foundation/base64.h"
#include "tests/unit/foundation/temp_dir.h"
#include "tests/unit/update/test_signing_key.h"

namespace tocka {
namespace {

using testing::TestSigningKey;

// The adjacent literals join into one line of JSON. Tests sign and alter these exact bytes, and
// look for the version 0.2.0 in them, so a change of version here has to be carried into those
// tests.
const std::string kFeed =
    R"({"version": "0.2.0", "date": "2027-01-10", "title": "Quieter scrolls", )"
    R"("notes": ["Softer scroll ticks.", "Fixes a crash."], "downloadURL": "https://tocka.app/download"})";

// Every other member is valid, so the outcome of decoding hangs on the URL alone. The URL is
// pasted in without JSON escaping and must hold no quotes or backslashes.
std::string feedWithURL(const std::string& url) {
    return R"({"version": "0.2.0", "date": "d", "title": "t", "notes": [], "downloadURL": ")" + url + "\"}";
}

TEST(FeedSignatureTest, ParsesOnlyEd25519PublicKeys) {
    TestSigningKey signer;
    const std::string good = signer.publicKeyBase64();
    // Sixteen base64 characters carry 12 bytes: the DER header in front of the 32 key bytes. The
    // raw key case below cuts off the same 12 bytes.
    ASSERT_EQ(good.substr(0, 16), "MCowBQYDK2VwAyEA"); // what the release script prints

    auto key = FeedPublicKey::parse(good);
    ASSERT_TRUE(key);
    // Whitespace before, inside and after the base64 is ignored, so a key that was wrapped or
    // copied with a line end still parses to an equal key.
    EXPECT_EQ(FeedPublicKey::parse(" " + good.substr(0, 20) + "\n" + good.substr(20) + "\t"), key);
    EXPECT_NE(FeedPublicKey::parse(TestSigningKey().publicKeyBase64()), key);

    // An X25519 public key has the same DER layout and length as an Ed25519 one and differs in its
    // algorithm identifier, so a check of length alone would let it through.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> x25519(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"),
                                                               &EVP_PKEY_free);
    // With a null pointer passed in, i2d_PUBKEY allocates the buffer itself and returns its
    // length. The bytes are copied with that explicit length, as DER may contain zeros, and the
    // buffer then goes back through OPENSSL_free.
    unsigned char* der = nullptr;
    const int n = i2d_PUBKEY(x25519.get(), &der);
    ASSERT_GT(n, 0);
    const std::string otherKind(reinterpret_cast<const char*>(der), std::size_t(n));
    OPENSSL_free(der);
    const std::string goodDER = *Base64::decode(good);

    // Most rows are near misses of the good key. Its DER is 44 bytes, so the truncated row has 43,
    // the trailing row 45 and the raw row 32; a parser that reads a valid prefix and ignores the
    // rest would fail here.
    const std::pair<const char*, std::string> bad[] = {
        {"empty", ""},
        {"not base64", "not a key"},
        {"X25519 key", TestSigningKey::base64(otherKind)},
        {"truncated", TestSigningKey::base64(goodDER.substr(0, goodDER.size() - 1))},
        {"trailing bytes", TestSigningKey::base64(goodDER + '\0')},
        {"raw 32 bytes", TestSigningKey::base64(goodDER.substr(12))},
        {"PEM armour", "-----BEGIN PUBLIC KEY-----\n" + good + "\n-----END PUBLIC KEY-----"},
    };
    for (const auto& [name, text] : bad) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(FeedPublicKey::parse(text));
    }
}

TEST(SignedUpdateFeedTest, OpensOnlyAFeedSignedByTheKey) {
    TestSigningKey signer;
    TestSigningKey stranger;
    const FeedPublicKey key = signer.publicKey();
    // This is the raw 64-byte signature, not base64, so the cases below can cut or flip single
    // bytes before encoding it.
    const std::string signature = signer.sign(kFeed);

    auto good = SignedUpdateFeed::open(signer.signedEnvelope(kFeed), key);
    ASSERT_TRUE(std::holds_alternative<UpdateFeed>(good));
    const UpdateFeed expected{"0.2.0", "2027-01-10", "Quieter scrolls",
                              {"Softer scroll ticks.", "Fixes a crash."}, *URL::parse("https://tocka.app/download")};
    EXPECT_EQ(std::get<UpdateFeed>(good), expected);

    std::string tampered = kFeed;
    tampered[tampered.find("0.2.0") + 2] = '9'; // the same feed, now claiming 0.9.0
    std::string flipped = signature;
    // Flipping one bit keeps the length at 64 and the base64 valid, which leaves the verification
    // itself to refuse it.
    flipped[10] = char(flipped[10] ^ 0x01);
    const std::string garbage = "not even json";

    // A signature that decodes but does not verify, even an empty or 63-byte one, is
    // invalidSignature; one that is missing, not a string or not base64 is malformedEnvelope. The
    // two garbage rows pin the order of checks: signed by the stranger, the unreadable feed gives
    // invalidSignature, and signed by the right key it gives malformedFeed. Content is therefore
    // not judged before the signature holds.
    const struct {
        const char* name;
        std::string envelope;
        UpdateFeedError error;
    } cases[] = {
        {"one byte of the feed changed", TestSigningKey::envelope(TestSigningKey::base64(tampered), TestSigningKey::base64(signature)), UpdateFeedError::invalidSignature},
        {"signed by another key", stranger.signedEnvelope(kFeed), UpdateFeedError::invalidSignature},
        {"one bit of the signature changed", TestSigningKey::envelope(TestSigningKey::base64(kFeed), TestSigningKey::base64(flipped)), UpdateFeedError::invalidSignature},
        {"signature truncated", TestSigningKey::envelope(TestSigningKey::base64(kFeed), TestSigningKey::base64(signature.substr(0, 63))), UpdateFeedError::invalidSignature},
        {"signature empty", TestSigningKey::envelope(TestSigningKey::base64(kFeed), ""), UpdateFeedError::invalidSignature},
        {"signature of an unreadable feed is checked first", stranger.signedEnvelope(garbage), UpdateFeedError::invalidSignature},
        {"signature garbled", TestSigningKey::envelope(TestSigningKey::base64(kFeed), "!!" + TestSigningKey::base64(signature).substr(2)), UpdateFeedError::malformedEnvelope},
        {"feed not base64", TestSigningKey::envelope(kFeed, TestSigningKey::base64(signature)), UpdateFeedError::malformedEnvelope},
        {"bare feed without envelope", kFeed, UpdateFeedError::malformedEnvelope},
        {"signature missing", R"({"feed": ")" + TestSigningKey::base64(kFeed) + "\"}", UpdateFeedError::malformedEnvelope},
        {"signature not a string", R"({"feed": ")" + TestSigningKey::base64(kFeed) + R"(", "signature": 5})", UpdateFeedError::malformedEnvelope},
        {"not JSON", "<html>", UpdateFeedError::malformedEnvelope},
        {"empty answer", "", UpdateFeedError::malformedEnvelope},
        {"signed, but not a feed", signer.signedEnvelope(garbage), UpdateFeedError::malformedFeed},
        {"signed, download page over http", signer.signedEnvelope(feedWithURL("http://tocka.app/download")), UpdateFeedError::insecureDownloadURL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto opened = SignedUpdateFeed::open(c.envelope, key);
        // std::get throws when the variant holds the other type, so this has to be an ASSERT. It
        // ends the whole test at the first envelope that opens wrongly, and the trace names the
        // row.
        ASSERT_TRUE(std::holds_alternative<UpdateFeedError>(opened));
        EXPECT_EQ(std::get<UpdateFeedError>(opened), c.error);
        // The rows above produce four different errors, and each needs a text to show the user.
        EXPECT_FALSE(SignedUpdateFeed::message(c.error).empty());
    }
}

// Calls decodeFeed directly, without envelope or signature, so that a failure here can only come
// from the rules for the feed itself.
TEST(SignedUpdateFeedTest, DecodesFeedsStrictly) {
    // No error means the feed must decode. Version must be a non-empty string, while date and
    // title may be empty and notes may be an empty list. A download URL that is missing or not a
    // string is malformedFeed; one that is a string but not an absolute https URL with a host and
    // no user name is insecureDownloadURL, which includes the empty string.
    const struct {
        const char* name;
        std::string feed;
        std::optional<UpdateFeedError> error;
    } cases[] = {
        {"https download page", feedWithURL("https://tocka.app/releases/0.2.0"), std::nullopt},
        {"extra keys ignored", R"({"version": "1", "date": "", "title": "", "notes": [], "downloadURL": "https://a.b", "x": 1})", std::nullopt},
        {"http", feedWithURL("http://tocka.app/download"), UpdateFeedError::insecureDownloadURL},
        {"ftp", feedWithURL("ftp://tocka.app/download"), UpdateFeedError::insecureDownloadURL},
        {"javascript", feedWithURL("javascript:alert(1)"), UpdateFeedError::insecureDownloadURL},
        {"file", feedWithURL("file:///usr/bin/tocka"), UpdateFeedError::insecureDownloadURL},
        {"no host", feedWithURL("https:///download"), UpdateFeedError::insecureDownloadURL},
        {"credentials", feedWithURL("https://user@evil.example/"), UpdateFeedError::insecureDownloadURL},
        {"relative", feedWithURL("/download"), UpdateFeedError::insecureDownloadURL},
        {"empty", feedWithURL(""), UpdateFeedError::insecureDownloadURL},
        {"download page missing", R"({"version": "1", "date": "", "title": "", "notes": []})", UpdateFeedError::malformedFeed},
        {"download page not text", R"({"version": "1", "date": "", "title": "", "notes": [], "downloadURL": 1})", UpdateFeedError::malformedFeed},
        {"version empty", R"({"version": "", "date": "", "title": "", "notes": [], "downloadURL": "https://a.b"})", UpdateFeedError::malformedFeed},
        {"version a number", R"({"version": 2, "date": "", "title": "", "notes": [], "downloadURL": "https://a.b"})", UpdateFeedError::malformedFeed},
        {"notes not a list", R"({"version": "1", "date": "", "title": "", "notes": "x", "downloadURL": "https://a.b"})", UpdateFeedError::malformedFeed},
        {"a note not text", R"({"version": "1", "date": "", "title": "", "notes": [1], "downloadURL": "https://a.b"})", UpdateFeedError::malformedFeed},
        {"title missing", R"({"version": "1", "date": "", "notes": [], "downloadURL": "https://a.b"})", UpdateFeedError::malformedFeed},
        {"array", "[]", UpdateFeedError::malformedFeed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = SignedUpdateFeed::decodeFeed(c.feed);
        if (c.error) {
            ASSERT_TRUE(std::holds_alternative<UpdateFeedError>(decoded));
            EXPECT_EQ(std::get<UpdateFeedError>(decoded), *c.error);
        } else {
            ASSERT_TRUE(std::holds_alternative<UpdateFeed>(decoded));
            EXPECT_EQ(std::get<UpdateFeed>(decoded).downloadURL.scheme, "https");
        }
    }
}

// The release script and the app agree on keys and envelopes.
TEST(SignedUpdateFeedTest, OpensWhatTheReleaseScriptSigns) {
    // Without the openssl command the test is skipped instead of failed. GTEST_SKIP returns from
    // the test, so nothing below runs.
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl command";
    testing::TempDir dir;
    const std::string script = std::string(TOCKA_SOURCE_DIR) + "/scripts/sign-update-feed";
    const auto key = dir / "feed-key.pem";
    const auto feed = dir / "feed.json";
    const auto envelope = dir / "feed.signed.json";
    const auto publicKey = dir / "public.txt";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the script reads it.
    std::ofstream(feed) << kFeed << "\n";

    // The private key goes to the file named in the argument, and the public key comes out on
    // standard output, which the shell redirects into public.txt.
    ASSERT_EQ(std::system((script + " genkey '" + key.string() + "' >'" + publicKey.string() + "'").c_str()), 0);
    // Mode 0600 lets the owner alone read and write the private key.
    EXPECT_EQ(testing::modeOf(key), 0600u);
    ASSERT_EQ(std::system((script + " sign '" + key.string() + "' '" + feed.string() + "' '" + envelope.string() + "'").c_str()), 0);
    // A second genkey never replaces the key.
    EXPECT_NE(std::system((script + " genkey '" + key.string() + "' >/dev/null 2>&1").c_str()), 0);

    // Returns the file's whole contents, line ends included; the key parser ignores those. A file
    // that can't be read gives an empty string, which the parser refuses.
    auto readAll = [](const std::filesystem::path& p) {
        std::ostringstream s;
        s << std::ifstream(p).rdbuf();
        return s.str();
    };
    auto parsedKey = FeedPublicKey::parse(readAll(publicKey));
    ASSERT_TRUE(parsedKey);
    auto opened = SignedUpdateFeed::open(readAll(envelope), *parsedKey);
    ASSERT_TRUE(std::holds_alternative<UpdateFeed>(opened));
    EXPECT_EQ(std::get<UpdateFeed>(opened).version, "0.2.0");
    // The same envelope must fail with an unrelated key, which shows that the success above
    // depended on the key the script printed.
    EXPECT_TRUE(std::holds_alternative<UpdateFeedError>(SignedUpdateFeed::open(readAll(envelope), TestSigningKey().publicKey())));
}

} // namespace
} // namespace tocka
