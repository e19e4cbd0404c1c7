#pragma once
// A loosely typed value as map properties carry them: stored as text, read as the type the reader
// wants. An absent key of a ValueMap reads as the empty value (text "", number 0, false).
#include <climits>
#include <cstdlib>
#include <map>
#include <string>

namespace engine {

class Value {
public:
    Value() = default;
    Value(std::string text) : text_(std::move(text)) {}   // NOLINT: implicit by design
    Value(const char* text) : text_(text ? text : "") {}  // NOLINT
    Value(int number) : text_(std::to_string(number)) {}  // NOLINT
    Value(float number);                                  // NOLINT
    Value(double number);                                 // NOLINT

    bool isNull() const { return text_.empty(); }
    const std::string& asString() const { return text_; }
    // A number beyond int's range reads as the nearest end of it, on every target (a long is 64-bit
    // on some and 32-bit on others).
    int asInt() const {
        const long long n = std::strtoll(text_.c_str(), nullptr, 10);
        return n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : static_cast<int>(n);
    }
    float asFloat() const { return std::strtof(text_.c_str(), nullptr); }
    double asDouble() const { return std::strtod(text_.c_str(), nullptr); }
    // "true" (any case) or a non-zero number.
    bool asBool() const;

    bool operator==(const Value& other) const { return text_ == other.text_; }

private:
    std::string text_;
};

using ValueMap = std::map<std::string, Value>;

// The value of KEY in MAP, or the empty value.
inline const Value& valueOrEmpty(const ValueMap& map, const std::string& key) {
    static const Value empty;
    const auto it = map.find(key);
    return it == map.end() ? empty : it->second;
}

}  // namespace engine
