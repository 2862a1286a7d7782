#pragma once
// The one app-wide settings record. A plain value: read it, change a field, write the whole
// record back. Stored as one JSON object under the user-defaults key "prefs.v1"; the JSON key of
// each field is its name. The record itself clamps and checks nothing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/click/haptic_planner.h"
#include "core/click/quiet_rules.h"
#include "core/click/rhythm_shortcuts.h"
#include "core/click/ripple_look.h"
#include "core/foundation/enum_strings.h"
#include "core/pet/companion.h"
#include "core/prefs/hot_key_spec.h"

namespace tocka {

class DefaultsStore;
struct PrefsLoadResult;

// Video codec of recordings.
enum class VideoCodecChoice { h264, hevc };

template <>
inline constexpr EnumStrings<VideoCodecChoice, 2> kEnumStrings<VideoCodecChoice>{{{
    {VideoCodecChoice::h264, "h264"},
    {VideoCodecChoice::hevc, "hevc"},
}}};
TOCKA_JSON_ENUM(VideoCodecChoice)

// Automatic zoom of previews and exports.
enum class ZoomMode { off, clicks, follow };

template <>
inline constexpr EnumStrings<ZoomMode, 3> kEnumStrings<ZoomMode>{{{
    {ZoomMode::off, "off"},
    {ZoomMode::clicks, "clicks"},
    {ZoomMode::follow, "follow"},
}}};
TOCKA_JSON_ENUM(ZoomMode)

// Size class of the desktop pet (72, 96 and 128 points).
enum class PetSize { small, medium, large };

template <>
inline constexpr EnumStrings<PetSize, 3> kEnumStrings<PetSize>{{{
    {PetSize::small, "small"},
    {PetSize::medium, "medium"},
    {PetSize::large, "large"},
}}};
TOCKA_JSON_ENUM(PetSize)

struct Prefs {
    // Where the record lives in the user defaults: a data value holding the JSON bytes.
    static constexpr std::string_view kDefaultsKey = "prefs.v1";
    // Where a stored record that could not be loaded is kept, so the defaults that replace it
    // never destroy it for good.
    static constexpr std::string_view kUnreadableKey = "prefs.v1.unreadable";

    bool enabled = true;            // master switch of the click feedback
    std::optional<HotKeySpec> hotKey; // flips `enabled`
    bool shareAnonymousCounters = true;
    std::string soundID = "snap/flint"; // catalog sound id or "custom/" + file name
    double pressVolume = 0.8;       // linear gains, 1 = full level
    double releaseVolume = 0.5;
    double scrollVolume = 0.5;
    bool stereoPan = true;
    double variation = 0.6;         // random pitch and level variation
    bool rightClickSound = true;    // right and other buttons sound too
    bool doubleClickFlourish = true;
    bool longPressFlourish = true;
    std::string dragSound = "off";  // "off" or the id of a sound with a loop variant
    std::string scrollStyle = "match"; // "match", "silent" or a scroll style id
    double scrollPointsPerTick = 36;
    bool scrollMomentum = true;
    bool hapticsEnabled = false;
    bool hapticsClicks = false;
    bool hapticsScroll = true;
    std::int64_t hapticsScrollEvery = 1;
    bool hapticsFlourishes = true;
    bool hapticsShortcuts = true;
    bool hapticsRecording = true;
    bool hapticsFollowQuiet = false;
    bool rippleEnabled = true;
    RippleSettings ripple = settings(RipplePreset::standard);
    bool autoRecordingPreset = true; // recording look while a recording runs
    std::vector<QuietRule> quietRules; // tried in order
    bool quietOnCalls = true;
    std::vector<RhythmShortcut> shortcuts;
    std::string recordingFolder;    // as the user gave it, "~" allowed; empty = default folder
    bool recordMicrophone = false;
    bool recordSystemAudio = true;
    bool countdown = true;
    VideoCodecChoice codec = VideoCodecChoice::h264;
    std::int64_t recordingFPS = 60;
    std::int64_t gifMaxWidth = 800;
    std::int64_t gifFPS = 15;
    bool cameraBubble = false;
    ZoomMode zoomMode = ZoomMode::clicks;
    double zoomScale = 1.8;
    bool petEnabled = false;
    Companion petCompanion = Companion::zib;
    bool petChatty = false;
    PetSize petSize = PetSize::medium;
    bool petEyesFollowCursor = true;
    bool petReacts = true;
    std::int64_t petDozeMinutes = 2; // below 1 = never
    bool petAlwaysOnTop = true;
    bool onboardingDone = false;
    std::optional<std::string> lastSeenVersion; // version whose What's New was seen
    bool firstOpenSent = false;
    bool permissionGrantedSent = false;

    bool operator==(const Prefs&) const = default;

    // The eight haptics fields as the planner's settings, copied unchanged.
    HapticSettings hapticSettings() const;

    // The folder for recordings: `recordingFolder` with a leading "~" or "~/" expanded to the
    // home folder (other text used as it stands), or, when it is empty, the videos folder +
    // "/tocka". Not created here.
    std::filesystem::path recordingFolderURL() const;

    // One member per field; fields without a value ("hotKey", "lastSeenVersion") are left out.
    nlohmann::json toJson() const;
    // Strict: every non-optional member present with the right JSON type (whole numbers may be
    // written as 15 or 15.0), known enum values, nested records that decode; "hotKey" and
    // "lastSeenVersion" may be missing or null.
    // Other members are ignored. On failure `error` (when given) names what failed.
    static std::optional<Prefs> fromJson(const nlohmann::json& json, std::string* error = nullptr);

    // The bytes stored under "prefs.v1": the compact JSON encoding. None when the record cannot
    // be encoded (a float that is not finite, a text that is not UTF-8).
    std::optional<std::string> encode() const;

    // The stored bytes laid over the encoded defaults one level deep (nested objects and arrays
    // are taken whole), then decoded strictly; so fields added since the record was stored take
    // their defaults. No stored value, bytes that are not a JSON object, or a merged object that
    // does not decode all give the default record.
    static PrefsLoadResult load(std::optional<std::string_view> stored);

    // Loads "prefs.v1" (a data value) from the user defaults. A stored record that cannot be
    // loaded is kept under "prefs.v1.unreadable" and reported with one log line; the defaults
    // are returned and replace it at the next save.
    static Prefs load(DefaultsStore& defaults);
};

struct PrefsLoadResult {
    Prefs prefs;
    // Empty when the stored value loaded or there was none; otherwise what failed, and `prefs`
    // is the default record.
    std::string failure;
};

} // namespace tocka
