/*
 * Encodes the colour picker's settings as one JSON object and decodes them in a fixed order: hot
 * key, format, history, palettes. The nested decoders put their reason into a local string, which
 * is joined to the name of the failing member before it reaches the caller. The result is built in
 * a local value and returned after the last member has decoded, so a failure never hands out
 * half-read settings.
 */
#include "core/color_picker/color_picker_settings.h"

#include <string_view>

#include "core/foundation/decode_failure.h"

namespace tocka {

nlohmann::json ColorPickerSettings::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    // The key is written even without a hot key, as null, which fromJson reads back as no hot key.
    json["hotKey"] = hotKey ? hotKey->toJson() : nlohmann::json(nullptr);
    json["format"] = format.toJson();
    nlohmann::json picks = nlohmann::json::array();
    for (const PickedColor& color : history) picks.push_back(color.toJson());
    json["history"] = std::move(picks);
    nlohmann::json saved = nlohmann::json::array();
    for (const ColorPalette& palette : palettes) saved.push_back(palette.toJson());
    json["palettes"] = std::move(saved);
    return json;
}

std::optional<ColorPickerSettings> ColorPickerSettings::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the record is not a JSON object");
    ColorPickerSettings out;
    // Shared by the nested decoders below; it is read just after one of them has failed, so text
    // from an earlier member cannot show up in a message.
    std::string why;

    if (const auto it = json.find("hotKey"); it != json.end() && !it->is_null()) {
        std::optional<HotKeySpec> spec = HotKeySpec::fromJson(*it, &why);
        if (!spec) return memberFailed(error, "hotKey", "is not a hot key: " + why);
        out.hotKey = std::move(spec);
    }

    const auto format = json.find("format");
    if (format == json.end()) return memberFailed(error, "format", "is missing");
    std::optional<ColorFormat> parsed = ColorFormat::fromJson(*format, &why);
    if (!parsed) return memberFailed(error, "format", "is not a format: " + why);
    out.format = *parsed;

    const auto history = json.find("history");
    if (history == json.end()) return memberFailed(error, "history", "is missing");
    if (!history->is_array()) return memberFailed(error, "history", "is not an array");
    // Entries are appended in stored order, which keeps the newest pick first through a save and a
    // load.
    for (const nlohmann::json& entry : *history) {
        std::optional<PickedColor> color = PickedColor::fromJson(entry, &why);
        if (!color) return memberFailed(error, "history", "holds a colour that does not decode: " + why);
        out.history.push_back(*color);
    }

    const auto palettes = json.find("palettes");
    if (palettes == json.end()) return memberFailed(error, "palettes", "is missing");
    if (!palettes->is_array()) return memberFailed(error, "palettes", "is not an array");
    for (const nlohmann::json& entry : *palettes) {
        std::optional<ColorPalette> palette = ColorPalette::fromJson(entry, &why);
        if (!palette) return memberFailed(error, "palettes", "holds a palette that does not decode: " + why);
        out.palettes.push_back(std::move(*palette));
    }
    return out;
}

} // namespace tocka
