#pragma once
// Reading a JSON text that comes from outside the program (a service answer, a request, a backup
// document). The reader keeps its own stack on the heap instead of recursing, and arrays and objects
// nested deeper than any text the game writes are refused, so a hostile text of a few kilobytes of
// "[" can neither overflow the stack nor make later walks over the document deep. Shared by the core
// and the game service; it needs only RapidJSON.
#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstddef>

namespace engine {

// The game's own texts nest three deep at most (an answer's list of rows); 32 leaves room for any
// sound answer and keeps every walk over a document shallow.
constexpr unsigned kJsonMaxDepth = 32;

namespace detail {

// Hands the reader's events on to the document, stopping the read at an array or object one level
// deeper than the limit.
class DepthLimitedHandler {
public:
    DepthLimitedHandler(rapidjson::Document& target, unsigned maxDepth)
        : target_(target), maxDepth_(maxDepth) {}

    bool tooDeep() const { return tooDeep_; }

    bool Null() { return target_.Null(); }
    bool Bool(bool b) { return target_.Bool(b); }
    bool Int(int i) { return target_.Int(i); }
    bool Uint(unsigned i) { return target_.Uint(i); }
    bool Int64(int64_t i) { return target_.Int64(i); }
    bool Uint64(uint64_t i) { return target_.Uint64(i); }
    bool Double(double d) { return target_.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType length, bool copy) {
        return target_.RawNumber(s, length, copy);
    }
    bool String(const char* s, rapidjson::SizeType length, bool copy) {
        return target_.String(s, length, copy);
    }
    bool Key(const char* s, rapidjson::SizeType length, bool copy) { return target_.Key(s, length, copy); }
    bool StartObject() { return enter() && target_.StartObject(); }
    bool EndObject(rapidjson::SizeType members) { return leave() && target_.EndObject(members); }
    bool StartArray() { return enter() && target_.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) { return leave() && target_.EndArray(elements); }

private:
    bool enter() {
        if (depth_ == maxDepth_) {
            tooDeep_ = true;
            return false;
        }
        ++depth_;
        return true;
    }
    bool leave() {
        --depth_;
        return true;
    }

    rapidjson::Document& target_;
    unsigned maxDepth_;
    unsigned depth_ = 0;
    bool tooDeep_ = false;
};

template <unsigned Flags, typename Stream>
bool readJson(rapidjson::Document& document, Stream& stream, unsigned maxDepth) {
    bool ok = false;
    auto generate = [&](rapidjson::Document& target) {
        DepthLimitedHandler handler(target, maxDepth);
        rapidjson::Reader reader;
        ok = !reader.Parse<Flags | rapidjson::kParseIterativeFlag>(stream, handler).IsError();
        return ok;
    };
    document.SetNull();
    document.Populate(generate);
    if (!ok) document.SetNull();
    return ok;
}

}  // namespace detail

// Reads text into document. False when it is no whole JSON text or nests deeper than maxDepth; the
// document is then null.
inline bool readJson(rapidjson::Document& document, const char* text, size_t length,
                     unsigned maxDepth = kJsonMaxDepth) {
    rapidjson::MemoryStream bytes(text, length);
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
    return detail::readJson<rapidjson::kParseDefaultFlags>(document, stream, maxDepth);
}

// The same, reading a NUL-terminated text in place: the document's strings then point into it, so the
// text must outlive the document.
inline bool readJsonInPlace(rapidjson::Document& document, char* text, unsigned maxDepth = kJsonMaxDepth) {
    rapidjson::InsituStringStream stream(text);
    return detail::readJson<rapidjson::kParseInsituFlag>(document, stream, maxDepth);
}

}  // namespace engine
