/*
 * Turns a dictionary of build settings into typed values, and decides which base URLs may be sent
 * to. The resolver depends only on its argument, while the accessors share one result built from
 * the compiled-in settings. A missing or unparsable URL falls back to another value or stays
 * empty, so resolving reports no error.
 */
#include "core/foundation/app_config.h"

#include <arpa/inet.h>
#include <cstring>

#include "core/foundation/xdg_dirs.h"

namespace tocka {

URL AppConfig::developmentEndpoint() { return *URL::parse("http://127.0.0.1:8787/"); }

std::string AppConfig::infoString(const InfoDictionary& info, const std::string& key) {
    auto it = info.find(key);
    if (it == info.end() || !it->second) return {};
    const std::string& s = *it->second;
    std::size_t first = s.find_first_not_of(" \t");
    // A value of only blanks counts as empty, the same as a missing key.
    if (first == std::string::npos) return {};
    std::size_t last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

AppConfig::Values AppConfig::resolve(const InfoDictionary& info) {
    Values v;
    auto api = URL::parse(infoString(info, "TockaAPIBaseURL"));
    v.apiBaseURL = api ? *api : developmentEndpoint();
    auto site = URL::parse(infoString(info, "TockaSiteURL"));
    // Falls back to the API URL as already resolved, so that one must be set first; with neither
    // usable, both become the development endpoint.
    v.siteURL = site ? *site : v.apiBaseURL;
    v.version = infoString(info, "CFBundleShortVersionString");
    v.build = infoString(info, "CFBundleVersion");
    v.bundleID = kBundleID;
    v.updateFeedURL = URL::parse(infoString(info, "TockaUpdateFeedURL"));
    v.updateFeedPublicKey = infoString(info, "TockaUpdateFeedPublicKey");
    return v;
}

AppConfig::InfoDictionary AppConfig::builtInInfo() {
    return {
        {"TockaAPIBaseURL", TOCKA_INFO_API_BASE_URL},
        {"TockaSiteURL", TOCKA_INFO_SITE_URL},
        {"CFBundleShortVersionString", TOCKA_INFO_VERSION},
        {"CFBundleVersion", TOCKA_INFO_BUILD},
        {"TockaUpdateFeedURL", TOCKA_INFO_UPDATE_FEED_URL},
        {"TockaUpdateFeedPublicKey", TOCKA_INFO_UPDATE_FEED_KEY},
    };
}

const AppConfig::Values& AppConfig::values() {
    // Initialization of a local static runs once even when several threads arrive together.
    static const Values resolved = resolve(builtInInfo());
    return resolved;
}

std::filesystem::path AppConfig::appSupportFolder() {
    std::filesystem::path folder = XdgDirs::dataHome() / "Tocka";
    XdgDirs::createDirectory(folder, 0700);
    return folder;
}

bool AppConfig::isSendableBaseURL(const URL& url) {
    if (url.host.empty()) return false;
    if (url.scheme == "https") return true;
    if (url.scheme != "http") return false;
    if (url.host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, url.host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, url.host.c_str(), &v6) == 1) return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
    return false;
}

} // namespace tocka
