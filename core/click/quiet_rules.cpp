#include "core/click/quiet_rules.h"

namespace tocka {

// ---------------------------------------------------------------------------------------------
// QuietRule

nlohmann::json QuietRule::toJson() const {
    return nlohmann::json{
        {"bundleID", bundleID},
        {"name", name},
        {"muteSound", muteSound},
        {"hideRipple", hideRipple},
    };
}

std::optional<QuietRule> QuietRule::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto bundleID = json.find("bundleID");
    const auto name = json.find("name");
    const auto muteSound = json.find("muteSound");
    const auto hideRipple = json.find("hideRipple");
    if (bundleID == json.end() || !bundleID->is_string()) return std::nullopt;
    if (name == json.end() || !name->is_string()) return std::nullopt;
    if (muteSound == json.end() || !muteSound->is_boolean()) return std::nullopt;
    if (hideRipple == json.end() || !hideRipple->is_boolean()) return std::nullopt;
    return QuietRule{bundleID->get<std::string>(), name->get<std::string>(), muteSound->get<bool>(),
                     hideRipple->get<bool>()};
}

void to_json(nlohmann::json& json, const QuietRule& rule) { json = rule.toJson(); }

void from_json(const nlohmann::json& json, QuietRule& rule) {
    auto decoded = QuietRule::fromJson(json);
    if (!decoded) throw nlohmann::json::other_error::create(501, "not a valid quiet rule", &json);
    rule = std::move(*decoded);
}

// ---------------------------------------------------------------------------------------------
// OutputDecision

OutputDecision OutputDecision::decide(bool enabled, std::optional<std::string_view> frontmostBundleID,
                                      std::span<const QuietRule> rules, bool quietOnCalls, bool inCall) {
    if (!enabled) return {false, false};
    const bool callQuiet = quietOnCalls && inCall;

    if (frontmostBundleID) {
        for (const QuietRule& rule : rules) {
            if (rule.bundleID != *frontmostBundleID) continue;
            // The first rule for the app decides, whatever its flags.
            if (rule.muteSound) return {false, !rule.hideRipple};
            if (rule.hideRipple) return {!callQuiet, false};
            break;
        }
    }
    return {!callQuiet, true};
}

bool OutputDecision::callInProgress(bool microphoneInUse, bool ownMicrophoneActive, bool callAppRunning) {
    // Our own recording or dictation keeps the microphone busy; that alone is no call.
    return microphoneInUse && (!ownMicrophoneActive || callAppRunning);
}

// ---------------------------------------------------------------------------------------------
// KnownApps
//
// App identities are the ones the app identity resolver reports: on macOS the bundle identifier,
// on Linux the desktop-file id (the entry's file name without ".desktop"), else the WM_CLASS
// class, else the process name. Each set keeps the macOS identifiers and adds the Linux
// identities of the same apps, marked by where they come from.

namespace KnownApps {

const IdSet& recorders() {
    static const IdSet ids{
        // macOS bundle identifiers
        "com.obsproject.obs-studio",
        "com.loom.desktop",
        "com.apple.screencaptureui",
        "com.telestream.screenflow10",
        "com.telestream.screenflow9",
        "com.techsmith.camtasia2023",
        "com.techsmith.camtasia",
        "pl.maketheweb.cleanshotx",
        "com.screen.studio",
        "com.timpler.screenstudio",
        "cc.ffitch.shottr",
        "com.kap.Kap",
        "com.descript.beachcube",
        "com.tella.desktop",
        // OBS Studio: desktop-file id (Debian package and Flatpak); "obs" is its WM_CLASS class
        // and process name
        "com.obsproject.Studio",
        "obs",
        // SimpleScreenRecorder: desktop-file id and process name
        "simplescreenrecorder",
        // Kazam: desktop-file id and process name
        "kazam",
        // Peek: desktop-file id; "peek" is its process name
        "com.uploadedlobster.peek",
        "peek",
        // Kooha: desktop-file id; "kooha" is its process name
        "io.github.seadve.Kooha",
        "kooha",
        // vokoscreenNG: desktop-file id of the Flatpak; "vokoscreenNG" is the Debian package's
        // desktop-file id and the process name
        "com.github.vkohaupt.vokoscreenNG",
        "vokoscreenNG",
        // GNOME Shell's built-in screencast runs inside the shell itself and has no app identity.
    };
    return ids;
}

const IdSet& callApps() {
    static const IdSet ids{
        // macOS bundle identifiers
        "us.zoom.xos",
        "com.microsoft.teams2",
        "com.microsoft.teams",
        "com.apple.FaceTime",
        "com.cisco.webexmeetingsapp",
        "Cisco-Systems.Spark",
        "com.tinyspeck.slackmacgap",
        "com.hnc.Discord",
        "com.skype.skype",
        "net.whatsapp.WhatsApp",
        "com.google.Chrome.app.kjgfgldnnfoeklkmfkjfagphfepbbdan",
        // Zoom: desktop-file id of the Flatpak; "Zoom" is the .deb's desktop-file id; "zoom" is
        // the WM_CLASS class and process name
        "us.zoom.Zoom",
        "Zoom",
        "zoom",
        // Microsoft Teams (teams-for-linux): desktop-file id of the Flatpak; "teams-for-linux" is
        // the .deb's desktop-file id and the process name
        "com.github.IsmaelMartinez.teams_for_linux",
        "teams-for-linux",
        // Slack: desktop-file id of the Flatpak; "slack" is the .deb's desktop-file id and the
        // process name, "Slack" the WM_CLASS class
        "com.slack.Slack",
        "slack",
        "Slack",
        // Discord: desktop-file id of the Flatpak; "discord" is the .deb's desktop-file id and the
        // WM_CLASS class, "Discord" the process name
        "com.discordapp.Discord",
        "discord",
        "Discord",
        // Skype: desktop-file id of the Flatpak; "skypeforlinux" is the .deb's desktop-file id
        // and the process name
        "com.skype.Client",
        "skypeforlinux",
        // Signal: desktop-file id of the Flatpak; "signal-desktop" is the .deb's desktop-file id
        // and the process name
        "org.signal.Signal",
        "signal-desktop",
        // Telegram Desktop: desktop-file id (Debian package and Flatpak); "telegram-desktop" is
        // the process name
        "org.telegram.desktop",
        "telegram-desktop",
        // Jitsi Meet: desktop-file id of the Flatpak; "jitsi-meet" is the .deb's desktop-file id
        // and the process name
        "org.jitsi.jitsi-meet",
        "jitsi-meet",
        // Element: desktop-file id of the Flatpak; "element-desktop" is the .deb's desktop-file
        // id and the process name
        "im.riot.Riot",
        "element-desktop",
    };
    return ids;
}

bool isRecorder(std::string_view appID) { return recorders().contains(appID); }
bool isCallApp(std::string_view appID) { return callApps().contains(appID); }

} // namespace KnownApps

} // namespace tocka
