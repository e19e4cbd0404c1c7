#pragma once
// One "httpresponse" payload read the way every handler reads it: the envelope's "command" and "data",
// then "data" parsed as the response body. Members that are absent, null or of another type read as
// the default; a body that does not parse has every member at its default, so it is no success.
#include <rapidjson/document.h>

#include <string>

#include "engine/base/Ref.h"

class ServiceResponse {
public:
    explicit ServiceResponse(engine::Ref* payload);

    bool success() const { return text("status") == "success"; }
    std::string text(const char* name) const;
    int integer(const char* name, int fallback) const;
    const rapidjson::Value* member(const char* name) const;

    std::string command;
    std::string data;

private:
    std::string bodyText_;  // the body's strings live here: the document was parsed in place
    rapidjson::Document body_;
};
