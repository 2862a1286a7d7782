#pragma once
// Ed25519 signatures over the exact bytes of the update feed, checked with OpenSSL libcrypto.
// The public key that the build carries is the base64 body of a PEM public key (DER
// SubjectPublicKeyInfo); signatures are the 64 raw signature bytes in base64.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tocka {

struct FeedPublicKey {
    std::array<std::uint8_t, 32> bytes{}; // the raw Ed25519 key

    bool operator==(const FeedPublicKey&) const = default;

    // The key from the base64 body of a PEM "PUBLIC KEY" (spaces, tabs and line breaks between
    // the characters are allowed); none unless it is exactly one Ed25519 key.
    static std::optional<FeedPublicKey> parse(std::string_view base64);
};

struct FeedSignature {
    // True only when `signature` is a valid Ed25519 signature of exactly `message` under `key`.
    static bool verify(const FeedPublicKey& key, std::string_view message, std::string_view signature);
};

} // namespace tocka
