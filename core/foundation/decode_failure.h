#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tocka {

// Record decoders say why they refused a record through an optional out-parameter. This sets it and
// gives the empty result, which converts to any std::optional.
inline std::nullopt_t decodeFailed(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return std::nullopt;
}

// A member of a record is wrong: the reason becomes `member "key" problem`.
inline std::nullopt_t memberFailed(std::string* error, std::string_view key, std::string_view problem) {
    return decodeFailed(error, "member \"" + std::string(key) + "\" " + std::string(problem));
}

// The member `key` of a JSON object, or null when it has none.
inline const nlohmann::json* findMember(const nlohmann::json& object, std::string_view key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace tocka
