/*
 * Turns the settings record into a JSON object and back, and derives a few values from its fields.
 * A single field list drives both directions: encoding picks an encodeValue overload by the
 * field's type, while decoding goes through decodeMember to a matching decodeValue. The first bad
 * member throws, which ends the walk, and fromJson turns the exception into an empty result with a
 * message. Loading hands the stored bytes and the encoded default record to the merge helper,
 * which decodes through fromJson; bytes that fail are put aside under a second key.
 */
#include "core/prefs/prefs.h"

#include <cmath>
#include <type_traits>
#include <utility>

#include "core/foundation/defaults_store.h"
#include "core/foundation/json_numbers.h"
#include "core/foundation/record_merge.h"
#include "core/foundation/xdg_dirs.h"

namespace tocka {
namespace {

// Calls fn(key, field) for every field, in declaration order. One list serves encoding and
// decoding, so the two can never disagree on a key.
template <typename Record, typename Fn>
void forEachField(Record& p, Fn&& fn) {
    // The strings are the stored format. Renaming one turns the member already stored into an
    // unknown one that is ignored, so the field falls back to its default on load. A field left
    // out of this list is neither saved nor loaded.
    fn("enabled", p.enabled);
    fn("hotKey", p.hotKey);
    fn("shareAnonymousCounters", p.shareAnonymousCounters);
    fn("soundID", p.soundID);
    fn("pressVolume", p.pressVolume);
    fn("releaseVolume", p.releaseVolume);
    fn("scrollVolume", p.scrollVolume);
    fn("stereoPan", p.stereoPan);
    fn("variation", p.variation);
    fn("rightClickSound", p.rightClickSound);
    fn("doubleClickFlourish", p.doubleClickFlourish);
    fn("longPressFlourish", p.longPressFlourish);
    fn("dragSound", p.dragSound);
    fn("scrollStyle", p.scrollStyle);
    fn("scrollPointsPerTick", p.scrollPointsPerTick);
    fn("scrollMomentum", p.scrollMomentum);
    fn("hapticsEnabled", p.hapticsEnabled);
    fn("hapticsClicks", p.hapticsClicks);
    fn("hapticsScroll", p.hapticsScroll);
    fn("hapticsScrollEvery", p.hapticsScrollEvery);
    fn("hapticsFlourishes", p.hapticsFlourishes);
    fn("hapticsShortcuts", p.hapticsShortcuts);
    fn("hapticsRecording", p.hapticsRecording);
    fn("hapticsFollowQuiet", p.hapticsFollowQuiet);
    fn("rippleEnabled", p.rippleEnabled);
    fn("ripple", p.ripple);
    fn("autoRecordingPreset", p.autoRecordingPreset);
    fn("quietRules", p.quietRules);
    fn("quietOnCalls", p.quietOnCalls);
    fn("shortcuts", p.shortcuts);
    fn("recordingFolder", p.recordingFolder);
    fn("recordMicrophone", p.recordMicrophone);
    fn("recordSystemAudio", p.recordSystemAudio);
    fn("countdown", p.countdown);
    fn("codec", p.codec);
    fn("recordingFPS", p.recordingFPS);
    fn("gifMaxWidth", p.gifMaxWidth);
    fn("gifFPS", p.gifFPS);
    fn("cameraBubble", p.cameraBubble);
    fn("zoomMode", p.zoomMode);
    fn("zoomScale", p.zoomScale);
    fn("petEnabled", p.petEnabled);
    fn("petCompanion", p.petCompanion);
    fn("petChatty", p.petChatty);
    fn("petSize", p.petSize);
    fn("petEyesFollowCursor", p.petEyesFollowCursor);
    fn("petReacts", p.petReacts);
    fn("petDozeMinutes", p.petDozeMinutes);
    fn("petAlwaysOnTop", p.petAlwaysOnTop);
    fn("onboardingDone", p.onboardingDone);
    fn("lastSeenVersion", p.lastSeenVersion);
    fn("firstOpenSent", p.firstOpenSent);
    fn("permissionGrantedSent", p.permissionGrantedSent);
}

// ---- encoding ----

nlohmann::json encodeValue(bool v) { return v; }
nlohmann::json encodeValue(double v) { return v; }
nlohmann::json encodeValue(std::int64_t v) { return v; }
nlohmann::json encodeValue(const std::string& v) { return v; }
nlohmann::json encodeValue(const HotKeySpec& v) { return v.toJson(); }
nlohmann::json encodeValue(const RippleSettings& v) { return v.toJson(); }
template <typename E>
    requires std::is_enum_v<E>
nlohmann::json encodeValue(E v) {
    return std::string(toRaw(v));
}
template <typename T>
nlohmann::json encodeValue(const std::vector<T>& list) {
    // Starting from an explicit array keeps an empty list as []; a default-constructed json would
    // be written as null, which the list decoder rejects.
    nlohmann::json array = nlohmann::json::array();
    for (const T& item : list) array.push_back(item.toJson());
    return array;
}

// ---- strict decoding ----

// What failed, ready for a log line; thrown inside this file only.
struct DecodeFailure {
    std::string message;
};

// Never returns, so the decoders below can use their value right after the check. The throw leaves
// the whole field walk, so the message names the first bad member in list order, for example:
// member "countdown" is not a boolean.
[[noreturn]] void failMember(std::string_view key, std::string_view problem) {
    throw DecodeFailure{"member \"" + std::string(key) + "\" " + std::string(problem)};
}

void decodeValue(std::string_view key, const nlohmann::json& j, bool& out) {
    if (!j.is_boolean()) failMember(key, "is not a boolean");
    out = j.get<bool>();
}
void decodeValue(std::string_view key, const nlohmann::json& j, double& out) {
    // Integers count as numbers too, so a stored 36 decodes to 36.0.
    if (!j.is_number()) failMember(key, "is not a number");
    out = j.get<double>();
}
void decodeValue(std::string_view key, const nlohmann::json& j, std::int64_t& out) {
    const std::optional<std::int64_t> value = JsonNumbers::wholeNumber(j);
    if (!value) failMember(key, "is not a whole number within 64 bits");
    out = *value;
}
void decodeValue(std::string_view key, const nlohmann::json& j, std::string& out) {
    if (!j.is_string()) failMember(key, "is not a string");
    out = j.get<std::string>();
}
template <typename E>
    requires std::is_enum_v<E>
void decodeValue(std::string_view key, const nlohmann::json& j, E& out) {
    if (!j.is_string()) failMember(key, "is not a string");
    // The reference avoids a copy of the text and is valid only because the string check came
    // first.
    auto value = fromRaw<E>(j.get_ref<const std::string&>());
    if (!value) failMember(key, "names no known value");
    out = *value;
}
// The constraint picks nested records whose fromJson takes an error pointer, such as the hot key
// and the ripple settings. Their own message is appended to the member's name, so the log tells
// both where and what.
template <typename T>
    requires requires(const nlohmann::json& j, std::string* e) { T::fromJson(j, e); }
void decodeValue(std::string_view key, const nlohmann::json& j, T& out) {
    std::string error;
    auto value = T::fromJson(j, &error);
    if (!value) failMember(key, error);
    out = std::move(*value);
}
template <typename T>
void decodeValue(std::string_view key, const nlohmann::json& j, std::vector<T>& out) {
    if (!j.is_array()) failMember(key, "is not an array");
    // Elements gather in a local list and move to the field only when all have decoded. One bad
    // element fails the whole record; the message gives its index, counted from 0.
    std::vector<T> list;
    list.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
        auto item = T::fromJson(j[i]);
        if (!item) failMember(key, "element " + std::to_string(i) + " does not decode");
        list.push_back(std::move(*item));
    }
    out = std::move(list);
}

// For required fields. The overload for std::optional below is more specialised, so the compiler
// prefers it for optional fields, and only those may be absent.
template <typename T>
void decodeMember(const nlohmann::json& object, std::string_view key, T& out) {
    auto it = object.find(key);
    if (it == object.end()) failMember(key, "is missing");
    decodeValue(key, *it, out);
}
// An optional field may be missing or null.
template <typename T>
void decodeMember(const nlohmann::json& object, std::string_view key, std::optional<T>& out) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        out.reset();
        return;
    }
    // Null was handled above, so from here a wrong type is an error for an optional field as well:
    // a hot key of 5 fails the record and does not clear the field.
    T value;
    decodeValue(key, *it, value);
    out = std::move(value);
}


} // namespace

