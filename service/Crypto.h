#pragma once
// The account data's encryption, shared with the game's host: a key pair of two Base64 texts (64 bytes
// each once decoded) names one 32-byte key, SHA-256 of the two decoded values one after the other; a
// text is sealed with ChaCha20-Poly1305 (IETF) under a random 12-byte nonce and travels as the Base64
// of nonce, cipher text and tag. Passwords are kept only as argon2id hashes.
#include <optional>
#include <string>

namespace service {

class AccountCipher {
public:
    // False when either text is not Base64 of 64 bytes.
    bool setKeyPair(const std::string& modulus, const std::string& delement);

    std::string seal(const std::string& plain) const;
    // Nothing when the text is not Base64, too short, or was not sealed under this key.
    std::optional<std::string> open(const std::string& sealed) const;

private:
    unsigned char key_[32] = {};
};

// Both false / empty when libsodium cannot work (out of memory).
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& hash, const std::string& password);

// N random bytes as lower-case hex, and as standard Base64.
std::string randomHex(size_t bytes);
std::string randomBase64(size_t bytes);

// libsodium's start-up; false when it cannot start.
bool initCrypto();

}  // namespace service
