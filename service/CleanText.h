#pragma once
// Texts that come from players and go to every other player (names, cities, e-mail addresses): valid
// UTF-8 with no control characters and nothing that turns the direction of the text around it.
#include <cstddef>
#include <string_view>

namespace service {

struct TextCheck {
    size_t characters = 0;        // code points, when the text is clean
    const char* fault = nullptr;  // what is wrong with it ("is not valid UTF-8", ...), or null
};

// Checks TEXT: it must be well-formed UTF-8 (no overlong forms, surrogates or code points beyond
// U+10FFFF) and hold no C0 or C1 control character (NUL and tab included), no DEL and no direction
// embedding, override or isolate (U+202A to U+202E, U+2066 to U+2069).
TextCheck checkText(std::string_view text);

}  // namespace service
