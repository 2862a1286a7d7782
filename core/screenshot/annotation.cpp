/*
 * Passes every operation on a mark to whichever shape type its variant holds, and turns marks into
 * JSON and back. The geometry calls that need it first pack the line width and the text measure
 * into a MarkContext, so the shapes themselves store neither. Decoding runs from the outside in:
 * Annotation::fromJson hands the shape member to AnnotationShapeJson::fromJson, which counts the
 * case names before readShapeCase tries each type. The first failure ends the decoding and leaves
 * its message in the error text. The tool facts at the end are a constant table indexed by the
 * enum's value.
 */
#include "core/screenshot/annotation.h"

#include <initializer_list>

#include "core/foundation/decode_failure.h"

namespace tocka {

namespace {

// Gives false only when the key of Mark is there but its payload can't be read. An absent key
// counts as success and leaves `out` and `found` alone, so the caller can chain one call per shape
// type.
template <typename Mark>
bool readShapeCase(const nlohmann::json& object, std::optional<AnnotationShape>& out, std::string* error,
                   int& found) {
    const nlohmann::json* payload = findMember(object, Mark::kCaseName);
    if (!payload) return true;
    ++found;
    if (found > 1) return true;
    // The comma drops what memberFailed returns: the call is made for its message, and the
    // function's own result is the false after it.
    if (!payload->is_object()) return memberFailed(error, Mark::kCaseName, "is not an object"), false;
    std::string why;
    std::optional<Mark> mark = Mark::fromJson(*payload, &why);
    // The reason from the payload's own reader is wrapped under the case name, so the message
    // tells which shape it belongs to.
    if (!mark) return memberFailed(error, Mark::kCaseName, why), false;
    out = std::move(*mark);
    return true;
}

} // namespace

namespace AnnotationShapeJson {

nlohmann::json toJson(const AnnotationShape& shape) {
    return std::visit(
        [](const auto& mark) {
            nlohmann::json object = nlohmann::json::object();
            // The visitor gets a const reference, and decay_t strips that off to reach the type's
            // static case name. An arrow becomes {"arrow": {...}}, the one-key form that fromJson
            // expects.
            object[std::string(std::decay_t<decltype(mark)>::kCaseName)] = mark.toJson();
            return object;
        },
        shape);
}

std::optional<AnnotationShape> fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the shape is not a JSON object");
    int cases = 0;
    // Names are counted before any payload is read, so a wrong number of cases is reported as
    // such, whatever the payloads hold. {"arrow": {}, "box": {}} counts 2 and {} counts 0, and
    // both are refused; {"arrow": {}, "note": 1} counts 1 and goes on.
    for (std::string_view name : {ArrowMark::kCaseName, BoxMark::kCaseName, TextMark::kCaseName, RedactMark::kCaseName,
                                  StepMark::kCaseName, SpotlightMark::kCaseName, RippleMark::kCaseName})
        cases += json.contains(name) ? 1 : 0;
    if (cases != 1) return decodeFailed(error, std::string(kInvalidKeys));
    std::optional<AnnotationShape> out;
    int found = 0;
    // The && chain stops at the first payload that fails, so no later call can replace its
    // message. A new shape type needs an entry both here and in the list of names above.
    const bool ok = readShapeCase<ArrowMark>(json, out, error, found) &&
                    readShapeCase<BoxMark>(json, out, error, found) &&
                    readShapeCase<TextMark>(json, out, error, found) &&
                    readShapeCase<RedactMark>(json, out, error, found) &&
                    readShapeCase<StepMark>(json, out, error, found) &&
                    readShapeCase<SpotlightMark>(json, out, error, found) &&
                    readShapeCase<RippleMark>(json, out, error, found);
    if (!ok) return std::nullopt;
    return out;
}

} // namespace AnnotationShapeJson

// The context is built anew on each call, so a changed line width shows in the next bounds or hit
// test. `measure` may be null and is passed on as it is.
ShotRect Annotation::bounds(const TextMeasure* measure) const {
    const MarkContext context{lineWidth, measure};
    return std::visit([&](const auto& mark) { return mark.bounds(context); }, shape);
}

