#pragma once
// Reference counting as the game core expects of its engine: objects start with one reference,
// factories hand them to the autorelease pool, the pool is drained once per frame, and a parent node
// holds a reference to each child.
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    void retain();
    void release();
    // Hands one reference to the current autorelease pool; returns this.
    Ref* autorelease();
    uint32_t getReferenceCount() const { return referenceCount_; }

protected:
    Ref() = default;
    virtual ~Ref();

private:
    uint32_t referenceCount_ = 1;
};

// Called with every Ref that is being destroyed, before its members are gone. Services that keep plain
// pointers to objects they do not own (the notification centre, the scheduler) drop them here, so no
// callback ever reaches a destroyed object.
using RefDestroyedHook = void (*)(Ref*);
void addRefDestroyedHook(RefDestroyedHook hook);

class AutoreleasePool {
public:
    static AutoreleasePool& current();
    void addObject(Ref* object);
    // Releases every object handed to the pool since the last drain.
    void drain();
    bool contains(const Ref* object) const;
    size_t size() const { return objects_.size(); }

private:
    std::vector<Ref*> objects_;
};

// A string object: the payload of named events and the text items of containers.
class RefString : public Ref {
public:
    static RefString* create(const std::string& text);
    const std::string& getString() const { return text_; }
    const char* getCString() const { return text_.c_str(); }
    // The engine's integer conversion: leading decimal digits (with sign), 0 when the text is no number
    // or a number beyond the int range.
    int intValue() const;

private:
    explicit RefString(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

}  // namespace engine
