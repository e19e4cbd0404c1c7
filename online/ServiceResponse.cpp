/*
 * Unpacks a payload in two steps: the envelope yields command and data, and data, itself JSON
 * text, is parsed into body_, which the getters read. On any failure body_ is an empty object, so
 * member lookups stay valid.
 */
#include "online/ServiceResponse.h"

#include "engine/base/JsonRead.h"
#include "engine/base/Utf8.h"

namespace {

std::string stringMember(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) return std::string();
    auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsString()) return std::string();
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

}  // namespace

ServiceResponse::ServiceResponse(engine::Ref* payload) {
    body_.SetObject();
    auto* text = dynamic_cast<engine::RefString*>(payload);
    if (!text) return;
    // Both texts are parsed in place (in copies this object owns), which saves copying every string.
    std::string envelopeText = text->getString();
    rapidjson::Document envelope;
    if (!engine::readJsonInPlace(envelope, &envelopeText[0]) || !envelope.IsObject()) return;
    command = stringMember(envelope, "command");
    data = stringMember(envelope, "data");
    // Parsing in place overwrites its buffer, so the body gets a copy of its own and data keeps
    // the text as received.
    bodyText_ = data;
    if (!engine::readJsonInPlace(body_, &bodyText_[0]) || !body_.IsObject()) body_.SetObject();
}

std::string ServiceResponse::cut(std::string_view text, size_t maxBytes) {
    return engine::cutUtf8(text, maxBytes);
}

std::string ServiceResponse::text(const char* name, size_t maxBytes) const {
    return cut(stringMember(body_, name), maxBytes);
}

// A number with a fraction or a quoted one such as "5" is not an int and gives the fallback.
int ServiceResponse::integer(const char* name, int fallback) const {
    auto it = body_.FindMember(name);
    if (it == body_.MemberEnd() || !it->value.IsInt()) return fallback;
    return it->value.GetInt();
}

const rapidjson::Value* ServiceResponse::member(const char* name) const {
    auto it = body_.FindMember(name);
    return it == body_.MemberEnd() ? nullptr : &it->value;
}
