/*
 * Turns the text into bytes, the bytes into JSON and the JSON into one number; a failure at any
 * step gives the same empty result, so callers cannot tell which one it was.
 */
#include "service/BackupDocument.h"

#include <rapidjson/document.h>
#include <sodium.h>

#include <cmath>
#include <vector>

#include "engine/base/JsonRead.h"

namespace service {

std::optional<double> backupScore(const std::string& base64) {
    if (base64.empty()) return std::nullopt;
    // Rounded up for a cut-off last group: 10 characters get 9 bytes of room and need at most 7.
    std::vector<unsigned char> bytes(base64.size() / 4 * 3 + 3);
    size_t length = 0;
    // With no ignore list and no end pointer, a line break or trailing text fails the whole
    // decode.
    if (sodium_base642bin(bytes.data(), bytes.size(), base64.data(), base64.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    rapidjson::Document document;
    if (!engine::readJson(document, reinterpret_cast<const char*>(bytes.data()), length) ||
        !document.IsObject())
        return std::nullopt;
    auto it = document.FindMember("score");
    if (it == document.MemberEnd() || !it->value.IsNumber()) return std::nullopt;
    const double score = it->value.GetDouble();
    if (!std::isfinite(score)) return std::nullopt;
    return score;
}

}  // namespace service
