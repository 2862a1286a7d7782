#pragma once
// Raw string values of enumerations, the one way enums meet JSON.
//
//   enum class RippleStyle { ring, doubleRing };
//   template <> inline constexpr EnumStrings<RippleStyle, 2> kEnumStrings<RippleStyle>{{{
//       {RippleStyle::ring, "ring"}, {RippleStyle::doubleRing, "double"}}}};
//   toRaw(RippleStyle::ring) == "ring";  fromRaw<RippleStyle>("double") == RippleStyle::doubleRing
//   and TOCKA_JSON_ENUM(RippleStyle) gives nlohmann to_json/from_json (strict: unknown text throws).

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace tocka {

template <typename E, std::size_t N>
struct EnumStrings {
    std::array<std::pair<E, std::string_view>, N> pairs;
};

template <typename E>
inline constexpr int kEnumStrings = 0; // specialise for each enum

template <typename E>
std::string_view toRaw(E value) {
    for (const auto& [e, s] : kEnumStrings<E>.pairs)
        if (e == value) return s;
    return {};
}

template <typename E>
std::optional<E> fromRaw(std::string_view raw) {
    for (const auto& [e, s] : kEnumStrings<E>.pairs)
        if (s == raw) return e;
    return std::nullopt;
}

} // namespace tocka

// Declares nlohmann to_json/from_json for an enum with kEnumStrings; decoding an unknown raw
// value throws nlohmann::json::other_error, which strict decoders turn into an error value.
#define TOCKA_JSON_ENUM(E)                                                                       \
    inline void to_json(nlohmann::json& j, const E& e) { j = std::string(::tocka::toRaw(e)); }   \
    inline void from_json(const nlohmann::json& j, E& e) {                                       \
        if (!j.is_string())                                                                      \
            throw nlohmann::json::type_error::create(302, "expected a string for " #E, &j);      \
        auto v = ::tocka::fromRaw<E>(j.get_ref<const std::string&>());                           \
        if (!v) throw nlohmann::json::other_error::create(501, "unknown " #E " value", &j);      \
        e = *v;                                                                                  \
    }
