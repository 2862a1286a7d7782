/*
 * Stores the screenshot settings as JSON and turns raw numbers into usable ones. strokePoints and
 * the frame keep what was read, even out of range or NaN; effectiveStrokePoints() and
 * effectiveFrame() work out held values on each call and leave the record unchanged. A NaN is
 * written out as null in JSON text, so fromJson turns null back into NaN for the stroke and the
 * frame's three numbers.
 */
#include "core/screenshot/screenshot_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/foundation/decode_failure.h"
#include "core/foundation/xdg_dirs.h"

namespace tocka {

namespace {

double heldToRange(double value, double low, double high) {
    // Tested first because std::clamp only compares, and comparisons with NaN are false, so it
    // would not bring NaN into the range.
    if (std::isnan(value)) return low;
    return std::clamp(value, low, high);
}

// A number, or not-a-number for a null (what JSON makes of NaN); none for any other kind.
std::optional<double> numberOrNull(const nlohmann::json& object, std::string_view key, std::string* error) {
    const nlohmann::json* value = findMember(object, key);
    if (!value) return memberFailed(error, key, "is missing");
    if (value->is_null()) return std::numeric_limits<double>::quiet_NaN();
    if (!value->is_number()) return memberFailed(error, key, "is not a number");
    return value->get<double>();
}

} // namespace

std::string ScreenshotSettings::defaultSaveFolder() {
    // lexically_normal() only tidies the path's text; it neither looks at the disk nor creates the
    // folder.
    return (XdgDirs::picturesDir() / "tocka Screenshots").lexically_normal().string();
}

double ScreenshotSettings::effectiveStrokePoints() const {
    // NaN gives 4 here, not the low end as for the frame's numbers. Otherwise 0.5 becomes 1 and 40
    // becomes 16.
    if (std::isnan(strokePoints)) return 4;
    return std::clamp(strokePoints, 1.0, 16.0);
}

BackgroundFrame ScreenshotSettings::effectiveFrame() const {
    // Works on a copy: padding 250 comes back as 200 and -5 as 0, while the fill and colours pass
    // through as they are.
    BackgroundFrame out = frame;
    out.padding = heldToRange(out.padding, 0, 200);
    out.cornerRadius = heldToRange(out.cornerRadius, 0, 40);
    out.shadow = heldToRange(out.shadow, 0, 60);
    return out;
}

nlohmann::json ScreenshotSettings::toJson() const {
    // An unset hot key is written as null, so its member is still present in the record.
    auto key = [](const std::optional<HotKeySpec>& spec) { return spec ? spec->toJson() : nlohmann::json(nullptr); };
    return {{"areaHotKey", key(areaHotKey)},
            {"windowHotKey", key(windowHotKey)},
            {"screenHotKey", key(screenHotKey)},
            {"saveFolder", saveFolder},
            {"copyOnCapture", copyOnCapture},
            {"exportPreset", exportPreset},
            {"color", color},
            {"strokePoints", strokePoints},
            {"frame", frame.toJson()}};
}

std::optional<ScreenshotSettings> ScreenshotSettings::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the record is not a JSON object");
    ScreenshotSettings out;
    std::string why;
    for (auto [name, field] : {std::pair{"areaHotKey", &out.areaHotKey}, std::pair{"windowHotKey", &out.windowHotKey},
                               std::pair{"screenHotKey", &out.screenHotKey}}) {
        const nlohmann::json* value = findMember(json, name);
        // Hot keys are optional, unlike the other members: missing or null leaves the field as a
        // new ScreenshotSettings has it. A value that is present but unreadable still fails the
        // record.
        if (!value || value->is_null()) continue;
        std::optional<HotKeySpec> spec = HotKeySpec::fromJson(*value, &why);
        if (!spec) return memberFailed(error, name, "is not a hot key: " + why);
        *field = std::move(spec);
    }
    auto folder = MarkJson::readText(json, "saveFolder", error);
    if (!folder) return std::nullopt;
    out.saveFolder = std::move(*folder);
    const auto copy = MarkJson::readFlag(json, "copyOnCapture", error);
    if (!copy) return std::nullopt;
    out.copyOnCapture = *copy;
    auto preset = MarkJson::readText(json, "exportPreset", error);
    if (!preset) return std::nullopt;
    out.exportPreset = std::move(*preset);
    auto color = MarkJson::readText(json, "color", error);
    if (!color) return std::nullopt;
    out.color = std::move(*color);
    const auto stroke = numberOrNull(json, "strokePoints", error);
    if (!stroke) return std::nullopt;
    out.strokePoints = *stroke;

    const nlohmann::json* frame = findMember(json, "frame");
    if (!frame) return memberFailed(error, "frame", "is missing");
    // Numbers of the frame stored as null read as not a number, like the stroke.
    nlohmann::json frameJson = *frame;
    // BackgroundFrame::fromJson wants numbers, so nulls are replaced before it runs, in a copy
    // that leaves the caller's JSON alone. A missing member is not filled in, and a frame that is
    // no object goes on unchanged; both are refused there.
    if (frameJson.is_object())
        for (const char* member : {"padding", "cornerRadius", "shadow"})
            if (auto it = frameJson.find(member); it != frameJson.end() && it->is_null())
                *it = std::numeric_limits<double>::quiet_NaN();
    std::optional<BackgroundFrame> decoded = BackgroundFrame::fromJson(frameJson, &why);
    if (!decoded) return memberFailed(error, "frame", "is not a frame: " + why);
    out.frame = std::move(*decoded);
    return out;
}

} // namespace tocka
