/*
 * Converts saved palettes and their named colours to JSON objects and back. Decoding goes from the
 * outside in: a palette checks its own members, then passes each array element to the colour
 * decoder, which passes the channel object on to PickedColor. The first failure ends the whole
 * decode, so a partly filled palette is never returned.
 */
#include "core/color_picker/color_palette.h"

#include "core/foundation/decode_failure.h"
#include "core/foundation/uuid.h"

namespace tocka {
namespace {

using nlohmann::json;

} // namespace

json PaletteColor::toJson() const { return json{{"name", name}, {"color", color.toJson()}}; }

std::optional<PaletteColor> PaletteColor::fromJson(const json& object, std::string* error) {
    if (!object.is_object()) return decodeFailed(error, "a palette colour is not a JSON object");
    const auto name = object.find("name");
    if (name == object.end() || !name->is_string())
        return decodeFailed(error, "a palette colour's \"name\" is missing or not a string");
    const auto color = object.find("color");
    if (color == object.end()) return decodeFailed(error, "a palette colour's \"color\" is missing");
    // The caller's error pointer goes down unchanged, so the message comes from the level that
    // failed and the bare nullopt below adds nothing to it.
    std::optional<PickedColor> value = PickedColor::fromJson(*color, error);
    if (!value) return std::nullopt;
    return PaletteColor{name->get<std::string>(), *value};
}

json ColorPalette::toJson() const {
    json list = json::array();
    for (const PaletteColor& color : colors) list.push_back(color.toJson());
    return json{{"id", id}, {"name", name}, {"colors", std::move(list)}};
}

std::optional<ColorPalette> ColorPalette::fromJson(const json& object, std::string* error) {
    if (!object.is_object()) return decodeFailed(error, "a palette is not a JSON object");
    const auto id = object.find("id");
    const auto name = object.find("name");
    const auto colors = object.find("colors");
    if (id == object.end() || !id->is_string()) return decodeFailed(error, "a palette's \"id\" is missing or not a string");
    // get_ref throws on a value that is not a string, so this has to follow the is_string check
    // above.
    const std::optional<Uuid> uuid = Uuid::parse(id->get_ref<const std::string&>());
    if (!uuid) return decodeFailed(error, "a palette's \"id\" is not a UUID");
    if (name == object.end() || !name->is_string())
        return decodeFailed(error, "a palette's \"name\" is missing or not a string");
    if (colors == object.end() || !colors->is_array())
        return decodeFailed(error, "a palette's \"colors\" is missing or not an array");
    ColorPalette palette;
    // Takes the parsed UUID's text instead of the input string, so ids that differ in letter case
    // alone become equal once decoded.
    palette.id = uuid->text();
    palette.name = name->get<std::string>();
    palette.colors.reserve(colors->size());
    for (const auto& element : *colors) {
        std::optional<PaletteColor> color = PaletteColor::fromJson(element, error);
        // One bad colour rejects the palette; skipping it would silently drop a colour at the next
        // save.
        if (!color) return std::nullopt;
        palette.colors.push_back(std::move(*color));
    }
    return palette;
}

} // namespace tocka
