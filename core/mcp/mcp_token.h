#pragma once
// The bearer token of the local MCP endpoint: a per-installation secret of 32 random bytes in
// lower-case hexadecimal (64 characters), made at run time, never built in.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tocka::MCPHTTPGate {

inline constexpr std::size_t tokenRandomBytes = 32;

// Fills the buffer with cryptographically secure random bytes; false when it cannot.
using SecureRandomFill = std::function<bool(unsigned char* out, std::size_t size)>;

// The kernel's random source (getrandom(2), retried on interruption). No weaker fallback.
bool systemRandomFill(unsigned char* out, std::size_t size);

// A fresh token, or none when the random source fails: never a weak token.
std::optional<std::string> newToken(const SecureRandomFill& fill = systemRandomFill);

// Whether the two texts are the same non-empty token. The time depends only on the length, not
// on where the first difference lies; texts of different lengths or empty ones never match.
bool tokensEqual(std::string_view a, std::string_view b);

} // namespace tocka::MCPHTTPGate