HapticSettings Prefs::hapticSettings() const {
    HapticSettings s;
    s.enabled = hapticsEnabled;
    s.clicks = hapticsClicks;
    s.scroll = hapticsScroll;
    s.scrollEvery = hapticsScrollEvery;
    s.flourishes = hapticsFlourishes;
    s.shortcuts = hapticsShortcuts;
    s.recording = hapticsRecording;
    s.followQuiet = hapticsFollowQuiet;
    return s;
}

std::filesystem::path Prefs::recordingFolderURL() const {
    if (recordingFolder.empty()) return XdgDirs::videosDir() / "tocka";
    // Only the home folder's own "~" is expanded; any other text is used as it stands.
    if (recordingFolder == "~") return XdgDirs::home();
    // Both characters of "~/" are dropped because joining a path with an absolute one discards the
    // left side: "~/Movies" must append "Movies", since "/Movies" would lose the home folder.
    if (recordingFolder.starts_with("~/")) return XdgDirs::home() / recordingFolder.substr(2);
    return recordingFolder;
}

nlohmann::json Prefs::toJson() const {
    nlohmann::json object = nlohmann::json::object();
    forEachField(*this, [&](const char* key, const auto& field) {
        using Field = std::decay_t<decltype(field)>;
        // Recognises std::optional by its shape. Strings and vectors also have a value_type but no
        // has_value, so they take the other branch and are written even when empty.
        if constexpr (requires { field.has_value(); field.value(); typename Field::value_type; }) {
            if (field) object[key] = encodeValue(*field);
        } else {
            object[key] = encodeValue(field);
        }
    });
    return object;
}

