#pragma once
// One mark on a screenshot: its identity, its kind and geometry (one of seven shapes), its colour
// as hex text and its line width in pixels; and the editor's tools with the mark each makes.
// Each shape's own rules (bounds, hit test, move, reshape, when it is too small to keep, its JSON
// payload) live in marks/; this file only dispatches to them.
//
// JSON: {"id": "<UUID>", "shape": {"<case>": {payload}}, "color": "#RRGGBB", "lineWidth": n}.
// A shape object must hold exactly one case name; other keys are ignored.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/foundation/enum_strings.h"
#include "core/foundation/uuid.h"
#include "core/screenshot/marks/arrow_mark.h"
#include "core/screenshot/marks/box_mark.h"
#include "core/screenshot/marks/redact_mark.h"
#include "core/screenshot/marks/ripple_mark.h"
#include "core/screenshot/marks/spotlight_mark.h"
#include "core/screenshot/marks/step_mark.h"
#include "core/screenshot/marks/text_mark.h"

namespace tocka {

using AnnotationShape =
    std::variant<ArrowMark, BoxMark, TextMark, RedactMark, StepMark, SpotlightMark, RippleMark>;

namespace AnnotationShapeJson {
inline constexpr std::string_view kInvalidKeys = "Invalid number of keys found, expected one.";
nlohmann::json toJson(const AnnotationShape& shape);
std::optional<AnnotationShape> fromJson(const nlohmann::json& json, std::string* error = nullptr);
} // namespace AnnotationShapeJson

struct Annotation {
    Uuid id;
    AnnotationShape shape;
    std::string color;
    double lineWidth = 0;

    bool operator==(const Annotation&) const = default;

    // max(7 × lineWidth, 20).
    static double stepDiameter(double lineWidth) { return StepMark::diameter(lineWidth); }

    // `measure` sizes text marks; without one a text covers half its font size square.
    ShotRect bounds(const TextMeasure* measure = nullptr) const;
    bool hitTest(ShotPoint p, double tolerance, const TextMeasure* measure = nullptr) const;
    void move(double dx, double dy);
    void reshape(ShotPoint start, ShotPoint current);
    bool isDegenerate() const;

    template <typename Mark>
    bool is() const { return std::holds_alternative<Mark>(shape); }

    nlohmann::json toJson() const;
    static std::optional<Annotation> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

enum class AnnotationTool { select, arrow, box, text, blur, pixelate, step, spotlight, ripple };

template <>
inline constexpr EnumStrings<AnnotationTool, 9> kEnumStrings<AnnotationTool>{{{
    {AnnotationTool::select, "select"},
    {AnnotationTool::arrow, "arrow"},
    {AnnotationTool::box, "box"},
    {AnnotationTool::text, "text"},
    {AnnotationTool::blur, "blur"},
    {AnnotationTool::pixelate, "pixelate"},
    {AnnotationTool::step, "step"},
    {AnnotationTool::spotlight, "spotlight"},
    {AnnotationTool::ripple, "ripple"},
}}};
TOCKA_JSON_ENUM(AnnotationTool)

namespace AnnotationTools {
// In declaration order, the order of the tool palette.
inline constexpr std::array<AnnotationTool, 9> allCases{
    AnnotationTool::select, AnnotationTool::arrow,    AnnotationTool::box,
    AnnotationTool::text,   AnnotationTool::blur,     AnnotationTool::pixelate,
    AnnotationTool::step,   AnnotationTool::spotlight, AnnotationTool::ripple};

std::string_view title(AnnotationTool tool);
// The symbol name the drawn icon set knows the tool's picture by.
std::string_view symbol(AnnotationTool tool);
// The letter that picks the tool on the canvas.
char key(AnnotationTool tool);
// The tool that letter picks (lower case), none for any other.
std::optional<AnnotationTool> forKey(char letter);
// Whether the tool shapes its mark by dragging (else the mark is placed by a click).
bool createsByDragging(AnnotationTool tool);
} // namespace AnnotationTools

} // namespace tocka
