#pragma once
// The JSON pieces every mark's payload is made of: a point is [x, y], a rectangle
// [[x, y], [width, height]], numbers and texts as themselves. Readers give none and say why.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/screenshot/screenshot_geometry.h"
#include "core/screenshot/text_measure.h"

namespace tocka {

// What every mark's rules may need beside its own geometry.
struct MarkContext {
    double lineWidth = 0;
    const TextMeasure* measure = nullptr; // text marks only
};

namespace MarkJson {

nlohmann::json point(ShotPoint p);
nlohmann::json rect(const ShotRect& r);

// The member `key` of `object` read as that kind; none (with `error` set) when missing or wrong.
std::optional<ShotPoint> readPoint(const nlohmann::json& object, std::string_view key, std::string* error);
std::optional<ShotRect> readRect(const nlohmann::json& object, std::string_view key, std::string* error);
std::optional<double> readNumber(const nlohmann::json& object, std::string_view key, std::string* error);
std::optional<std::string> readText(const nlohmann::json& object, std::string_view key, std::string* error);
std::optional<bool> readFlag(const nlohmann::json& object, std::string_view key, std::string* error);
std::optional<std::int64_t> readWhole(const nlohmann::json& object, std::string_view key, std::string* error);

} // namespace MarkJson

} // namespace tocka