bool Annotation::hitTest(ShotPoint p, double tolerance, const TextMeasure* measure) const {
    const MarkContext context{lineWidth, measure};
    return std::visit([&](const auto& mark) { return mark.hitTest(p, tolerance, context); }, shape);
}

// The visitor takes the mark by non-const reference, so the held shape changes in place and its
// kind stays the same.
void Annotation::move(double dx, double dy) {
    std::visit([&](auto& mark) { mark.move(dx, dy); }, shape);
}

void Annotation::reshape(ShotPoint start, ShotPoint current) {
    std::visit([&](auto& mark) { mark.reshape(start, current); }, shape);
}

// No context is passed: whether a mark is too small depends on its geometry or content and not on
// its line width.
bool Annotation::isDegenerate() const {
    return std::visit([](const auto& mark) { return mark.isDegenerate(); }, shape);
}

nlohmann::json Annotation::toJson() const {
    return {{"id", id.text()}, {"shape", AnnotationShapeJson::toJson(shape)}, {"color", color}, {"lineWidth", lineWidth}};
}

// Members are read in the order id, shape, color, lineWidth, and the first bad one decides the
// message. Nothing is built until all four have been read, so a caller never gets a half-filled
// mark.
std::optional<Annotation> Annotation::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the mark is not a JSON object");
    const auto idText = MarkJson::readText(json, "id", error);
    if (!idText) return std::nullopt;
    const std::optional<Uuid> id = Uuid::parse(*idText);
    if (!id) return memberFailed(error, "id", "is not a UUID");
    const nlohmann::json* shapeJson = findMember(json, "shape");
    if (!shapeJson) return memberFailed(error, "shape", "is missing");
    std::optional<AnnotationShape> shape = AnnotationShapeJson::fromJson(*shapeJson, error);
    if (!shape) return std::nullopt;
    auto color = MarkJson::readText(json, "color", error);
    if (!color) return std::nullopt;
    const auto lineWidth = MarkJson::readNumber(json, "lineWidth", error);
    if (!lineWidth) return std::nullopt;
    return Annotation{*id, std::move(*shape), std::move(*color), *lineWidth};
}

namespace AnnotationTools {

namespace {
struct ToolFacts {
    AnnotationTool tool;
    std::string_view title;
    std::string_view symbol;
    char key;
    bool dragging;
};
// The rows must stand in the enum's declaration order, because factsOf picks them by position:
// swapping two rows would give two tools each other's title, symbol, key and dragging flag. The
// letters must differ, since forKey returns the first match.
constexpr std::array<ToolFacts, 9> kToolFacts{{
    {AnnotationTool::select, "Select", "cursorarrow", 'v', false},
    {AnnotationTool::arrow, "Arrow", "arrow.up.right", 'a', true},
    {AnnotationTool::box, "Box", "rectangle", 'r', true},
    {AnnotationTool::text, "Text", "textformat", 't', false},
    {AnnotationTool::blur, "Blur", "drop.halffull", 'b', true},
    {AnnotationTool::pixelate, "Pixelate", "checkerboard.rectangle", 'p', true},
    {AnnotationTool::step, "Numbered step", "1.circle.fill", 'n', false},
    {AnnotationTool::spotlight, "Focus spotlight", "circle.dashed.inset.filled", 'f', true},
    {AnnotationTool::ripple, "Ripple mark", "smallcircle.filled.circle", 'k', false},
}};
// Precondition: `tool` is a declared enumerator, select (0) to ripple (8), as the index isn't
// checked.
const ToolFacts& factsOf(AnnotationTool tool) { return kToolFacts[static_cast<std::size_t>(tool)]; }
} // namespace

std::string_view title(AnnotationTool tool) { return factsOf(tool).title; }
std::string_view symbol(AnnotationTool tool) { return factsOf(tool).symbol; }
char key(AnnotationTool tool) { return factsOf(tool).key; }
bool createsByDragging(AnnotationTool tool) { return factsOf(tool).dragging; }

// Compares the letter exactly: 'n' gives step, while 'N' gives none, so the caller has to lower
// the case first.
std::optional<AnnotationTool> forKey(char letter) {
    for (const ToolFacts& facts : kToolFacts)
        if (facts.key == letter) return facts.tool;
    return std::nullopt;
}

} // namespace AnnotationTools

} // namespace tocka
