#include "service/Crypto.h"

#include <sodium.h>

#include <vector>

namespace service {

namespace {

std::optional<std::vector<unsigned char>> fromBase64(const std::string& text) {
    std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
    size_t length = 0;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    out.resize(length);
    return out;
}

std::string toBase64(const unsigned char* bytes, size_t length) {
    std::string out(sodium_base64_ENCODED_LEN(length, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, length, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
}

constexpr size_t kNonce = crypto_aead_chacha20poly1305_IETF_NPUBBYTES;
constexpr size_t kTag = crypto_aead_chacha20poly1305_IETF_ABYTES;

}  // namespace

bool initCrypto() {
    return sodium_init() >= 0;
}

bool AccountCipher::setKeyPair(const std::string& modulus, const std::string& delement) {
    auto m = fromBase64(modulus);
    auto d = fromBase64(delement);
    if (!m || !d || m->size() != 64 || d->size() != 64) return false;
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    crypto_hash_sha256_update(&state, m->data(), m->size());
    crypto_hash_sha256_update(&state, d->data(), d->size());
    crypto_hash_sha256_final(&state, key_);
    sodium_memzero(m->data(), m->size());
    sodium_memzero(d->data(), d->size());
    return true;
}

std::string AccountCipher::seal(const std::string& plain) const {
    std::vector<unsigned char> out(kNonce + plain.size() + kTag);
    randombytes_buf(out.data(), kNonce);
    unsigned long long written = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(out.data() + kNonce, &written,
                                              reinterpret_cast<const unsigned char*>(plain.data()),
                                              plain.size(), nullptr, 0, nullptr, out.data(), key_);
    return toBase64(out.data(), kNonce + static_cast<size_t>(written));
}

std::optional<std::string> AccountCipher::open(const std::string& sealed) const {
    auto bytes = fromBase64(sealed);
    if (!bytes || bytes->size() < kNonce + kTag) return std::nullopt;
    std::string plain(bytes->size() - kNonce - kTag, '\0');
    unsigned long long length = 0;
    if (crypto_aead_chacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &length,
                                                  nullptr, bytes->data() + kNonce, bytes->size() - kNonce,
                                                  nullptr, 0, bytes->data(), key_) != 0)
        return std::nullopt;
    plain.resize(static_cast<size_t>(length));
    return plain;
}

std::string hashPassword(const std::string& password) {
    char out[crypto_pwhash_STRBYTES];
    // The interactive limits: about 64 MiB and a few tens of milliseconds a login.
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return std::string();
    return out;
}

bool verifyPassword(const std::string& hash, const std::string& password) {
    if (hash.empty()) return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string randomHex(size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    std::string out(bytes * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), raw.data(), raw.size());
    out.resize(bytes * 2);
    return out;
}

std::string randomBase64(size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    return toBase64(raw.data(), raw.size());
}

}  // namespace service
