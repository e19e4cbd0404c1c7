#pragma once
// One "httpresponse" payload read the way every handler reads it: the envelope's "command" and "data",
// then "data" parsed as the response body. Members that are absent, null or of another type read as
// the default; a body that does not parse has every member at its default, so it is no success.
#include <rapidjson/document.h>

#include <string>
#include <string_view>

#include "engine/base/Ref.h"

class ServiceResponse {
public:
    explicit ServiceResponse(engine::Ref* payload);

    // The service never sends a text longer than the limit of its member, so a longer one is no answer
    // of it: texts are cut to a limit as they are read (at a character's start), and never reach a
    // screen or the settings whole.
    static constexpr size_t kTextBytes = 512;     // any member; the longest is a sealed e-mail address
    static constexpr size_t kNameBytes = 256;     // a name, city, country or id: 64 characters
    static constexpr size_t kBackupBytes = 4096;  // a backup document in Base64
    static constexpr size_t kListRows = 100;      // the rows of a top list
    static std::string cut(std::string_view text, size_t maxBytes);

    bool success() const { return text("status") == "success"; }
    std::string text(const char* name, size_t maxBytes = kTextBytes) const;
    int integer(const char* name, int fallback) const;
    const rapidjson::Value* member(const char* name) const;

    std::string command;
    std::string data;

private:
    std::string bodyText_;  // the body's strings live here: the document was parsed in place
    rapidjson::Document body_;
};
