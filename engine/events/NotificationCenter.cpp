#include "engine/events/NotificationCenter.h"

#include <algorithm>

namespace engine {
namespace {

void dropDestroyedObserver(Ref* object) {
    NotificationCenter::getInstance().removeAllObservers(object);
}

// Keeps the payload alive and the post depth right even when a handler throws.
class PostScope {
public:
    PostScope(int& depth, Ref* payload) : depth_(depth), payload_(payload) {
        ++depth_;
        if (payload_) payload_->retain();
    }
    ~PostScope() {
        --depth_;
        if (payload_) payload_->release();
    }
    PostScope(const PostScope&) = delete;
    PostScope& operator=(const PostScope&) = delete;

private:
    int& depth_;
    Ref* payload_;
};

}  // namespace

NotificationCenter& NotificationCenter::getInstance() {
    // Never destroyed: objects released during process exit still run the destroyed hook into it.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

NotificationCenter::NotificationCenter() {
    addRefDestroyedHook(&dropDestroyedObserver);
}

void NotificationCenter::addObserver(Ref* observer, NotificationHandler handler, const std::string& name) {
    if (!observer || !handler) return;
    for (const Registration& r : registrations_) {
        if (!r.removed && r.observer == observer && r.handler == handler && r.name == name) return;
    }
    registrations_.push_back(Registration{observer, handler, name, false});
}

void NotificationCenter::removeObserver(Ref* observer, const std::string& name) {
    for (Registration& r : registrations_) {
        if (r.observer == observer && r.name == name) r.removed = true;
    }
    compact();
}

int NotificationCenter::removeAllObservers(Ref* observer) {
    int count = 0;
    for (Registration& r : registrations_) {
        if (!r.removed && r.observer == observer) {
            r.removed = true;
            ++count;
        }
    }
    if (count) compact();
    return count;
}

void NotificationCenter::postNotification(const std::string& name, Ref* payload) {
    // The name may live in an object that a handler destroys.
    const std::string eventName = name;
    {
        PostScope scope(postDepth_, payload);
        // Registrations made during the post are appended past this point and wait for the next post.
        // Removed ones are only marked while any post runs, so indices stay valid; the vector may still
        // grow (and move) inside a handler, so nothing is held across the call.
        const size_t count = registrations_.size();
        for (size_t i = 0; i < count; ++i) {
            const Registration& r = registrations_[i];
            if (r.removed || r.name != eventName) continue;
            Ref* observer = r.observer;
            NotificationHandler handler = r.handler;
            (observer->*handler)(payload);
        }
    }
    compact();
}

size_t NotificationCenter::observerCount(const std::string& name) const {
    return static_cast<size_t>(
        std::count_if(registrations_.begin(), registrations_.end(),
                      [&](const Registration& r) { return !r.removed && r.name == name; }));
}

void NotificationCenter::compact() {
    if (postDepth_ > 0) return;
    registrations_.erase(std::remove_if(registrations_.begin(), registrations_.end(),
                                        [](const Registration& r) { return r.removed; }),
                         registrations_.end());
}

}  // namespace engine
