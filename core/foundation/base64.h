#pragma once
// Base64 with the standard alphabet and padding (RFC 4648). Decoding is strict: no white space,
// no characters after "=", and zero leftover bits, so each byte string has exactly one text.

#include <optional>
#include <string>
#include <string_view>

namespace tocka::Base64 {

std::string encode(std::string_view bytes);
std::optional<std::string> decode(std::string_view text);

} // namespace tocka::Base64
