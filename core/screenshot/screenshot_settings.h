#pragma once
// The screenshot studio's one settings record: the three capture hot keys, where Save writes,
// whether every capture goes to the clipboard, the export preset's id, and the colour, stroke
// width and background frame the editor keeps from one window to the next. Stored as JSON under
// "tool.screenshot-studio" with keys named after the fields; a hot key that is not set is stored
// as null.
//
// A hand-edited record is taken as it is and made sane where it is used (the `effective`
// readers below), so nothing is written back unless the user changes something.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/prefs/hot_key_spec.h"
#include "core/screenshot/export_preset.h"
#include "core/screenshot/screenshot_document.h"

namespace tocka {

struct ScreenshotSettings {
    std::optional<HotKeySpec> areaHotKey;
    std::optional<HotKeySpec> windowHotKey;
    std::optional<HotKeySpec> screenHotKey;
    std::string saveFolder = defaultSaveFolder();
    bool copyOnCapture = false;
    std::string exportPreset = "original-png";
    std::string color = "#FF5A1F";
    double strokePoints = 4;
    BackgroundFrame frame = BackgroundFrame::presets()[0];

    // A stroke that is not a number equals nothing (so is never "unchanged").
    bool operator==(const ScreenshotSettings&) const = default;

    // The Pictures folder joined with "tocka Screenshots", a plain path.
    static std::string defaultSaveFolder();

    // The stroke held to 1...16; 4 when it is not a number.
    double effectiveStrokePoints() const;
    // The frame with padding, corner radius and shadow held to their sliders' ranges (0...200,
    // 0...40, 0...60 points; not a number: the low end).
    BackgroundFrame effectiveFrame() const;
    const ExportPreset& effectivePreset() const { return ExportPreset::named(exportPreset); }

    nlohmann::json toJson() const;
    // Missing hot keys are none; the six others are required with their kinds. A stroke or frame
    // number stored as null (what a not-a-number becomes in JSON) reads as not a number.
    static std::optional<ScreenshotSettings> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
