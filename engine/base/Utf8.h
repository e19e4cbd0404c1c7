#pragma once
// Cutting UTF-8 text without splitting a character.
#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// TEXT when it holds at most maxBytes bytes, else its longest start of whole characters that does.
inline std::string cutUtf8(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

// The number of characters of TEXT (bytes that start one; a malformed byte counts as one).
inline size_t utf8Length(std::string_view text) {
    size_t chars = 0;
    for (const char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return chars;
}

// The length in bytes of TEXT's first maxChars characters (all of it when it is shorter).
inline size_t utf8Prefix(std::string_view text, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars++ == maxChars) return i;
    }
    return text.size();
}

}  // namespace engine
