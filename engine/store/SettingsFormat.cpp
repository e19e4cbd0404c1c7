// The text form of the settings store (see SettingsStore.h for the grammar).
#include <charconv>
#include <cstdio>

#include "engine/store/SettingsStore.h"

namespace engine {
namespace {

using ValueType = SettingsStore::ValueType;

// Length of the well-formed UTF-8 sequence at P (no overlong forms, no surrogates, at most U+10FFFF),
// or 0 when the bytes there are not one.
size_t utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        // E0 needs a second byte from A0, since lower ones would be overlong forms; ED stops at
        // 9F, since A0 and up would encode surrogates.
        length = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        // F0 starts at 90 to shut out overlong forms, and F4 stops at 8F, which is U+10FFFF.
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Must come before p[1] is read: a sequence cut off by the end of the text counts as
    // malformed.
    if (static_cast<size_t>(end - p) < length) return 0;
    if (p[1] < low || p[1] > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    }
    return length;
}

bool isRawControl(unsigned char c) {
    // A raw tab is accepted on reading, although appendEscaped writes it as an escape.
    return (c < 0x20 && c != '\t') || c == 0x7F;
}

// Output stays on one line and is valid UTF-8 whatever bytes the text holds, because parseText
// refuses a whole file over one malformed byte. Good sequences are copied as they are, and a stray
// byte such as FF becomes \xFF, which unescape turns back into that byte.
void appendEscaped(std::string& out, const std::string& text, bool isKey) {
    static const char hex[] = "0123456789ABCDEF";
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c >= 0x80) {
            const size_t n = utf8SequenceLength(p, end);
            if (n) {
                out.append(reinterpret_cast<const char*>(p), n);
                p += n;
                continue;
            }
        }
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '=':
                // unescape ends a key at the first bare '='. A value runs to the end of the line,
                // so its '=' needs no escape.
                if (isKey) out += '\\';
                out += '=';
                break;
            default:
                // A byte of 80 or above gets here only when it starts no well-formed sequence.
                if (c < 0x20 || c >= 0x7F) {
                    out += "\\x";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++p;
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes escaped text from LINE starting at POS, up to the end of the line or (for a key) the first
// unescaped '='. POS ends on the '=' or at the end.
bool unescape(std::string_view line, size_t& pos, bool isKey, std::string& out, std::string& error) {
    out.clear();
    while (pos < line.size()) {
        const char c = line[pos];
        // An escaped '=' never reaches this test, because the backslash branch below consumes both
        // characters.
        if (isKey && c == '=') return true;
        if (isRawControl(static_cast<unsigned char>(c))) {
            error = "control byte in the text";
            return false;
        }
        if (c != '\\') {
            out += c;
            ++pos;
            continue;
        }
        if (pos + 1 >= line.size()) {
            error = "backslash at the end of the line";
            return false;
        }
        const char e = line[pos + 1];
        pos += 2;
        switch (e) {
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case '=':
                out += '=';
                break;
            case 'x': {
                // Both digits must lie within the line. A bad first digit leaves l at -1 too, so
                // one test covers both. For \x4A, h = 4 and l = 10 give 74, the letter J.
                const int h = pos + 1 < line.size() ? hexDigit(line[pos]) : -1;
                const int l = h >= 0 ? hexDigit(line[pos + 1]) : -1;
                if (l < 0) {
                    error = "bad \\x escape";
                    return false;
                }
                out += static_cast<char>(h * 16 + l);
                pos += 2;
                break;
            }
            default:
                error = std::string("unknown escape \\") + e;
                return false;
        }
    }
    // A key returns from inside the loop at its '='; running out of line means there was none. A
    // value ends here normally and may be empty.
    if (isKey) {
        error = "no '=' after the key";
        return false;
    }
    return true;
}

// True only if the number uses up the whole text: as an int, "2.5" stops at the dot and fails, and
// so does an out-of-range number. from_chars ignores the locale and takes no leading space or plus
// sign.
template <typename T>
bool parseWhole(std::string_view text, T& value) {
    if (text.empty()) return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool valueFitsType(ValueType type, std::string_view text) {
    switch (type) {
        case ValueType::Bool:
            return text == "true" || text == "false";
        case ValueType::Integer: {
            int v;
            return parseWhole(text, v);
        }
        case ValueType::Float: {
            float v;
            return parseWhole(text, v);
        }
        case ValueType::Double: {
            double v;
            return parseWhole(text, v);
        }
        case ValueType::String:
            return true;
    }
    return false;
}

bool typeFromMarker(char c, ValueType& type) {
    switch (c) {
        case 'b':
            type = ValueType::Bool;
            return true;
        case 'i':
            type = ValueType::Integer;
            return true;
        case 'f':
            type = ValueType::Float;
            return true;
        case 'd':
            type = ValueType::Double;
            return true;
        case 's':
            type = ValueType::String;
            return true;
        default:
            return false;
    }
}

}  // namespace

// The maps are cleared first and filled line by line, so after a failure they can hold the entries
// before the bad line; use them only when the result is true.
bool SettingsStore::parseText(std::string_view text, std::map<std::string, std::string>& values,
                              std::map<std::string, ValueType>& types, std::string& error) {
    values.clear();
    types.clear();
    // An editor may put a byte-order mark in front.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = bytes + text.size();
    size_t lineNumber = 1;
    for (const auto* p = bytes; p < end;) {
        // Counting before the check is harmless, as a newline is itself well-formed, and it gives
        // the error the right line.
        if (*p == '\n') ++lineNumber;
        const size_t n = utf8SequenceLength(p, end);
        if (!n) {
            error = "line " + std::to_string(lineNumber) + ": bytes that are not UTF-8";
            return false;
        }
        p += n;
    }

    std::string key, value;
    size_t start = 0;
    lineNumber = 0;
    while (start < text.size()) {
        ++lineNumber;
        size_t stop = text.find('\n', start);
        if (stop == std::string_view::npos) stop = text.size();
        std::string_view line = text.substr(start, stop - start);
        // After a last line without a newline this is one past the size, which ends the loop.
        start = stop + 1;
        // Tolerate a file saved by an editor with CRLF line ends; a real CR in a value is escaped.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The store's check line also starts with '#', so it is passed over here; verifyCheck
        // reads it separately.
        if (line.empty() || line[0] == '#') continue;

        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        };
        ValueType type;
        if (!typeFromMarker(line[0], type)) return fail(std::string("unknown type marker '") + line[0] + "'");
        if (line.size() < 2 || line[1] != ' ') return fail("no space after the type marker");
        // For "i volume=80" the key starts at 2 and unescape stops at 8, the '='; the value is
        // then read from 9.
        size_t pos = 2;
        if (!unescape(line, pos, true, key, error)) return fail(error);
        ++pos;  // the '='
        if (!unescape(line, pos, false, value, error)) return fail(error);
        // Checked on the decoded text, so an escaped digit counts as the digit.
        if (!valueFitsType(type, value)) return fail("value does not fit its type");
        // When a key appears twice, the later line replaces both value and type.
        values[key] = value;
        types[key] = type;
    }
    return true;
}

// The map's key order makes equal settings give equal text.
void SettingsStore::formatText(const std::map<std::string, std::string>& values,
                               const std::map<std::string, ValueType>& types, std::string& out) {
    out.clear();
    // Must stay a single line starting with '#': withCheckLine inserts its line after the first
    // newline, and parseText skips both as comments.
    out += "# Pemko's World settings\n";
    for (const auto& [key, value] : values) {
        const auto type = types.find(key);
        // A key with no recorded type is written as a string. Otherwise the enumerator's own value
        // is the marker, so it must match the letters in typeFromMarker. With the marker in front,
        // a key that begins with '#' is not mistaken for a comment.
        out += type == types.end() ? 's' : static_cast<char>(type->second);
        out += ' ';
        appendEscaped(out, key, true);
        out += '=';
        appendEscaped(out, value, false);
        out += '\n';
    }
}

}  // namespace engine
