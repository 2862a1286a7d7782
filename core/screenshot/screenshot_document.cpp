/*
 * Edits, lays out and stores a capture's marks as one ordered list. Looking up an id walks the
 * list forwards and takes the first match, while hit testing walks it backwards so that the mark
 * on top wins. Step numbers live in the marks themselves and are only put back in sequence by
 * renumberSteps(), which remove() calls after taking out a step. Decoding stops at the first
 * member that fails and returns none, so no half-read document gets out.
 */
#include "core/screenshot/screenshot_document.h"

#include <algorithm>
#include <cmath>

#include "core/click/ripple_look.h"
#include "core/foundation/decode_failure.h"

namespace tocka {

const std::array<BackgroundFrame, 6>& BackgroundFrame::presets() {
    using F = BackgroundFrame::Fill;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The solid looks carry their colour twice; fromJson demands color2 for either fill.
    static const std::array<BackgroundFrame, 6> kPresets{{
        {F::gradient, "#FF5A1F", "#FFB547", 96, 20, 40},
        {F::gradient, "#2F5BFF", "#8A5BFF", 96, 20, 40},
        {F::gradient, "#19C39C", "#2F9BFF", 96, 20, 40},
        {F::gradient, "#FF6FA5", "#FFC4A8", 96, 20, 40},
        {F::solid, "#FBF7F0", "#FBF7F0", 96, 20, 40},
        {F::solid, "#1B1A17", "#1B1A17", 96, 20, 40},
    }};
    return kPresets;
}

FrameLayout BackgroundFrame::layout(ShotSize imageSize) const {
    double p = std::round(padding); // halves away from zero
    // The negated test also catches NaN, for which every ordered comparison is false. Padding 95.5
    // rounds to 96, so an 800 by 600 image sits at (96, 96) on a canvas of 992 by 792.
    if (!(p >= 0)) p = 0;
    return {{imageSize.width + 2 * p, imageSize.height + 2 * p}, {p, p, imageSize.width, imageSize.height}};
}

nlohmann::json BackgroundFrame::toJson() const {
    return {{"fill", std::string(toRaw(fill))}, {"color1", color1},       {"color2", color2},
            {"padding", padding},               {"cornerRadius", cornerRadius}, {"shadow", shadow}};
}

std::optional<BackgroundFrame> BackgroundFrame::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the frame is not a JSON object");
    BackgroundFrame out;
    const auto fillText = MarkJson::readText(json, "fill", error);
    if (!fillText) return std::nullopt;
    const std::optional<Fill> fill = fromRaw<Fill>(*fillText);
    if (!fill) return memberFailed(error, "fill", "is neither \"solid\" nor \"gradient\"");
    out.fill = *fill;
    auto color1 = MarkJson::readText(json, "color1", error);
    if (!color1) return std::nullopt;
    auto color2 = MarkJson::readText(json, "color2", error);
    if (!color2) return std::nullopt;
    out.color1 = std::move(*color1);
    out.color2 = std::move(*color2);
    // The pointers lead into `out`, so each number lands in its own field. No range is checked
    // here; ScreenshotSettings::effectiveFrame() does that for the frame in the settings.
    for (auto [key, field] : {std::pair{"padding", &out.padding}, std::pair{"cornerRadius", &out.cornerRadius},
                              std::pair{"shadow", &out.shadow}}) {
        const auto value = MarkJson::readNumber(json, key, error);
        if (!value) return std::nullopt;
        *field = *value;
    }
    return out;
}

ScreenshotDocument ScreenshotDocument::make(std::int64_t pixelWidth, std::int64_t pixelHeight, double scale,
                                            std::vector<Annotation> annotations,
                                            std::optional<BackgroundFrame> frame) {
    return {pixelWidth, pixelHeight, scale >= 1 ? scale : 1.0, std::move(annotations), std::move(frame)};
}

FrameLayout ScreenshotDocument::layout(bool framed) const {
    if (framed && frame) return frame->layout(pixelSize());
    return {pixelSize(), pixelBounds()};
}

