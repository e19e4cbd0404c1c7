#pragma once
// Delivers touches and keys to listeners (see EventListener.h for the order).
//
// The dispatcher keeps a reference to every registered listener. Listeners attached to a node are
// removed when the node is destroyed or cleaned up. Adding or removing listeners while an event is
// being delivered is safe; a listener removed during delivery gets nothing more of it.
#include <cstdint>
#include <vector>

#include "engine/scene/EventListener.h"

namespace engine {

class EventDispatcher {
public:
    EventDispatcher();
    ~EventDispatcher();

    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // priority must not be 0 (0 is the scene graph's place).
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* node, bool recursive = false);
    void removeAllEventListeners();
    void pauseEventListenersForTarget(Node* node, bool recursive = false);
    void resumeEventListenersForTarget(Node* node, bool recursive = false);
    size_t getListenerCount() const;

    void dispatchTouchEvent(TouchPhase phase, const std::vector<Touch*>& touches);
    void dispatchKeyEvent(KeyCode key, bool pressed);
    void dispatchTextInput(const std::string& text);

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

private:
    // The listeners of a type in delivery order, each retained (release with releaseAll).
    std::vector<EventListener*> orderedListeners(EventListener::Type type) const;
    static void releaseAll(std::vector<EventListener*>& listeners);
    bool isDeliverable(EventListener* listener) const;

    std::vector<EventListener*> listeners_;
    uint64_t nextOrder_ = 1;
    int dispatching_ = 0;
    bool enabled_ = true;
};

}  // namespace engine
