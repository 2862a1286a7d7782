#pragma once
// What leaves the screenshot studio as a file: the picture file format, the five fixed export
// presets (format, output pixels per point, JPEG quality) and the output size a preset gives.
// The settings keep the chosen preset by its id; an unknown id exports as PNG at original size.
//
// The file format lives in its own namespace: the movie export has a format of the same name.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/foundation/enum_strings.h"

namespace tocka {

namespace screenshot {
enum class ExportFormat { png, jpeg };
// "png", "jpg".
std::string_view fileExtension(ExportFormat format);
// "image/png", "image/jpeg".
std::string_view mimeType(ExportFormat format);
} // namespace screenshot

template <>
inline constexpr EnumStrings<screenshot::ExportFormat, 2> kEnumStrings<screenshot::ExportFormat>{{{
    {screenshot::ExportFormat::png, "png"},
    {screenshot::ExportFormat::jpeg, "jpeg"},
}}};

struct ExportPreset {
    std::string id;
    std::string title;
    screenshot::ExportFormat format = screenshot::ExportFormat::png;
    std::optional<double> pixelsPerPoint; // none: the captured pixel size is kept
    double quality = 0.9;                 // JPEG only

    bool operator==(const ExportPreset&) const = default;

    // The quality limited to 0.05...1.
    static ExportPreset make(std::string id, std::string title, screenshot::ExportFormat format,
                             std::optional<double> pixelsPerPoint, double quality);

    static const std::array<ExportPreset, 5>& all();
    // "original-png".
    static const ExportPreset& original();
    // The preset with that id; the original for any other text.
    static const ExportPreset& named(std::string_view id);

    struct PixelSize {
        long long width = 0;
        long long height = 0;
        bool operator==(const PixelSize&) const = default;
    };
    // The output size of a width × height picture captured at `scale` pixels per point: kept
    // without a density, else each side × pixelsPerPoint ÷ max(scale, 1), rounded half away
    // from zero, at least 1.
    PixelSize pixelSize(long long width, long long height, double scale) const;
    // The output's pixels per point for a picture of `width` captured at `scale` (for the
    // resolution written into the file: 72 × this dots per inch).
    double outputPixelsPerPoint(long long width, long long outputWidth, double scale) const;

    nlohmann::json toJson() const;
    // Takes the stored quality as it is.
    static std::optional<ExportPreset> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

namespace ScreenshotNaming {
// "tocka Screenshot yyyy-MM-dd at HH.mm.ss.<ext>" of a local date and time.
std::string fileName(int year, int month, int day, int hour, int minute, int second, screenshot::ExportFormat format);
// The name itself when `exists` says no, else "<base> 2.<ext>", "<base> 3.<ext>"... the first
// free one (no extension: "<name> 2").
template <typename Exists>
std::string uniqueName(const std::string& name, Exists&& exists);
// The n-th numbered variant of a name (n ≥ 2).
std::string numberedName(const std::string& name, long long n);
} // namespace ScreenshotNaming

template <typename Exists>
std::string ScreenshotNaming::uniqueName(const std::string& name, Exists&& exists) {
    if (!exists(name)) return name;
    for (long long n = 2;; ++n) {
        std::string candidate = numberedName(name, n);
        if (!exists(candidate)) return candidate;
    }
}

} // namespace tocka
