// Stored colours and palettes, and typed hex colours. A colour, palette colour or palette read
// from any JSON writes out and reads back equal, also through its text. Every text form of a
// colour read is non-empty printable ASCII, its bytes lie in 0...255 and its HSL in range, and
// its hex text reads back as the same bytes. A hex text that reads writes back as the same
// bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/color_picker/color_format.h"
#include "core/color_picker/color_palette.h"
#include "core/color_picker/picked_color.h"

using namespace tocka;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool sameBytes(const PickedColor& a, const PickedColor& b) {
    return a.redByte() == b.redByte() && a.greenByte() == b.greenByte() && a.blueByte() == b.blueByte() &&
           a.alphaByte() == b.alphaByte();
}

void checkColor(const PickedColor& color) {
    for (const int byte : {color.redByte(), color.greenByte(), color.blueByte(), color.alphaByte()})
        if (byte < 0 || byte > 255) fail("a channel byte is out of range");
    const PickedColor::Hsl hsl = color.hsl();
    if (hsl.hue < 0 || hsl.hue > 359 || hsl.saturation < 0 || hsl.saturation > 100 || hsl.lightness < 0 ||
        hsl.lightness > 100)
        fail("an HSL value is out of range");
    for (const ColorFormat format : ColorFormat::allCases()) {
        const std::string text = ColorFormat::string(format, color);
        if (text.empty()) fail("a colour text is empty");
        for (const char c : text)
            if (c < ' ' || c > '~') fail("a colour text is not printable ASCII");
        if (ColorFormat::fromRawValue(format.rawValue()) != format) fail("a format's raw value does not read back");
        const auto fromJson = ColorFormat::fromJson(format.toJson());
        if (!fromJson || *fromJson != format) fail("a format's JSON does not read back");
    }
    const auto hex = PickedColor::fromHex(color.hex());
    if (!hex || !sameBytes(*hex, color)) fail("a hex text does not read back as the same bytes");
}

template <typename T>
void checkRoundTrip(const T& value) {
    const nlohmann::json written = value.toJson();
    const auto again = T::fromJson(written);
    if (!again || !(*again == value)) fail("a record does not read back equal");
    if (again->toJson() != written) fail("a record does not write the same JSON twice");
    const auto fromText = T::fromJson(nlohmann::json::parse(written.dump()));
    if (!fromText || !(*fromText == value)) fail("a record does not survive its text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (const auto hex = PickedColor::fromHex(input)) {
        checkColor(*hex);
        const auto again = PickedColor::fromHex(hex->hex());
        if (!again || !sameBytes(*again, *hex)) fail("a typed hex colour does not write back");
    }

    const nlohmann::json json = nlohmann::json::parse(input, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) return 0;

    if (const auto color = PickedColor::fromJson(json)) {
        checkColor(*color);
        checkRoundTrip(*color);
    }
    if (const auto named = PaletteColor::fromJson(json)) {
        checkColor(named->color);
        checkRoundTrip(*named);
    }
    if (const auto palette = ColorPalette::fromJson(json)) {
        for (const PaletteColor& color : palette->colors) checkColor(color.color);
        if (palette->id.size() != 36) fail("a palette id is not a UUID text");
        checkRoundTrip(*palette);
    }
    if (const auto format = ColorFormat::fromJson(json)) {
        if (format->toJson() != json) fail("a format's JSON is not its raw value");
    }
    return 0;
}
