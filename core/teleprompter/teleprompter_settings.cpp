/*
 * Converts the teleprompter's settings to and from JSON, steps its speed and font size, and turns
 * a window frame into one line of text and back. Reading is all or nothing in both formats: the
 * first member or number that does not fit ends it, and the caller gets no partly filled value.
 */
#include "core/teleprompter/teleprompter_settings.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/foundation/decode_failure.h"
#include "core/teleprompter/teleprompter_scroll.h"

namespace tocka {

std::string TeleprompterSettings::defaultScript() {
    return "Paste or type your script here.\n\n"
           "The teleprompter window floats above your other windows. On this desktop every program that "
           "records the screen sees it, tocka's recorder too, so keep it out of the recorded area.\n\n"
           "Scroll with the trackpad or mouse wheel to move through the script.";
}

// Only the end being stepped towards is checked: slower(15) is max(10, 5) = 10. The argument order
// matters for a NaN speed: std::max and std::min then return their first argument, so the result
// is the range's end and not NaN.
double TeleprompterSettings::slower(double speed) { return std::max(TeleprompterScroll::speedRange.lower, speed - 10); }
double TeleprompterSettings::faster(double speed) { return std::min(TeleprompterScroll::speedRange.upper, speed + 10); }
double TeleprompterSettings::smaller(double fontSize) {
    return std::max(TeleprompterScroll::fontSizeRange.lower, fontSize - 2);
}
double TeleprompterSettings::larger(double fontSize) {
    return std::min(TeleprompterScroll::fontSizeRange.upper, fontSize + 2);
}

nlohmann::json TeleprompterSettings::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["script"] = script;
    json["fontSize"] = fontSize;
    json["opacity"] = opacity;
    json["speed"] = speed;
    json["mirror"] = mirror;
    json["autoStart"] = autoStart;
    // An unset hot key is written as null and not left out, so a stored record has the same eight
    // members either way.
    json["showHotKey"] = showHotKey ? showHotKey->toJson() : nlohmann::json(nullptr);
    json["playHotKey"] = playHotKey ? playHotKey->toJson() : nlohmann::json(nullptr);
    return json;
}

std::optional<TeleprompterSettings> TeleprompterSettings::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the record is not a JSON object");
    // The defaults set here survive only for the two hot keys; the six plain members are
    // overwritten below or the read fails.
    TeleprompterSettings out;
    const auto script = json.find("script");
    if (script == json.end() || !script->is_string()) return memberFailed(error, "script", "is not a text");
    out.script = script->get<std::string>();
    // Each pair ties a JSON key to the address of its field in `out`, so one loop checks and
    // stores all three. Whole numbers count as numbers too: 32 is read as 32.0.
    for (auto [key, field] : {std::pair{"fontSize", &out.fontSize}, std::pair{"opacity", &out.opacity},
                              std::pair{"speed", &out.speed}}) {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_number()) return memberFailed(error, key, "is not a number");
        *field = it->get<double>();
    }
    for (auto [key, field] : {std::pair{"mirror", &out.mirror}, std::pair{"autoStart", &out.autoStart}}) {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_boolean()) return memberFailed(error, key, "is not true or false");
        *field = it->get<bool>();
    }
    for (auto [key, field] : {std::pair{"showHotKey", &out.showHotKey}, std::pair{"playHotKey", &out.playHotKey}}) {
        const auto it = json.find(key);
        // A missing or null hot key stays unset, but any other value has to decode, or the whole
        // record is refused.
        if (it == json.end() || it->is_null()) continue;
        std::string why;
        std::optional<HotKeySpec> spec = HotKeySpec::fromJson(*it, &why);
        if (!spec) return memberFailed(error, key, "is not a hot key: " + why);
        *field = std::move(spec);
    }
    return out;
}

std::string TeleprompterFrame::text() const {
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " + std::to_string(height);
}

std::optional<TeleprompterFrame> TeleprompterFrame::parse(const std::string& text) {
    // Four numbers of at most 8 characters ("-1000000") and three spaces make 35, so this bound
    // leaves room for extra whitespace.
    if (text.size() > 100) return std::nullopt;
    std::istringstream in(text);
    long long v[4];
    // A number too large for long long fails the extraction itself. The range check makes the
    // casts to int below lossless.
    for (long long& value : v)
        if (!(in >> value) || value < -1'000'000 || value > 1'000'000) return std::nullopt;
    // Looks for leftovers: "1 2 3 4 5" and "1 2 3 4px" are refused, trailing spaces are not.
    std::string rest;
    if (in >> rest) return std::nullopt;
    if (v[2] < 1 || v[3] < 1) return std::nullopt;
    return TeleprompterFrame{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
}

} // namespace tocka
