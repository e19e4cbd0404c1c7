#pragma once
// The service's key file: "NAME=VALUE" lines with the service credential and the account key pair.
// A missing file is made with fresh random values, readable by its owner only, so a new installation
// never runs on values built into the code.
#include <string>

namespace service {

struct ServiceKeys {
    std::string credential;  // 12 random bytes: 16 Base64 characters
    std::string modulus;     // 64 random bytes each: 88 Base64 characters
    std::string delement;
};

// Reads FILE, or makes it when it does not exist; false with a message when it cannot.
bool loadOrCreateKeys(const std::string& file, ServiceKeys& keys, std::string& error);

}  // namespace service
