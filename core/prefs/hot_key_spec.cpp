#include "core/prefs/hot_key_spec.h"

#include <limits>
#include <string_view>

namespace tocka {

nlohmann::json HotKeySpec::toJson() const {
    return nlohmann::json{{"keyCode", keyCode}, {"modifiers", modifiers}, {"display", display}};
}

std::optional<HotKeySpec> HotKeySpec::fromJson(const nlohmann::json& json, std::string* error) {
    auto fail = [&](std::string_view problem) -> std::optional<HotKeySpec> {
        if (error) *error = std::string(problem);
        return std::nullopt;
    };
    if (!json.is_object()) return fail("not an object");

    HotKeySpec out;
    for (auto [key, field] : {std::pair<std::string_view, std::uint32_t HotKeySpec::*>{"keyCode", &HotKeySpec::keyCode},
                              std::pair<std::string_view, std::uint32_t HotKeySpec::*>{"modifiers", &HotKeySpec::modifiers}}) {
        auto it = json.find(key);
        if (it == json.end()) return fail("member \"" + std::string(key) + "\" is missing");
        // Integers only (no fractions, no booleans), within 0...2^32-1.
        bool fits = (it->is_number_unsigned() &&
                     it->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) ||
                    (it->is_number_integer() && it->get<std::int64_t>() >= 0 &&
                     it->get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max());
        if (!fits) return fail("member \"" + std::string(key) + "\" is not an unsigned 32-bit integer");
        out.*field = static_cast<std::uint32_t>(it->get<std::uint64_t>());
    }
    auto it = json.find("display");
    if (it == json.end()) return fail("member \"display\" is missing");
    if (!it->is_string()) return fail("member \"display\" is not a string");
    out.display = it->get<std::string>();
    return out;
}

} // namespace tocka
