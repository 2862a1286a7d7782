#pragma once
// One check for updates, apart from any threads or timers: where the feed is and which key
// signs it (build settings), the request that fetches it, and what its answer means for the
// running version.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/foundation/app_config.h"
#include "core/foundation/clock.h"
#include "core/net/api_client.h"
#include "core/net/url.h"
#include "core/update/feed_signature.h"
#include "core/update/update_feed.h"

namespace tocka {

struct UpdateConfig {
    URL feedURL; // always https
    FeedPublicKey publicKey;

    bool operator==(const UpdateConfig&) const = default;

    // The feed and its key from the build settings "TockaUpdateFeedURL" and
    // "TockaUpdateFeedPublicKey"; when either is missing or unusable, the reason in one sentence.
    static std::variant<UpdateConfig, std::string> resolve(const AppConfig::InfoDictionary& info);
};

// A verified answer: the feed, and whether it names a release newer than the running one.
struct UpdateCheckOutcome {
    UpdateFeed latest;
    bool isNewer = false;
    bool operator==(const UpdateCheckOutcome&) const = default;
};

struct UpdateCheck {
    // The whole request may take this long.
    static constexpr TimeInterval kTimeout = 30;

    // A GET of the feed, asking for JSON.
    static HTTPRequest request(const UpdateConfig& config);
    // What the transport's answer means: a verified feed compared with `currentVersion`, or a
    // sentence for the user. Only a 2xx answer is opened.
    static std::variant<UpdateCheckOutcome, std::string> evaluate(const TransportResult& answer,
                                                                  const FeedPublicKey& key,
                                                                  std::string_view currentVersion);
};

} // namespace tocka
