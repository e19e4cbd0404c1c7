// The raw HTTP framing of a service request and of its answer. The desktop host sends its requests
// through its own HTTP client; these two are the core's description of the wire form.
#include <algorithm>
#include <cstring>
#include <string>

#include "app/javaInvoke.h"
#include "online/OnlineSettings.h"

engine::RefString* javaInvoke::getHTTPRequestData(const std::string& path, const std::string& body) {
    std::string cleaned = body;
    replaceAll(cleaned, "\n", "");
    replaceAll(cleaned, " ", "");
    std::string request = "POST " + path + " HTTP/1.1\r\n";
    request += "VarnoAuth: Basic " + OnlineSettings::serviceCredential() + "\r\n";
    request += "Content-Type: application/json\r\n";
    request += "Host: " + OnlineSettings::serviceHost() + "\r\n";
    request += "Content-Length: " + std::to_string(cleaned.size()) + "\r\n\r\n";
    request += cleaned;
    return engine::RefString::create(request);
}

engine::RefString* javaInvoke::parseHTTPData(const std::string& raw) {
    static const char header[] = "Content-Length:";
    const size_t at = raw.find(header);
    if (at == std::string::npos || at == 0) return engine::RefString::create("");
    // The value starts after the header name, its colon and one space.
    const size_t valueStart = std::min(raw.size(), at + std::strlen(header) + 1);
    const std::string rest = raw.substr(valueStart);
    const size_t lineEnd = rest.find("\r\n");
    if (lineEnd == std::string::npos || lineEnd == 0) return engine::RefString::create(rest);
    size_t declared = 0;
    for (size_t i = 0; i < lineEnd && rest[i] >= '0' && rest[i] <= '9'; ++i) {
        declared = declared * 10 + static_cast<size_t>(rest[i] - '0');
        if (declared > raw.size()) break;
    }
    // A length beyond what arrived gives the body that is there (everything after the header
    // block), never bytes from before the text's start.
    const size_t blank = raw.find("\r\n\r\n");
    const size_t bodyStart = blank == std::string::npos ? valueStart : blank + 4;
    if (declared > raw.size() - bodyStart) return engine::RefString::create(raw.substr(bodyStart));
    return engine::RefString::create(raw.substr(raw.size() - declared));
}
