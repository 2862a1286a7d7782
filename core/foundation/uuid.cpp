/*
 * Makes, prints and reads UUIDs held as 16 bytes. A new one is filled with random bytes, then six
 * of its bits are overwritten to mark version and variant before it is returned. Printing and
 * parsing follow the same layout, one by byte index and the other by text position, so a change to
 * one needs the matching change in the other.
 */
#include "core/foundation/uuid.h"

#include <cerrno>
#include <cstddef>
#include <random>
#include <sys/random.h>

namespace tocka {
namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Positions in the text where a hyphen stands.
constexpr bool isHyphenPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void fillRandom(std::uint8_t* out, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so each
        // round continues at the first unfilled byte.
        ssize_t got = getrandom(out + filled, size - filled, 0);
        if (got > 0) {
            filled += std::size_t(got);
        } else if (got < 0 && errno != EINTR) {
            break;
        }
    }
    if (filled == size) return;
    // getrandom unavailable (very old kernel or a seccomp filter): the library's device source.
    std::random_device device;
    for (; filled < size; ++filled) out[filled] = std::uint8_t(device());
}
} // namespace

Uuid Uuid::random() {
    Uuid uuid;
    fillRandom(uuid.bytes.data(), uuid.bytes.size());
    // Only the high four bits change: 0xE5 becomes 0x45, and the low digit stays random.
    uuid.bytes[6] = std::uint8_t((uuid.bytes[6] & 0x0F) | 0x40); // version 4
    uuid.bytes[8] = std::uint8_t((uuid.bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return uuid;
}

std::string Uuid::text() const {
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(kHexDigits[bytes[i] >> 4]);
        out.push_back(kHexDigits[bytes[i] & 0x0F]);
    }
    return out;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Uuid uuid;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int high = hexValue(text[i]);
        // Each group between hyphens has an even number of digits, so a pair never straddles a
        // hyphen and i + 1 stays inside the 36 characters.
        int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        uuid.bytes[byte++] = std::uint8_t(high << 4 | low);
        i += 2;
    }
    return uuid;
}

std::string newUuidText() { return Uuid::random().text(); }

} // namespace tocka
