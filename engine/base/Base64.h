#pragma once
// The standard Base64 alphabet (RFC 4648, "+" and "/"), shared by the map reader and the service
// requests.
namespace engine {

// The value of an alphabet character, or -1.
inline int base64Digit(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace engine
