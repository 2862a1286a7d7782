#pragma once
// Test helper: a fresh Ed25519 key made with OpenSSL, signing feeds the way the release script
// does, and the signed envelope the update server serves.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "core/update/feed_signature.h"

namespace tocka::testing {

class TestSigningKey {
public:
    TestSigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {
        if (!key_) throw std::runtime_error("Ed25519 key generation failed");
    }

    static std::string base64(std::string_view bytes) {
        std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
        const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
        out.resize(std::size_t(n));
        return out;
    }

    // The DER SubjectPublicKeyInfo in base64: the body of the PEM public key.
    std::string publicKeyBase64() const {
        unsigned char* der = nullptr;
        const int n = i2d_PUBKEY(key_.get(), &der);
        if (n <= 0) throw std::runtime_error("public key export failed");
        std::string text = base64(std::string_view(reinterpret_cast<const char*>(der), std::size_t(n)));
        OPENSSL_free(der);
        return text;
    }

    FeedPublicKey publicKey() const {
        auto key = FeedPublicKey::parse(publicKeyBase64());
        if (!key) throw std::runtime_error("own public key does not parse");
        return *key;
    }

    // The raw 64-byte signature of `message`.
    std::string sign(std::string_view message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        std::string signature(64, '\0');
        std::size_t length = signature.size();
        if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
            EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                           reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
            throw std::runtime_error("signing failed");
        signature.resize(length);
        return signature;
    }

    // {"feed": ..., "signature": ...} with the given (already encoded) members.
    static std::string envelope(std::string_view feedBase64, std::string_view signatureBase64) {
        return "{\"feed\": \"" + std::string(feedBase64) + "\", \"signature\": \"" + std::string(signatureBase64) +
               "\"}";
    }
    // The envelope of `feed` signed with this key.
    std::string signedEnvelope(std::string_view feed) const { return envelope(base64(feed), base64(sign(feed))); }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

} // namespace tocka::testing
