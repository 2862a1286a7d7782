#pragma once
// Where the program keeps quiet: per-app quiet rules, calls, and the verdict that says whether a
// click may sound and whether it may show a ripple. Also the built-in lists of screen-recording
// and call apps that the context monitor watches for.

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tocka {

// One app's quiet rule, kept in the preferences' `quietRules` list.
struct QuietRule {
    std::string bundleID;   // app identity, compared exactly (case-sensitive)
    std::string name;       // display name for the settings list
    bool muteSound = false; // no click sounds while the app is frontmost
    bool hideRipple = false; // no ripples while the app is frontmost

    bool operator==(const QuietRule&) const = default;

    // {"bundleID", "name", "muteSound", "hideRipple"}; reading requires all four keys with
    // their exact types.
    nlohmann::json toJson() const;
    static std::optional<QuietRule> fromJson(const nlohmann::json& json);
};

// nlohmann adapters; from_json throws nlohmann::json::exception when the object is not a valid rule.
void to_json(nlohmann::json& json, const QuietRule& rule);
void from_json(const nlohmann::json& json, QuietRule& rule);

// May a click sound play, may a ripple show.
struct OutputDecision {
    bool sound = true;
    bool ripple = true;

    bool operator==(const OutputDecision&) const = default;

    // The verdict for the current switch, front app, rules and call state. Pure; allocates nothing.
    // The first rule whose bundleID equals the front app's decides; calls only silence sound.
    static OutputDecision decide(bool enabled, std::optional<std::string_view> frontmostBundleID,
                                 std::span<const QuietRule> rules, bool quietOnCalls, bool inCall);

    // Whether a call is in progress, from the context monitor's state: the default microphone is
    // in use and, while the program itself uses the microphone (its own recording or dictation),
    // a known call app also runs.
    static bool callInProgress(bool microphoneInUse, bool ownMicrophoneActive, bool callAppRunning);
};

// Built-in app identities of screen recorders and call apps, matched exactly against the
// identities of running apps. Each set is built once, on first use.
namespace KnownApps {
using IdSet = std::set<std::string, std::less<>>;
const IdSet& recorders();
const IdSet& callApps();
bool isRecorder(std::string_view appID);
bool isCallApp(std::string_view appID);
} // namespace KnownApps

} // namespace tocka
