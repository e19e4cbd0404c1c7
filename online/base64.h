#pragma once
// Standard Base64 (RFC 4648, section 4) for the backup documents.
#include <string>

class base64 {
public:
    static const std::string base64_chars;

    // No line breaks; a final group of one or two bytes is padded with "==" or "=".
    static std::string base64_encode(const unsigned char* bytes, unsigned int length);
    // Reads up to the first "=" or the first character outside the alphabet and ignores the rest; a
    // final group of two or three characters gives one or two bytes, a lone character nothing.
    static std::string base64_decode(const std::string& text);
};
