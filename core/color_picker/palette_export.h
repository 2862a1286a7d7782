#pragma once
// A palette's two export texts, and the slugs that name files and CSS custom properties.
//
// JSON (sorted keys, pretty, "/" left as it is, names exactly as typed), one line break at the end:
//   {
//     "colors" : [
//       {
//         "hex" : "#FF8000",
//         "name" : "Orange"
//       }
//     ],
//     "name" : "Sunset"
//   }
// CSS: one custom property per colour, named from the slugs of the palette's and the colour's
// names, always valid whatever the names hold:
//   :root {
//     --sunset-orange: #FF8000;
//     --sunset-color-2: #0000FF80;
//   }

#include <string>
#include <string_view>

#include "core/color_picker/color_palette.h"

namespace tocka::PaletteExport {

std::string json(const ColorPalette& palette);
std::string css(const ColorPalette& palette);

// The text lower-cased, with every run of characters other than ASCII letters and digits
// turned into one "-" and none at either end: "Deep Sea  Blue" gives "deep-sea-blue",
// "Über Café" gives "ber-caf", "!!!" gives "".
std::string fileStem(std::string_view text);

// The proposed file name of an export: the palette name's stem, or "palette" when that is
// empty, then "." and the extension ("css" or "json").
std::string defaultFileName(std::string_view paletteName, std::string_view extension);

} // namespace tocka::PaletteExport
