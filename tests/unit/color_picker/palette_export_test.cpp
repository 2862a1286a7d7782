/*
 * Checks the JSON and CSS texts made from a palette, the file names suggested for them, and the
 * palette's own stored JSON form. Export writes colours as hex text for people and other programs
 * to read, whereas toJson and fromJson keep the id and the exact channel values. CSS variable
 * names and file names share one pattern: lower-case ASCII letters and digits joined by single
 * hyphens.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/color_picker/palette_export.h"

namespace tocka {
namespace {

// The upper-case letters matter: loading a lower-case id is expected to give this spelling.
constexpr const char* kId = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

// The result is dereferenced without a check, so the text must be valid hex.
PickedColor hex(const char* text) { return *PickedColor::fromHex(text); }

ColorPalette palette(std::string name, std::vector<PaletteColor> colors) { return {kId, std::move(name), std::move(colors)}; }

TEST(PaletteExport, JsonLayout) {
    // The whole layout is fixed: two-space indentation, a space on both sides of the colon, keys
    // in alphabetical order and a final newline. The id is not exported, and an unnamed colour
    // keeps an empty name.
    EXPECT_EQ(PaletteExport::json(palette("Sunset", {{"Orange", hex("#FF8000")}, {"", hex("#0000FF80")}})),
              "{\n"
              "  \"colors\" : [\n"
              "    {\n"
              "      \"hex\" : \"#FF8000\",\n"
              "      \"name\" : \"Orange\"\n"
              "    },\n"
              "    {\n"
              "      \"hex\" : \"#0000FF80\",\n"
              "      \"name\" : \"\"\n"
              "    }\n"
              "  ],\n"
              "  \"name\" : \"Sunset\"\n"
              "}\n");
}

TEST(PaletteExport, JsonKeepsNamesAsTyped) {
    // The names cover a slash, markup, quotes with a line break, non-ASCII text and an empty name.
    // Searching the raw text shows what is left unescaped; parsing it again shows that whatever
    // was escaped is restored.
    const std::vector<std::string> names{"a/b", "Fish & <b>Chips</b>", "\"quoted\"\n", "\u00dcber Caf\u00e9 \U0001F3A8", ""};
    std::vector<PaletteColor> colors;
    for (const std::string& name : names) colors.push_back({name, hex("#123456")});
    const std::string text = PaletteExport::json(palette("R&D </style>", colors));
    EXPECT_NE(text.find("\"a/b\""), std::string::npos); // "/" is not escaped
    EXPECT_NE(text.find("\u00dcber Caf\u00e9"), std::string::npos);
    const nlohmann::json back = nlohmann::json::parse(text);
    EXPECT_EQ(back["name"], "R&D </style>");
    ASSERT_EQ(back["colors"].size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(back["colors"][i]["name"], names[i]);

    // A palette without colours must still give an array, not null or a missing member.
    const nlohmann::json empty = nlohmann::json::parse(PaletteExport::json(palette("Empty", {})));
    EXPECT_TRUE(empty["colors"].is_array() && empty["colors"].empty());
}

TEST(PaletteExport, CssNames) {
    // An unnamed colour is called color plus its position counted from 1, so the second one is
    // color-2. A name already taken gets -2, then -3. In the first row the second Orange takes
    // orange-2, so the later "Orange 2" has to become orange-2-2. A palette name with no usable
    // characters adds no prefix, and punctuation in a colour name cannot close the :root block.
    const struct {
        ColorPalette palette;
        std::string css;
    } cases[] = {
        {palette("Sunset", {{"Orange", hex("#FF8000")}, {"", hex("#0000FF80")}, {"Orange", hex("#FF0000")}, {"Orange 2", hex("#00FF00")}}),
         ":root {\n  --sunset-orange: #FF8000;\n  --sunset-color-2: #0000FF80;\n  --sunset-orange-2: #FF0000;\n"
         "  --sunset-orange-2-2: #00FF00;\n}\n"},
        {palette("!!!", {{"Deep Sea  Blue", hex("#003366")}}), ":root {\n  --deep-sea-blue: #003366;\n}\n"},
        {palette("Sunset", {{"A", hex("#111111")}, {"B", hex("#222222")}, {"", hex("#333333")}, {"Color 3", hex("#444444")}}),
         ":root {\n  --sunset-a: #111111;\n  --sunset-b: #222222;\n  --sunset-color-3: #333333;\n  --sunset-color-3-2: #444444;\n}\n"},
        {palette("Sunset", {{"Primary", hex("#111111")}, {"primary!", hex("#222222")}, {"PRIMARY", hex("#333333")}}),
         ":root {\n  --sunset-primary: #111111;\n  --sunset-primary-2: #222222;\n  --sunset-primary-3: #333333;\n}\n"},
        {palette("R&D <b>", {{"}; body { color: red", hex("#444444")}}), ":root {\n  --r-d-b-body-color-red: #444444;\n}\n"},
        {palette("Empty", {}), ":root {\n}\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(PaletteExport::css(c.palette), c.css) << c.palette.name;
}

TEST(PaletteExport, FileStems) {
    // Each run of other characters becomes one hyphen, and hyphens at either end are dropped.
    // Accented letters are not turned into plain ones, so they act as separators. Lower-casing has
    // to come before this filtering, or the Kelvin sign would be lost.
    const struct {
        const char* text;
        const char* stem;
    } cases[] = {
        {"Deep Sea  Blue", "deep-sea-blue"},
        {"Brand Colours 2024!", "brand-colours-2024"},
        {"\u00dcber Caf\u00e9", "ber-caf"},
        {"!!!", ""},
        {"", ""},
        {"  --Mixed__CASE--  ", "mixed-case"},
        {"\u212A", "k"}, // the Kelvin sign lower-cases to an ASCII letter
        {"\U0001F3A8 Art", "art"},
    };
    for (const auto& c : cases) EXPECT_EQ(PaletteExport::fileStem(c.text), c.stem) << c.text;
    EXPECT_EQ(PaletteExport::defaultFileName("Sunset", "css"), "sunset.css");
    // An empty stem is replaced by "palette", so the file name never starts with the dot.
    EXPECT_EQ(PaletteExport::defaultFileName("?!", "json"), "palette.json");
}

TEST(ColorPalette, JsonRoundTripAndStrictness) {
    const ColorPalette original = palette("Sunset & more", {{"Orange", PickedColor(1, 0.5, 0, 0.5)}, {"", PickedColor(0.1, 0.2, 0.3, 1)}});
    EXPECT_EQ(ColorPalette::fromJson(original.toJson()), original);

    nlohmann::json lower = original.toJson();
    // Ids are accepted in either letter case but kept in upper case, so the same id cannot be
    // stored in two spellings.
    lower["id"] = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    ASSERT_TRUE(ColorPalette::fromJson(lower));
    EXPECT_EQ(ColorPalette::fromJson(lower)->id, kId);

    // Starts from a fresh valid document each time, so each refusal below has a single cause.
    const auto changed = [&](auto edit) {
        nlohmann::json j = original.toJson();
        edit(j);
        return j;
    };
    // A fault in one colour refuses the whole palette rather than dropping that entry. The id must
    // have the UUID form, and a number written as a string is not converted.
    for (const nlohmann::json& bad : {
             changed([](nlohmann::json& j) { j.erase("id"); }),
             changed([](nlohmann::json& j) { j.erase("name"); }),
             changed([](nlohmann::json& j) { j.erase("colors"); }),
             changed([](nlohmann::json& j) { j["id"] = "palette-1"; }),
             changed([](nlohmann::json& j) { j["colors"][0].erase("name"); }),
             changed([](nlohmann::json& j) { j["colors"][1]["color"].erase("alpha"); }),
             changed([](nlohmann::json& j) { j["colors"][1]["color"]["red"] = "0.1"; }),
         }) {
        std::string error;
        EXPECT_EQ(ColorPalette::fromJson(bad, &error), std::nullopt) << bad.dump();
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
} // namespace tocka
