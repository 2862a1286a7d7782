#pragma once
// UUIDs: random (version 4) identifiers in the standard text form with upper-case hex digits,
// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", the way stored records and scratch folder names carry
// them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tocka {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // A fresh random version-4 UUID from the kernel's random source (getrandom).
    static Uuid random();
    // The 36-character text: 8-4-4-4-12 upper-case hex digits.
    std::string text() const;
    // Reads the 36-character text form; hex digits of either case. None for anything else.
    static std::optional<Uuid> parse(std::string_view text);

    bool operator==(const Uuid&) const = default;
    auto operator<=>(const Uuid&) const = default;
};

// Uuid::random().text().
std::string newUuidText();

} // namespace tocka
