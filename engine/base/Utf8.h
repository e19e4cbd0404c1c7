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

}  // namespace engine
