/*
 * Covers the steps of an update check that need no network of their own. The build's settings are
 * resolved into a feed address and key, a request is made from the address, and the transport's
 * answer is evaluated with the same key. Settings and answers that cannot be used end as a
 * sentence in the string side of the variant, so callers test which alternative they hold. No
 * state is kent between the steps; the caller carries the config from one to the next.
 */
#include "core/update/update_check.h"

#include "core/shell/changelog.h"

namespace tocka {

std::variant<UpdateConfig, std::string> UpdateConfig::resolve(const AppConfig::InfoDictionary& info) {
    const std::string feedText = AppConfig::infoString(info, "TockaUpdateFeedURL");
    // Each setting has one message for being empty and another for being unusable, and the address
    // is judged first, so a build with neither setting reports the feed.
    if (feedText.empty()) return std::string("No update feed is configured for this build.");
    std::optional<URL> feedURL = URL::parse(feedText);
    if (!feedURL || feedURL->scheme != "https" || feedURL->host.empty())
        return std::string("The update feed address of this build is not a secure (https) address.");

    const std::string keyText = AppConfig::infoString(info, "TockaUpdateFeedPublicKey");
    if (keyText.empty()) return std::string("No key to verify updates is configured for this build.");
    std::optional<FeedPublicKey> key = FeedPublicKey::parse(keyText);
    if (!key) return std::string("The key that verifies updates in this build is not an Ed25519 public key.");
    return UpdateConfig{std::move(*feedURL), *key};
}

HTTPRequest UpdateCheck::request(const UpdateConfig& config) {
    HTTPRequest request;
    request.method = "GET";
    request.url = config.feedURL.toString();
    request.headers = {{"Accept", "application/json"}};
    request.timeout = kTimeout;
    return request;
}

std::variant<UpdateCheckOutcome, std::string> UpdateCheck::evaluate(const TransportResult& answer,
                                                                     const FeedPublicKey& key,
                                                                     std::string_view currentVersion) {
    if (const auto* e = std::get_if<APIError>(&answer)) return e->message;
    if (std::holds_alternative<TransportError>(answer))
        return std::string("Could not reach the update server. Check your connection and try again.");
    // std::get throws on any alternative that the two tests above have not already returned for,
    // so a new one needs its own branch before this line.
    const auto& response = std::get<HTTPResponse>(answer);
    // Redirects that reach this point count as errors too: a 304 gives "(304)" in the message.
    if (response.status < 200 || response.status > 299)
        return "The update server returned an error (" + std::to_string(response.status) + ").";

    auto opened = SignedUpdateFeed::open(response.body, key);
    if (const auto* error = std::get_if<UpdateFeedError>(&opened)) return SignedUpdateFeed::message(*error);
    UpdateFeed& feed = std::get<UpdateFeed>(opened);
    // Must come before the feed is moved into the outcome, as it reads feed.version. A result of
    // zero or less gives isNewer false, but the verified feed is still returned.
    const bool newer = Version::compare(feed.version, currentVersion) > 0;
    return UpdateCheckOutcome{std::move(feed), newer};
}

} // namespace tocka
