/*
 * Turns floating-point numbers into the text a Value stores, and reads text as a boolean.
 */
#include "engine/base/Value.h"

#include <strings.h>

#include <cstdio>

namespace engine {
namespace {

std::string shortest(double number) {
    char buffer[32];
    // Nine significant digits bring a finite float back unchanged: 0.1f becomes 0.100000001.
    std::snprintf(buffer, sizeof buffer, "%.9g", number);
    return buffer;
}

}  // namespace

Value::Value(float number) : text_(shortest(number)) {}
Value::Value(double number) : text_(shortest(number)) {}

bool Value::asBool() const {
    if (strcasecmp(text_.c_str(), "true") == 0) return true;
    return std::strtod(text_.c_str(), nullptr) != 0.0;
}

}  // namespace engine
