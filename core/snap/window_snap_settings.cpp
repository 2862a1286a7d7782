/*
 * Turns the snapping settings into a JSON record and back, with one pair of helpers serving both
 * hot key maps. toJson writes four members and fromJson demands the same four, so the two must
 * change together. Decoding fills a local result member by member and stops at the first failure,
 * so a caller gets a complete record or none.
 */
#include "core/snap/window_snap_settings.h"

#include "core/foundation/decode_failure.h"

namespace tocka {

namespace {

nlohmann::json snapKeysJson(const std::map<std::string, HotKeySpec>& keys) {
    // Starts as an object so that an empty map is written as {} and not as null, which
    // snapKeysFromJson would refuse.
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, spec] : keys) out[key] = spec.toJson();
    return out;
}

// Checks the values but not the keys, so an entry with an unknown key survives a load and save.
// One bad value fails the whole map.
std::optional<std::map<std::string, HotKeySpec>> snapKeysFromJson(const nlohmann::json& json, std::string_view member,
                                                                  std::string* error) {
    if (!json.is_object()) return memberFailed(error, member, "is not an object");
    std::map<std::string, HotKeySpec> out;
    for (const auto& [key, value] : json.items()) {
        std::string why;
        std::optional<HotKeySpec> spec = HotKeySpec::fromJson(value, &why);
        if (!spec) return memberFailed(error, member, "holds a hot key that does not decode: " + why);
        out.emplace(key, std::move(*spec));
    }
    return out;
}

} // namespace

nlohmann::json WindowSnapSettings::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["hotkeys"] = snapKeysJson(hotkeys);
    json["dragToEdge"] = dragToEdge;
    nlohmann::json list = nlohmann::json::array();
    for (const CustomLayout& layout : layouts) list.push_back(layout.toJson());
    json["layouts"] = std::move(list);
    json["layoutHotkeys"] = snapKeysJson(layoutHotkeys);
    return json;
}

std::optional<WindowSnapSettings> WindowSnapSettings::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the record is not a JSON object");
    WindowSnapSettings out;

    const nlohmann::json* keys = findMember(json, "hotkeys");
    if (!keys) return memberFailed(error, "hotkeys", "is missing");
    std::optional<std::map<std::string, HotKeySpec>> actionKeys = snapKeysFromJson(*keys, "hotkeys", error);
    // The helper has already reported the failure under the member's name, so only the empty
    // result is passed on.
    if (!actionKeys) return std::nullopt;
    out.hotkeys = std::move(*actionKeys);

    const nlohmann::json* drag = findMember(json, "dragToEdge");
    if (!drag) return memberFailed(error, "dragToEdge", "is missing");
    // get<bool>() throws on any other type; checking first turns a mistyped value, such as the
    // number 1, into an ordinary decode failure.
    if (!drag->is_boolean()) return memberFailed(error, "dragToEdge", "is not a boolean");
    out.dragToEdge = drag->get<bool>();

    const nlohmann::json* layouts = findMember(json, "layouts");
    if (!layouts) return memberFailed(error, "layouts", "is missing");
    if (!layouts->is_array()) return memberFailed(error, "layouts", "is not an array");
    for (const nlohmann::json& entry : *layouts) {
        std::string why;
        std::optional<CustomLayout> layout = CustomLayout::fromJson(entry, &why);
        if (!layout) return memberFailed(error, "layouts", "holds a layout that does not decode: " + why);
        out.layouts.push_back(std::move(*layout));
    }

    const nlohmann::json* layoutKeys = findMember(json, "layoutHotkeys");
    if (!layoutKeys) return memberFailed(error, "layoutHotkeys", "is missing");
    std::optional<std::map<std::string, HotKeySpec>> perLayout = snapKeysFromJson(*layoutKeys, "layoutHotkeys", error);
    if (!perLayout) return std::nullopt;
    out.layoutHotkeys = std::move(*perLayout);
    return out;
}

// Builds a fresh list and changes no settings: a default record has no hot keys until a caller
// adds them.
std::vector<std::pair<SnapAction, HotKeySpec>> WindowSnapSettings::standardHotkeys() {
    constexpr std::uint32_t kCtrlAlt = 4096 | 2048;
    return {
        {SnapAction::leftHalf, HotKeySpec{123, kCtrlAlt, "Ctrl+Alt+Left"}},
        {SnapAction::rightHalf, HotKeySpec{124, kCtrlAlt, "Ctrl+Alt+Right"}},
        {SnapAction::maximize, HotKeySpec{36, kCtrlAlt, "Ctrl+Alt+Return"}},
    };
}

} // namespace tocka