std::optional<Prefs> Prefs::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) {
        if (error) *error = "the record is not a JSON object";
        return std::nullopt;
    }
    Prefs out;
    try {
        // The object check above comes first because the member lookups need an object. Decoding
        // fills a local record, so a failure halfway never hands out a mix of decoded and default
        // fields.
        forEachField(out, [&](const char* key, auto& field) { decodeMember(json, key, field); });
    } catch (const DecodeFailure& failure) {
        if (error) *error = failure.message;
        return std::nullopt;
    } catch (const nlohmann::json::exception& e) {
        // Errors raised by the JSON library itself end here too, so they do not reach the caller;
        // their text need not name the member.
        if (error) *error = e.what();
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> Prefs::encode() const {
    return recordBytes(toJson());
}

PrefsLoadResult Prefs::load(std::optional<std::string_view> stored) {
    // The first default record is the fallback, the second, encoded, is the base under the stored
    // members. With {"pressVolume": 0.3} stored, that gain is 0.3 and the other fields keep their
    // defaults.
    RecordLoad<Prefs> loaded = loadStoredRecord(stored, Prefs{}, Prefs{}.toJson(),
                                                [](const nlohmann::json& json, std::string* error) {
                                                    return fromJson(json, error);
                                                });
    return PrefsLoadResult{std::move(loaded.record), std::move(loaded.failure)};
}

Prefs Prefs::load(DefaultsStore& defaults) {
    std::optional<std::string> bytes = defaults.getData(kDefaultsKey);
    // The view points into `bytes`, which must therefore outlive this call. An absent value is
    // passed on as none, not as empty text, since only the former counts as nothing stored.
    PrefsLoadResult result = load(bytes ? std::optional<std::string_view>(*bytes) : std::nullopt);
    // A failure implies that there was a stored value, and the dereference of `bytes` relies on
    // that.
    if (!result.failure.empty())
        keepUnreadableRecord(defaults, "preferences", kDefaultsKey, kUnreadableKey, *bytes, result.failure);
    return std::move(result.prefs);
}

} // namespace tocka
