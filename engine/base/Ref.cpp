#include "engine/base/Ref.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace engine {
namespace {

std::vector<RefDestroyedHook>& destroyedHooks() {
    static std::vector<RefDestroyedHook> hooks;
    return hooks;
}

}  // namespace

Ref::~Ref() {
    for (RefDestroyedHook hook : destroyedHooks()) hook(this);
}

void Ref::retain() {
    assert(referenceCount_ > 0);
    ++referenceCount_;
}

void Ref::release() {
    assert(referenceCount_ > 0);
    if (--referenceCount_ == 0) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::current().addObject(this);
    return this;
}

void addRefDestroyedHook(RefDestroyedHook hook) {
    auto& hooks = destroyedHooks();
    if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

AutoreleasePool& AutoreleasePool::current() {
    // Never destroyed: objects still in it when the process ends stay reachable (a leak checker sees
    // no leak) and are not released after the singletons they may use are gone.
    static AutoreleasePool* pool = new AutoreleasePool;
    return *pool;
}

void AutoreleasePool::addObject(Ref* object) {
    objects_.push_back(object);
}

void AutoreleasePool::drain() {
    // Releasing may autorelease further objects; those wait for the next drain.
    std::vector<Ref*> batch;
    batch.swap(objects_);
    for (Ref* object : batch) object->release();
}

bool AutoreleasePool::contains(const Ref* object) const {
    return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

RefString* RefString::create(const std::string& text) {
    auto* s = new RefString(text);
    s->autorelease();
    return s;
}

int RefString::intValue() const {
    // A count that does not fit an int is no count at all: it must never wrap into a negative or huge
    // number of coins or bullets.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text_.c_str(), &end, 10);
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN) return 0;
    return static_cast<int>(value);
}

}  // namespace engine
