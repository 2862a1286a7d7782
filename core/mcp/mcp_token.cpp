/*
 * Makes the endpoint's bearer token from random bytes and compares tokens in a time that does not
 * reveal where they differ.
 */
#include "core/mcp/mcp_token.h"

#include <array>
#include <cerrno>

#include <openssl/crypto.h>
#include <sys/random.h>

namespace tocka::MCPHTTPGate {

bool systemRandomFill(unsigned char* out, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        // getrandom may deliver fewer bytes than asked for, so each round requests only the rest,
        // behind what is already filled.
        const ssize_t got = getrandom(out + filled, size - filled, 0);
        if (got > 0) {
            filled += std::size_t(got);
        } else if (got < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> newToken(const SecureRandomFill& fill) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::array<unsigned char, tokenRandomBytes> bytes{};
    // An empty std::function would throw when called, so it is tested first.
    if (!fill || !fill(bytes.data(), bytes.size())) return std::nullopt;
    std::string token;
    token.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        // High half first: the byte 0xAF becomes "af".
        token.push_back(kHex[byte >> 4]);
        token.push_back(kHex[byte & 0x0F]);
    }
    // A plain memset on a buffer about to die may be optimised away; OPENSSL_cleanse is not.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return token;
}

bool tokensEqual(std::string_view a, std::string_view b) {
    // The lengths must match before the comparison, which reads a.size() bytes from both texts.
    if (a.size() != b.size() || a.empty()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace tocka::MCPHTTPGate
