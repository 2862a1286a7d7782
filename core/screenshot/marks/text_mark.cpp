/*
 * Handles a text mark whose box is worked out from the string and font size on each call, so it
 * follows any change to either without a separate update.
 */
#include "core/screenshot/marks/text_mark.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tocka {

ShotRect TextMark::bounds(const MarkContext& context) const {
    // Stands in when the context has no measure, and ignores the string: font size 25 gives a box
    // 13 wide and 25 high.
    ShotSize size{std::ceil(0.5 * fontSize), fontSize};
    if (context.measure) size = context.measure->size(string, fontSize);
    return {origin.x, origin.y, size.width, size.height};
}

bool TextMark::hitTest(ShotPoint p, double tolerance, const MarkContext& context) const {
    return bounds(context).grown(tolerance).contains(p);
}

void TextMark::move(double dx, double dy) { origin = {origin.x + dx, origin.y + dy}; }

void TextMark::reshape(ShotPoint, ShotPoint) {}

bool TextMark::isDegenerate() const {
    // An empty string counts as well, since all_of holds over no elements. The parameter is
    // unsigned because std::isspace is undefined for negative values other than EOF.
    return std::all_of(string.begin(), string.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

nlohmann::json TextMark::toJson() const {
    return {{"origin", MarkJson::point(origin)}, {"string", string}, {"fontSize", fontSize}};
}

std::optional<TextMark> TextMark::fromJson(const nlohmann::json& json, std::string* error) {
    const auto origin = MarkJson::readPoint(json, "origin", error);
    if (!origin) return std::nullopt;
    auto string = MarkJson::readText(json, "string", error);
    if (!string) return std::nullopt;
    const auto fontSize = MarkJson::readNumber(json, "fontSize", error);
    if (!fontSize) return std::nullopt;
    return TextMark{*origin, std::move(*string), *fontSize};
}

} // namespace tocka
