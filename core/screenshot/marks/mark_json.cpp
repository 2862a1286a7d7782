/*
 * Holds the small JSON readers and writers that marks and export presets are built from. Each
 * reader finds the member, checks its type and only then converts it. On failure it reports the
 * key and the reason through memberFailed and gives no value, so callers can simply return nothing
 * and keep the message.
 */
#include "core/screenshot/marks/mark_json.h"

#include "core/foundation/decode_failure.h"
#include "core/foundation/json_numbers.h"

namespace tocka::MarkJson {

namespace {

// The array and size tests come before the indexing, and the number tests before get, which throws
// on a wrong type. Whole and fractional numbers both pass, as in [3, 4.5]. No message is set here
// because the key isn't known; the callers word it.
std::optional<ShotPoint> pointFrom(const nlohmann::json& value) {
    if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number())
        return std::nullopt;
    return ShotPoint{value[0].get<double>(), value[1].get<double>()};
}

} // namespace

nlohmann::json point(ShotPoint p) { return nlohmann::json::array({p.x, p.y}); }

// Origin and size are two nested pairs, the form readRect expects: x 10, y 20, width 300, height
// 200 becomes [[10, 20], [300, 200]].
nlohmann::json rect(const ShotRect& r) {
    return nlohmann::json::array({nlohmann::json::array({r.x, r.y}), nlohmann::json::array({r.width, r.height})});
}

std::optional<ShotPoint> readPoint(const nlohmann::json& object, std::string_view key, std::string* error) {
    const nlohmann::json* value = findMember(object, key);
    if (!value) return memberFailed(error, key, "is missing");
    std::optional<ShotPoint> p = pointFrom(*value);
    if (!p) return memberFailed(error, key, "is not a point [x, y]");
    return p;
}

std::optional<ShotRect> readRect(const nlohmann::json& object, std::string_view key, std::string* error) {
    const nlohmann::json* value = findMember(object, key);
    if (!value) return memberFailed(error, key, "is missing");
    // Both halves reuse the point reader, as a size is also a pair of numbers. A wrong outer form
    // or a bad half falls through to the same message below.
    if (value->is_array() && value->size() == 2) {
        const std::optional<ShotPoint> origin = pointFrom((*value)[0]);
        const std::optional<ShotPoint> size = pointFrom((*value)[1]);
        if (origin && size) return ShotRect{origin->x, origin->y, size->x, size->y};
    }
    return memberFailed(error, key, "is not a rectangle [[x, y], [width, height]]");
}

// A whole number is converted, so 4 reads as 4.0, but the text "4" is refused.
std::optional<double> readNumber(const nlohmann::json& object, std::string_view key, std::string* error) {
    const nlohmann::json* value = findMember(object, key);
    if (!value) return memberFailed(error, key, "is missing");
    if (!value->is_number()) return memberFailed(error, key, "is not a number");
    return value->get<double>();
}

std::optional<std::string> readText(const nlohmann::json& object, std::string_view key, std::string* error) {
    const nlohmann::json* value = findMember(object, key);
    if (!value) return memberFailed(error, key, "is missing");
    if (!value->is_string()) return memberFailed(error, key, "is not a string");
    return value->get<std::string>();
}

// Only JSON's true and false are taken; 0 and 1 are refused.
std::optional<bool> readFlag(const nlohmann::json& object, std::string_view key, std::string* error) {
    const nlohmann::json* value = findMember(object, key);
    if (!value) return memberFailed(error, key, "is missing");
    if (!value->is_boolean()) return memberFailed(error, key, "is not true or false");
    return value->get<bool>();
}

std::optional<std::int64_t> readWhole(const nlohmann::json& object, std::string_view key, std::string* error) {
    const nlohmann::json* value = findMember(object, key);
    if (!value) return memberFailed(error, key, "is missing");
    // What counts as whole is decided by JsonNumbers::wholeNumber; an empty result from it becomes
    // the error below.
    std::optional<std::int64_t> whole = JsonNumbers::wholeNumber(*value);
    if (!whole) return memberFailed(error, key, "is not a whole number");
    return whole;
}

} // namespace tocka::MarkJson
