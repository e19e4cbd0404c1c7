#pragma once
// The named-notification centre: (observer, handler, name) registrations and synchronous posting.
//
// Guarantees beyond the plain model: an observer removed during a post (by its own handler or by
// another one, or because it was destroyed) is not called again in that post; posting from inside a
// handler works; registering the same (observer, handler, name) twice has no effect; a destroyed
// observer loses its registrations.
#include <string>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

using NotificationHandler = void (Ref::*)(Ref* payload);

// PK_NOTIFICATION_HANDLER(Class::method) turns a member function void Class::method(Ref*) into a handler.
#define PK_NOTIFICATION_HANDLER(member) static_cast<::engine::NotificationHandler>(&member)

class NotificationCenter {
public:
    static NotificationCenter& getInstance();

    void addObserver(Ref* observer, NotificationHandler handler, const std::string& name);
    void removeObserver(Ref* observer, const std::string& name);
    // Removes every registration of the observer; returns how many there were.
    int removeAllObservers(Ref* observer);
    // Calls every handler registered for the name, in registration order; payload may be null.
    void postNotification(const std::string& name, Ref* payload = nullptr);

    size_t observerCount(const std::string& name) const;

private:
    NotificationCenter();
    struct Registration {
        Ref* observer;
        NotificationHandler handler;
        std::string name;
        bool removed;
    };
    void compact();
    std::vector<Registration> registrations_;
    int postDepth_ = 0;
};

}  // namespace engine
