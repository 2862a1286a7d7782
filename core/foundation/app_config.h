#pragma once
// The few values that come from the build (the web API base URL, the site URL, the version and
// build strings, the update feed), the bundle identifier and the program's data folder.
// There is no configuration file; everything else lives in the user defaults.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/net/url.h"

namespace tocka {

struct AppConfig {
    // Build settings by key ("TockaAPIBaseURL", "TockaSiteURL", "CFBundleShortVersionString",
    // "CFBundleVersion", "TockaUpdateFeedURL", "TockaUpdateFeedPublicKey"). A key that is
    // present without a string value maps to none.
    using InfoDictionary = std::map<std::string, std::optional<std::string>>;

    struct Values {
        URL apiBaseURL;
        URL siteURL;
        std::string version;
        std::string build;
        std::string bundleID;
        std::optional<URL> updateFeedURL; // none = no feed configured
        std::string updateFeedPublicKey;
        bool operator==(const Values&) const = default;
    };

    // The built-in development endpoint: a web API server on this machine.
    static URL developmentEndpoint();
    static constexpr const char* kBundleID = "com.tocka.app";

    // The value of `key` with leading and trailing spaces and tabs removed; empty when the key
    // is missing or holds no string.
    static std::string infoString(const InfoDictionary& info, const std::string& key);
    // Pure resolution of every value from an information dictionary.
    static Values resolve(const InfoDictionary& info);
    // The dictionary this build was configured with.
    static InfoDictionary builtInInfo();

    // Resolved once from builtInInfo() on first use, on any thread.
    static const Values& values();
    static const URL& apiBaseURL() { return values().apiBaseURL; }
    static const URL& siteURL() { return values().siteURL; }
    static const std::string& version() { return values().version; }
    static const std::string& build() { return values().build; }
    static const std::string& bundleID() { return values().bundleID; }

    // $XDG_DATA_HOME/Tocka, created (mode 0700) on every call; a failure to create it is ignored.
    static std::filesystem::path appSupportFolder();

    // Whether anything may be sent to this base URL: https, or http only to this machine
    // (127.0.0.0/8, ::1, localhost).
    static bool isSendableBaseURL(const URL& url);
};

} // namespace tocka
