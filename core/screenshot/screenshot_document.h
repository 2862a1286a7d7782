#pragma once
// The editable content of one capture: the captured image's pixel size and scale, the marks
// drawn over it in order (first lowest), and an optional background frame. The image's pixels
// are not part of it. Plain values; the editor keeps whole copies as its undo history.
//
// JSON: {"pixelWidth", "pixelHeight", "scale", "annotations": [...], "frame": {...}}; "frame" is
// written only when there is one; a missing or null "frame" reads as none.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/foundation/enum_strings.h"
#include "core/screenshot/annotation.h"

namespace tocka {

struct FrameLayout {
    ShotSize canvasSize;
    ShotRect imageRect;
    bool operator==(const FrameLayout&) const = default;
};

struct BackgroundFrame {
    enum class Fill { solid, gradient };

    Fill fill = Fill::gradient;
    std::string color1;
    std::string color2;
    double padding = 0;      // pixels on every side
    double cornerRadius = 0; // of the image inside the frame
    double shadow = 0;       // blur radius of the shadow under the image; 0 draws none

    bool operator==(const BackgroundFrame&) const = default;

    // The six fixed looks, in menu order; every one has padding 96, corner radius 20, shadow 40.
    static const std::array<BackgroundFrame, 6>& presets();
    // The padding rounded half away from zero (negative or not a number: 0), the canvas grown by
    // it on every side, the image inside.
    FrameLayout layout(ShotSize imageSize) const;

    nlohmann::json toJson() const;
    static std::optional<BackgroundFrame> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

template <>
inline constexpr EnumStrings<BackgroundFrame::Fill, 2> kEnumStrings<BackgroundFrame::Fill>{{{
    {BackgroundFrame::Fill::solid, "solid"},
    {BackgroundFrame::Fill::gradient, "gradient"},
}}};

struct ScreenshotDocument {
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    double scale = 1;
    std::vector<Annotation> annotations;
    std::optional<BackgroundFrame> frame;

    bool operator==(const ScreenshotDocument&) const = default;

    // The fields as given, the scale raised to at least 1 (not a number: 1).
    static ScreenshotDocument make(std::int64_t pixelWidth, std::int64_t pixelHeight, double scale,
                                   std::vector<Annotation> annotations = {},
                                   std::optional<BackgroundFrame> frame = std::nullopt);

    ShotSize pixelSize() const { return {double(pixelWidth), double(pixelHeight)}; }
    ShotRect pixelBounds() const { return {0, 0, double(pixelWidth), double(pixelHeight)}; }
    // The frame's layout when `framed` and there is a frame; otherwise the bare image.
    FrameLayout layout(bool framed) const;

    const Annotation* annotation(const Uuid& id) const;
    void add(Annotation annotation) { annotations.push_back(std::move(annotation)); }
    // Runs `edit` on the first mark with that id; nothing without one.
    void update(const Uuid& id, const std::function<void(Annotation&)>& edit);
    void move(const Uuid& id, double dx, double dy);
    // Removes every mark with that id; when the first was a step, the steps are renumbered.
    void remove(const Uuid& id);
    // The steps numbered 1, 2, 3... in list order.
    void renumberSteps();
    std::vector<std::int64_t> stepNumbers() const;
    // The largest step number plus one; 1 without steps. Gaps are not filled.
    std::int64_t nextStepNumber() const;
    // The id of the topmost mark the point touches.
    std::optional<Uuid> hitTest(ShotPoint p, double tolerance, const TextMeasure* measure = nullptr) const;

    nlohmann::json toJson() const;
    // Strict; the stored scale is kept as it is, also below 1.
    static std::optional<ScreenshotDocument> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
