#pragma once

#include <optional>
#include <string>

namespace tocka {

// Record decoders say why they refused a record through an optional out-parameter. This sets it and
// gives the empty result, which converts to any std::optional.
inline std::nullopt_t decodeFailed(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return std::nullopt;
}

} // namespace tocka
