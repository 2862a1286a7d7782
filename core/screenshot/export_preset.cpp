/*
 * Works out how large an exported picture is and what its file is called. The presets form one
 * fixed table, built through make so that their quality is in range, and original and named hand
 * out references into it. pixelSize gives the output size, and outputPixelsPerPoint takes the
 * resulting width to find the density. numberedName supplies the candidates that uniqueName in the
 * header tries from 2 upwards.
 */
#include "core/screenshot/export_preset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/foundation/decode_failure.h"
#include "core/screenshot/marks/mark_json.h"

namespace tocka {

namespace screenshot {
std::string_view fileExtension(ExportFormat format) { return format == ExportFormat::png ? "png" : "jpg"; }
std::string_view mimeType(ExportFormat format) { return format == ExportFormat::png ? "image/png" : "image/jpeg"; }
} // namespace screenshot

ExportPreset ExportPreset::make(std::string id, std::string title, screenshot::ExportFormat format,
                                std::optional<double> pixelsPerPoint, double quality) {
    // Not a number is caught first because std::clamp would pass it through, every comparison with
    // it being false. Otherwise 1.4 becomes 1 and 0 becomes 0.05.
    const double limited = std::isnan(quality) ? 0.05 : std::clamp(quality, 0.05, 1.0);
    return {std::move(id), std::move(title), format, pixelsPerPoint, limited};
}

const std::array<ExportPreset, 5>& ExportPreset::all() {
    using screenshot::ExportFormat;
    // Built once on the first call and kept until the program ends, so references to its entries
    // can be held. The first entry must stay the PNG at original size, since original() takes it
    // by position.
    static const std::array<ExportPreset, 5> kAll{{
        make("original-png", "PNG, original size", ExportFormat::png, std::nullopt, 0.9),
        make("png-1x", "PNG, 1x", ExportFormat::png, 1.0, 0.9),
        make("png-2x", "PNG, 2x", ExportFormat::png, 2.0, 0.9),
        make("jpeg-high", "JPEG, original size, 90%", ExportFormat::jpeg, std::nullopt, 0.9),
        make("jpeg-web", "JPEG, 1x, 75% (web)", ExportFormat::jpeg, 1.0, 0.75),
    }};
    return kAll;
}

const ExportPreset& ExportPreset::original() { return all()[0]; }

const ExportPreset& ExportPreset::named(std::string_view id) {
    for (const ExportPreset& preset : all())
        if (preset.id == id) return preset;
    return original();
}

ExportPreset::PixelSize ExportPreset::pixelSize(long long width, long long height, double scale) const {
    if (!pixelsPerPoint) return {width, height};
    // A scale below 1 or not a number counts as 1. A side of 3000 pixels captured at scale 2 is
    // 1500 points: at 1 pixel per point the factor is 0.5 and the side 1500, at 2 the factor is 1
    // and it stays 3000.
    const double factor = *pixelsPerPoint / std::max(scale >= 1 ? scale : 1.0, 1.0);
    // The lower limit keeps a thin picture from vanishing: 1 pixel at factor 1/3 would round to 0.
    auto side = [&](long long length) { return std::max(1LL, std::llround(double(length) * factor)); };
    return {side(width), side(height)};
}

double ExportPreset::outputPixelsPerPoint(long long width, long long outputWidth, double scale) const {
    const double points = double(width) / std::max(scale >= 1 ? scale : 1.0, 1.0);
    // Guards the division for an empty picture, which gets 1. A width of 3000 at scale 2 written
    // as 1500 pixels gives 1500 / 1500 = 1.
    return points > 0 ? double(outputWidth) / points : 1.0;
}

nlohmann::json ExportPreset::toJson() const {
    nlohmann::json json{{"id", id}, {"title", title}, {"format", std::string(toRaw(format))}, {"quality", quality}};
    // The key is left out when there is no density, and fromJson reads an absent key and a null
    // alike as none.
    if (pixelsPerPoint) json["pixelsPerPoint"] = *pixelsPerPoint;
    return json;
}

std::optional<ExportPreset> ExportPreset::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the preset is not a JSON object");
    auto id = MarkJson::readText(json, "id", error);
    if (!id) return std::nullopt;
    auto title = MarkJson::readText(json, "title", error);
    if (!title) return std::nullopt;
    const auto formatText = MarkJson::readText(json, "format", error);
    if (!formatText) return std::nullopt;
    // Expects the enum's raw text "jpeg"; the file extension "jpg" is refused.
    const auto format = fromRaw<screenshot::ExportFormat>(*formatText);
    if (!format) return memberFailed(error, "format", "is neither \"png\" nor \"jpeg\"");
    std::optional<double> density;
    // A density that is present but not a number fails the whole preset, so it isn't mistaken for
    // original size.
    if (const nlohmann::json* value = findMember(json, "pixelsPerPoint"); value && !value->is_null()) {
        density = MarkJson::readNumber(json, "pixelsPerPoint", error);
        if (!density) return std::nullopt;
    }
    const auto quality = MarkJson::readNumber(json, "quality", error);
    if (!quality) return std::nullopt;
    return ExportPreset{std::move(*id), std::move(*title), *format, density, *quality};
}

namespace ScreenshotNaming {

std::string fileName(int year, int month, int day, int hour, int minute, int second, screenshot::ExportFormat format) {
    char text[64];
    // The pattern ends in the dot before the extension, which is appended below. Fields are padded
    // with zeros, so names sort in order of time.
    std::snprintf(text, sizeof text, "tocka Screenshot %04d-%02d-%02d at %02d.%02d.%02d.", year, month, day, hour,
                  minute, second);
    return text + std::string(screenshot::fileExtension(format));
}

std::string numberedName(const std::string& name, long long n) {
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    // A dot counts only after the last slash, so a folder's dot is no extension: "a.b/cover" with
    // 2 gives "a.b/cover 2". Only the last dot splits the name: "a.tar.gz" gives "a.tar 2.gz".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string base = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot + 1) : std::string();
    std::string candidate = base + " " + std::to_string(n);
    if (!extension.empty()) candidate += "." + extension;
    return candidate;
}

} // namespace ScreenshotNaming

} // namespace tocka
