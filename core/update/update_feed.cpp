/*
 * Opens the signed envelope and decodes the feed inside it. Data passes through two JSON parses:
 * the envelope yields two base64 texts, the signature is checked over the decoded feed bytes, and
 * only then are those same bytes parsed as the feed. Each stage stops at its first failure with an
 * error code, which can be turned into a sentence for the user separately.
 */
#include "core/update/update_feed.h"

#include "core/foundation/base64.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "core/shell/changelog.h"

namespace tocka {
namespace {

using nlohmann::json;

// A member that is null, a number or any other type counts the same as a missing one, so callers
// have a single case to handle.
std::optional<std::string> stringMember(const json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

} // namespace

std::variant<UpdateFeed, UpdateFeedError> SignedUpdateFeed::open(std::string_view envelope, const FeedPublicKey& key) {
    // With the last argument false, bad JSON gives a discarded value instead of an exception,
    // which the next line tests.
    json doc = json::parse(envelope, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return UpdateFeedError::malformedEnvelope;
    std::optional<std::string> feedText = stringMember(doc, "feed");
    std::optional<std::string> signatureText = stringMember(doc, "signature");
    if (!feedText || !signatureText) return UpdateFeedError::malformedEnvelope;
    std::optional<std::string> feed = Base64::decode(*feedText);
    std::optional<std::string> signature = Base64::decode(*signatureText);
    if (!feed || !signature) return UpdateFeedError::malformedEnvelope;
    // Keep this ahead of decodeFeed, which does no signature check itself. Both get the same
    // decoded bytes, so what is parsed is exactly what was signed.
    if (!FeedSignature::verify(key, *feed, *signature)) return UpdateFeedError::invalidSignature;
    return decodeFeed(*feed);
}

std::variant<UpdateFeed, UpdateFeedError> SignedUpdateFeed::decodeFeed(std::string_view feedBytes) {
    json doc = json::parse(feedBytes, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return UpdateFeedError::malformedFeed;
    // The release part reads as a changelog entry does.
    std::optional<ChangelogEntry> release = ChangelogEntry::fromJson(doc);
    std::optional<std::string> downloadText = stringMember(doc, "downloadURL");
    if (!release || release->version.empty() || !downloadText) return UpdateFeedError::malformedFeed;
    // A download address that cannot be parsed is reported as insecureDownloadURL, whereas a
    // missing or non-string one has already returned malformedFeed.
    std::optional<URL> downloadURL = URL::parse(*downloadText);
    if (!downloadURL || downloadURL->scheme != "https" || downloadURL->host.empty())
        return UpdateFeedError::insecureDownloadURL;
    return UpdateFeed{std::move(release->version), std::move(release->date), std::move(release->title),
                      std::move(release->notes), std::move(*downloadURL)};
}

std::string SignedUpdateFeed::message(UpdateFeedError error) {
    switch (error) {
    case UpdateFeedError::malformedEnvelope:
        return "The update server's answer is not a signed update feed.";
    case UpdateFeedError::invalidSignature:
        return "The update feed's signature is not valid, so it was ignored.";
    case UpdateFeedError::malformedFeed:
        return "The update feed could not be read.";
    case UpdateFeedError::insecureDownloadURL:
        return "The update feed's download page is not a secure (https) address, so it was ignored.";
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets compilers
    // warn when a new enumerator has no sentence.
    return "The update feed could not be read.";
}

} // namespace tocka
