/*
 * Collects the members of one JSON object in a rapidjson document and turns it into text on
 * request.
 */
#include "online/JSONX.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace {

// Passing the pool makes rapidjson copy the characters, so callers may hand in temporaries; the
// explicit size keeps text with embedded zero bytes whole.
rapidjson::Value copied(const std::string& text, rapidjson::Document::AllocatorType& pool) {
    return rapidjson::Value(text.c_str(), static_cast<rapidjson::SizeType>(text.size()), pool);
}

}  // namespace

JSONX::JSONX() {
    // AddMember() works on an object only, and a new document is null.
    document_.SetObject();
}

void JSONX::add(const std::string& name, const std::string& text) {
    auto& pool = document_.GetAllocator();
    document_.AddMember(copied(name, pool), copied(text, pool), pool);
}

void JSONX::addInt(const std::string& name, int value) {
    auto& pool = document_.GetAllocator();
    document_.AddMember(copied(name, pool), rapidjson::Value(value), pool);
}

void JSONX::addfloat(const std::string& name, float value) {
    auto& pool = document_.GetAllocator();
    document_.AddMember(copied(name, pool), rapidjson::Value(static_cast<double>(value)), pool);
}

std::string JSONX::getJSON() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document_.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}
