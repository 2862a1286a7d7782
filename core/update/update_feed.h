#pragma once
// The update feed: one small JSON object naming the newest release and the https page where it
// can be downloaded, served inside a signed envelope
//
//   {"feed": "<base64 of the feed's bytes>", "signature": "<base64 Ed25519 signature>"}
//
// The signature covers exactly the decoded feed bytes. Nothing of the feed is read before the
// signature is verified. The feed itself:
//
//   {"version": "0.2.0", "date": "2027-01-10", "title": "...", "notes": ["..."],
//    "downloadURL": "https://..."}

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/net/url.h"
#include "core/update/feed_signature.h"

namespace tocka {

struct UpdateFeed {
    std::string version;            // dotted, compared with Version::compare
    std::string date;               // display form, never parsed
    std::string title;              // one-line headline
    std::vector<std::string> notes; // one line each, in display order
    URL downloadURL;                // always https

    bool operator==(const UpdateFeed&) const = default;
};

enum class UpdateFeedError {
    malformedEnvelope,   // not the envelope, or its members are not base64
    invalidSignature,    // the signature does not verify under the built-in key
    malformedFeed,       // signed, but not a feed
    insecureDownloadURL, // signed, but the download page is not a plain https address
};

struct SignedUpdateFeed {
    // Verifies the envelope's signature over the feed bytes with `key`, then decodes the feed.
    static std::variant<UpdateFeed, UpdateFeedError> open(std::string_view envelope, const FeedPublicKey& key);

    // Strict decoding of verified feed bytes: "version" (not empty), "date", "title" strings,
    // "notes" an array of strings, "downloadURL" an https address; other keys are ignored.
    static std::variant<UpdateFeed, UpdateFeedError> decodeFeed(std::string_view feedBytes);

    // A sentence for the user.
    static std::string message(UpdateFeedError error);
};

} // namespace tocka
