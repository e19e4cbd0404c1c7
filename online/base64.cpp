/*
 * Converts bytes to Base64 text and back by regrouping bits: three bytes of 8 bits make four
 * characters of 6 bits. Encoding fills an incomplete last group with "=", and decoding works out
 * from the number of characters left how many bytes remain.
 */
#include "online/base64.h"

#include "engine/base/Base64.h"

const std::string base64::base64_chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

int sextet(unsigned char c) {
    return engine::base64Digit(c);
}

}  // namespace

std::string base64::base64_encode(const unsigned char* bytes, unsigned int length) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters.
    out.reserve((length + 2) / 3 * 4);
    unsigned int i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned int v = (unsigned(bytes[i]) << 16) | (unsigned(bytes[i + 1]) << 8) | bytes[i + 2];
        out += base64_chars[(v >> 18) & 63];
        out += base64_chars[(v >> 12) & 63];
        out += base64_chars[(v >> 6) & 63];
        out += base64_chars[v & 63];
    }
    const unsigned int rest = length - i;
    // A lone byte fills two characters, the second padded with zero bits: "M" (77) gives the
    // digits 19 and 16, so "TQ==".
    if (rest == 1) {
        const unsigned int v = unsigned(bytes[i]) << 16;
        out += base64_chars[(v >> 18) & 63];
        out += base64_chars[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const unsigned int v = (unsigned(bytes[i]) << 16) | (unsigned(bytes[i + 1]) << 8);
        out += base64_chars[(v >> 18) & 63];
        out += base64_chars[(v >> 12) & 63];
        out += base64_chars[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string base64::base64_decode(const std::string& text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    unsigned int group = 0;
    int count = 0;
    for (const char c : text) {
        const int value = sextet(static_cast<unsigned char>(c));
        if (value < 0) break;  // "=" and every other character end the text
        group = (group << 6) | static_cast<unsigned int>(value);
        if (++count == 4) {
            out += static_cast<char>((group >> 16) & 0xFF);
            out += static_cast<char>((group >> 8) & 0xFF);
            out += static_cast<char>(group & 0xFF);
            group = 0;
            count = 0;
        }
    }
    // Two characters hold 12 bits, of which the lowest 4 are padding: "TQ" is 1232, and 1232 >> 4
    // is 77, "M". A single leftover character is too short for a byte and is dropped.
    if (count == 2) {
        out += static_cast<char>((group >> 4) & 0xFF);
    } else if (count == 3) {
        out += static_cast<char>((group >> 10) & 0xFF);
        out += static_cast<char>((group >> 2) & 0xFF);
    }
    return out;
}