// The pointer leads into the vector, so adding or removing marks can leave it dangling. Null when
// no mark has the id.
const Annotation* ScreenshotDocument::annotation(const Uuid& id) const {
    for (const Annotation& mark : annotations)
        if (mark.id == id) return &mark;
    return nullptr;
}

void ScreenshotDocument::update(const Uuid& id, const std::function<void(Annotation&)>& edit) {
    for (Annotation& mark : annotations)
        if (mark.id == id) return edit(mark);
}

void ScreenshotDocument::move(const Uuid& id, double dx, double dy) {
    update(id, [&](Annotation& mark) { mark.move(dx, dy); });
}

void ScreenshotDocument::remove(const Uuid& id) {
    const Annotation* first = annotation(id);
    if (!first) return;
    // Has to be read before the erase, which shifts or destroys the element `first` points at.
    const bool wasStep = first->is<StepMark>();
    std::erase_if(annotations, [&](const Annotation& mark) { return mark.id == id; });
    if (wasStep) renumberSteps();
}

void ScreenshotDocument::renumberSteps() {
    // Numbers already there are overwritten: of steps 1, 2, 5, removing the 2 leaves 1 and 5,
    // which become 1 and 2. Other kinds of mark in between use up no number.
    std::int64_t next = 1;
    for (Annotation& mark : annotations)
        if (auto* step = std::get_if<StepMark>(&mark.shape)) step->number = next++;
}

std::vector<std::int64_t> ScreenshotDocument::stepNumbers() const {
    std::vector<std::int64_t> numbers;
    for (const Annotation& mark : annotations)
        if (const auto* step = std::get_if<StepMark>(&mark.shape)) numbers.push_back(step->number);
    return numbers;
}

std::int64_t ScreenshotDocument::nextStepNumber() const {
    const std::vector<std::int64_t> numbers = stepNumbers();
    if (numbers.empty()) return 1;
    // Goes by the largest number, not the count or the last one: steps 7 and 2 give 8.
    return *std::max_element(numbers.begin(), numbers.end()) + 1;
}

std::optional<Uuid> ScreenshotDocument::hitTest(ShotPoint p, double tolerance, const TextMeasure* measure) const {
    for (auto it = annotations.rbegin(); it != annotations.rend(); ++it)
        if (it->hitTest(p, tolerance, measure)) return it->id;
    return std::nullopt;
}

nlohmann::json ScreenshotDocument::toJson() const {
    // Made an array explicitly: a default json value is null, and a document without marks would
    // then be refused by fromJson.
    nlohmann::json marks = nlohmann::json::array();
    for (const Annotation& mark : annotations) marks.push_back(mark.toJson());
    nlohmann::json json{{"pixelWidth", pixelWidth}, {"pixelHeight", pixelHeight}, {"scale", scale},
                        {"annotations", std::move(marks)}};
    if (frame) json["frame"] = frame->toJson();
    return json;
}

std::optional<ScreenshotDocument> ScreenshotDocument::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the document is not a JSON object");
    ScreenshotDocument out;
    const auto width = MarkJson::readWhole(json, "pixelWidth", error);
    if (!width) return std::nullopt;
    const auto height = MarkJson::readWhole(json, "pixelHeight", error);
    if (!height) return std::nullopt;
    const auto scale = MarkJson::readNumber(json, "scale", error);
    if (!scale) return std::nullopt;
    out.pixelWidth = *width;
    out.pixelHeight = *height;
    out.scale = *scale;
    const nlohmann::json* marks = findMember(json, "annotations");
    if (!marks) return memberFailed(error, "annotations", "is missing");
    if (!marks->is_array()) return memberFailed(error, "annotations", "is not an array");
    for (const nlohmann::json& entry : *marks) {
        // One unreadable mark fails the whole document; it is not skipped.
        std::optional<Annotation> mark = Annotation::fromJson(entry, error);
        if (!mark) return std::nullopt;
        out.annotations.push_back(std::move(*mark));
    }
    // Only a missing or null frame counts as none. One that is present but malformed fails the
    // document.
    if (const nlohmann::json* frame = findMember(json, "frame"); frame && !frame->is_null()) {
        out.frame = BackgroundFrame::fromJson(*frame, error);
        if (!out.frame) return std::nullopt;
    }
    return out;
}

} // namespace tocka
