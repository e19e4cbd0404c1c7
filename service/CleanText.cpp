#include "service/CleanText.h"

namespace service {

namespace {

bool controlOrDirection(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

TextCheck checkText(std::string_view text) {
    TextCheck check;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        char32_t c = lead;
        char32_t least = 0;
        if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4, c = lead & 0x07, least = 0x10000;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3, c = lead & 0x0f, least = 0x800;
        } else if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2, c = lead & 0x1f, least = 0x80;
        } else if (lead >= 0x80) {
            return {0, "is not valid UTF-8"};
        }
        if (text.size() - i < length) return {0, "is not valid UTF-8"};
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return {0, "is not valid UTF-8"};
            c = (c << 6) | (next & 0x3f);
        }
        if (c < least || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return {0, "is not valid UTF-8"};
        if (controlOrDirection(c))
            return {0, c >= 0x202a ? "holds a direction override" : "holds a control character"};
        ++check.characters;
        i += length;
    }
    return check;
}

}  // namespace service
