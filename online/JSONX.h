#pragma once
// The request builder: one JSON object whose members are appended in order and written compactly.
// A builder lives on the stack of the operation that sends its request.
#include <rapidjson/document.h>

#include <string>

class JSONX {
public:
    JSONX();

    // Name and text are copied into the document's own pool; duplicate names are written twice.
    void add(const std::string& name, const std::string& text);
    void addInt(const std::string& name, int value);
    // The float is widened to double, so 0.1f is written 0.10000000149011612.
    void addfloat(const std::string& name, float value);

    std::string getJSON() const;

private:
    rapidjson::Document document_;
};
