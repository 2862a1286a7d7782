/*
 * Turns the text of an Ed25519 public key into its 32 raw bytes and checks signatures with them.
 * Parsing lets OpenSSL read the DER structure and then keeps just the raw bytes, so a parsed key
 * owns no OpenSSL object and can be copied and compared as plain data. Verification builds a fresh
 * OpenSSL key from those bytes on each call, so nothing is shared between calls. A failure of the
 * input or of the library comes back as no key or as false, without a reason.
 */
#include "core/update/feed_signature.h"

#include "core/foundation/base64.h"

#include <memory>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace tocka {
namespace {

constexpr std::size_t kSignatureSize = 64;
// A DER SubjectPublicKeyInfo of an Ed25519 key is 44 bytes; anything much larger is not one.
constexpr std::size_t kMaxKeyText = 256;

struct PKeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

} // namespace

std::optional<FeedPublicKey> FeedPublicKey::parse(std::string_view base64) {
    // Counts the text before whitespace is dropped: 44 DER bytes take 60 base64 characters, which
    // leaves 196 for line breaks and spaces.
    if (base64.size() > kMaxKeyText) return std::nullopt;
    std::string compact;
    for (char c : base64)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') compact.push_back(c);
    std::optional<std::string> der = Base64::decode(compact);
    if (!der || der->empty()) return std::nullopt;

    // d2i_PUBKEY moves p past the bytes it has read, so p must be a pointer of its own; the
    // trailing-bytes check below compares it with the end of the buffer.
    const auto* p = reinterpret_cast<const unsigned char*>(der->data());
    std::unique_ptr<EVP_PKEY, PKeyFree> pkey(d2i_PUBKEY(nullptr, &p, long(der->size())));
    if (!pkey) return std::nullopt;
    // Trailing bytes after the key would mean the text is something else.
    if (p != reinterpret_cast<const unsigned char*>(der->data()) + der->size()) return std::nullopt;
    if (EVP_PKEY_id(pkey.get()) != EVP_PKEY_ED25519) return std::nullopt;

    FeedPublicKey key;
    // Goes in as the room in the buffer and comes back as the number of bytes written, hence the
    // second comparison.
    std::size_t length = key.bytes.size();
    if (EVP_PKEY_get_raw_public_key(pkey.get(), key.bytes.data(), &length) != 1 || length != key.bytes.size())
        return std::nullopt;
    return key;
}

bool FeedSignature::verify(const FeedPublicKey& key, std::string_view message, std::string_view signature) {
    // Expects the raw signature bytes, so base64 text must be decoded by the caller first.
    if (signature.size() != kSignatureSize) return false;
    std::unique_ptr<EVP_PKEY, PKeyFree> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.bytes.data(), key.bytes.size()));
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx) return false;
    // Ed25519 signs the message itself: no separate digest, one-shot verification.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

} // namespace tocka
