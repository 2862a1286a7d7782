/*
 * Builds the two export texts of a palette and the slugs used in them and in file names. The CSS
 * text and the default file name both go through fileStem, which reduces a name to ASCII letters,
 * digits and inner hyphens, while the JSON text keeps names as they are. Since a slug can be
 * empty, each caller supplies its own fallback.
 */
#include "core/color_picker/palette_export.h"

#include <set>

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/foundation/json_writer.h"

namespace tocka::PaletteExport {
namespace {

constexpr std::string_view kUnnamedColorPrefix = "color-";
constexpr std::string_view kDefaultStem = "palette";

bool isAsciiLetterOrDigit(UChar32 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

} // namespace

std::string json(const ColorPalette& palette) {
    nlohmann::json colors = nlohmann::json::array();
    for (const PaletteColor& color : palette.colors)
        colors.push_back(nlohmann::json{{"name", color.name}, {"hex", color.color.hex()}});
    const nlohmann::json file{{"name", palette.name}, {"colors", std::move(colors)}};
    JsonWriteOptions options;
    options.prettyPrinted = true;
    options.sortedKeys = true;
    options.escapeSlashes = false;
    const std::optional<std::string> text = writeJson(file, options);
    // If the writer yields no text, the export is still a parseable JSON object, though an empty
    // one without the final line break.
    return text ? *text + "\n" : "{}";
}

std::string css(const ColorPalette& palette) {
    const std::string prefix = fileStem(palette.name);
    std::set<std::string> used;
    std::string text = ":root {\n";
    for (std::size_t i = 0; i < palette.colors.size(); ++i) {
        const PaletteColor& color = palette.colors[i];
        std::string slug = fileStem(color.name);
        // The number is the colour's place in the palette, not a count of unnamed ones, so an
        // unnamed second colour is "color-2" even when the first has a name.
        if (slug.empty()) slug = std::string(kUnnamedColorPrefix) + std::to_string(i + 1);
        const std::string base = prefix.empty() ? slug : prefix + "-" + slug;
        std::string name = base;
        // Tries suffixes until one is free, because a suffixed name may itself be taken: in
        // "Sunset", the colours "Red", "Red 2", "Red" give sunset-red, sunset-red-2, sunset-red-3.
        for (int suffix = 2; used.contains(name); ++suffix) name = base + "-" + std::to_string(suffix);
        used.insert(name);
        text += "  --" + name + ": " + color.color.hex() + ";\n";
    }
    return text + "}\n";
}

std::string fileStem(std::string_view text) {
    // Full Unicode lower-casing without locale rules, as the slug is the same everywhere; some
    // letters lower-case to ASCII ("K" KELVIN SIGN gives "k").
    icu::UnicodeString lowered = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    lowered.toLower(icu::Locale::getRoot());
    std::string stem;
    bool separated = false;
    for (int32_t i = 0; i < lowered.length();) {
        const UChar32 c = lowered.char32At(i);
        // A character outside the basic plane takes two UTF-16 units; stepping by its length
        // avoids reading its second half as another character.
        i += U16_LENGTH(c);
        if (!isAsciiLetterOrDigit(c)) {
            separated = true;
            continue;
        }
        // The hyphen waits until another kept character arrives and is left out while the stem is
        // empty, which is why neither end gets one.
        if (separated && !stem.empty()) stem += '-';
        separated = false;
        stem += char(c);
    }
    return stem;
}

std::string defaultFileName(std::string_view paletteName, std::string_view extension) {
    std::string stem = fileStem(paletteName);
    if (stem.empty()) stem = kDefaultStem;
    return stem + "." + std::string(extension);
}

} // namespace tocka::PaletteExport
