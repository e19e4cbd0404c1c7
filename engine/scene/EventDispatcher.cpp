/*
 * Keeps one flat list of registered listeners and delivers touches, keys and text to them in
 * priority order. Each delivery takes a sorted snapshot whose listeners are retained, asks again
 * before each callback whether that listener may still receive, and releases the snapshot
 * afterwards, so callbacks can add or remove listeners while it runs. Touches make two passes: the
 * one-by-one listeners first, then the all-at-once listeners with whatever touches were not
 * swallowed. Ordering depends on the Director's running scene, because listeners attached to nodes
 * rank by drawing position.
 */
#include "engine/scene/EventDispatcher.h"

#include <algorithm>
#include <unordered_map>

#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace engine {

// The new listener belongs to the autorelease pool, so it must be registered or retained before
// the pool drains if it is to be kept.
EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create() {
    auto* l = new EventListenerTouchAllAtOnce();
    l->autorelease();
    return l;
}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    auto* l = new EventListenerTouchOneByOne();
    l->autorelease();
    return l;
}

EventListenerKeyboard* EventListenerKeyboard::create() {
    auto* l = new EventListenerKeyboard();
    l->autorelease();
    return l;
}

EventDispatcher::EventDispatcher() = default;

EventDispatcher::~EventDispatcher() {
    removeAllEventListeners();
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    // A registered listener is left as it is, so moving it to another node or priority takes a
    // removeEventListener first.
    if (!listener || !node || listener->registered_) return;
    listener->retain();
    listener->registered_ = true;
    listener->node_ = node;
    listener->fixedPriority_ = 0;
    // The growing number breaks ties when sorting: of two listeners with equal rank, the one added
    // earlier is called first.
    listener->order_ = nextOrder_++;
    listeners_.push_back(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority) {
    // Zero is refused because fixed listeners are split by sign around the scene graph: below zero
    // runs before it, above zero after it.
    if (!listener || listener->registered_ || priority == 0) return;
    listener->retain();
    listener->registered_ = true;
    listener->node_ = nullptr;
    listener->fixedPriority_ = priority;
    listener->order_ = nextOrder_++;
    listeners_.push_back(listener);
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end()) return;
    listeners_.erase(it);
    // The fields are cleared before the release, which may destroy the listener. A delivery in
    // progress that still holds it sees registered_ false and skips it.
    listener->registered_ = false;
    listener->node_ = nullptr;
    listener->release();
}

// The root counts as part of its own subtree. A null node gives false.
static bool isInSubtree(const Node* node, const Node* root) {
    for (const Node* n = node; n; n = n->getParent())
        if (n == root) return true;
    return false;
}

void EventDispatcher::removeEventListenersForTarget(Node* node, bool recursive) {
    // Matches are collected first because removeEventListener erases from listeners_, which would
    // invalidate a loop running over it.
    std::vector<EventListener*> doomed;
    for (EventListener* l : listeners_) {
        if (!l->node_) continue;
        if (l->node_ == node || (recursive && isInSubtree(l->node_, node))) doomed.push_back(l);
    }
    for (EventListener* l : doomed) removeEventListener(l);
}

void EventDispatcher::removeAllEventListeners() {
    std::vector<EventListener*> all;
    // The list is emptied before anything is released, so code run by a listener's destruction
    // finds no half-cleared list.
    all.swap(listeners_);
    for (EventListener* l : all) {
        l->registered_ = false;
        l->node_ = nullptr;
        l->release();
    }
}

void EventDispatcher::pauseEventListenersForTarget(Node* node, bool recursive) {
    // Only listeners registered at this moment are marked; one added to the node later is not
    // paused by this call.
    for (EventListener* l : listeners_)
        if (l->node_ && (l->node_ == node || (recursive && isInSubtree(l->node_, node)))) l->paused_ = true;
}

void EventDispatcher::resumeEventListenersForTarget(Node* node, bool recursive) {
    for (EventListener* l : listeners_)
        if (l->node_ && (l->node_ == node || (recursive && isInSubtree(l->node_, node)))) l->paused_ = false;
}

size_t EventDispatcher::getListenerCount() const {
    return listeners_.size();
}

// Fixed-priority listeners depend on their own flags alone. A node's listener also needs its node
// running and not paused, and the node and every ancestor visible, so hiding a parent silences its
// children.
bool EventDispatcher::isDeliverable(EventListener* l) const {
    if (!l->registered_ || !l->enabled_ || l->paused_) return false;
    if (!l->node_) return true;
    Node* node = l->node_;
    if (!node->isRunning() || node->isPaused()) return false;
    for (Node* n = node; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

std::vector<EventListener*> EventDispatcher::orderedListeners(EventListener::Type type) const {
    std::vector<EventListener*> result;
    for (EventListener* l : listeners_)
        if (l->type_ == type) result.push_back(l);
    if (result.empty()) return result;

    // Drawing position of every node of the running scene: the front-most node is drawn last.
    std::unordered_map<const Node*, size_t> drawIndex;
    // With no running scene the map stays empty, so listeners on nodes are all left out while
    // fixed ones still get their events.
    if (Scene* scene = Director::getInstance()->getRunningScene()) {
        size_t index = 0;
        scene->visitInDrawOrder([&](Node* n) { drawIndex[n] = index++; });
    }
    auto rank = [&](const EventListener* l, size_t* out) {
        auto it = drawIndex.find(l->node_);
        if (it == drawIndex.end()) return false;
        *out = it->second;
        return true;
    };
    std::vector<EventListener*> negative, graph, positive;
    for (EventListener* l : result) {
        if (!l->node_)
            (l->fixedPriority_ < 0 ? negative : positive).push_back(l);
        else {
            size_t r;
            if (rank(l, &r)) graph.push_back(l);  // nodes outside the running scene get nothing
        }
    }
    // With priorities -5, -1 and 3, the order is -5, -1, the scene graph, then 3.
    auto byPriority = [](const EventListener* a, const EventListener* b) {
        if (a->fixedPriority_ != b->fixedPriority_) return a->fixedPriority_ < b->fixedPriority_;
        return a->order_ < b->order_;
    };
    std::sort(negative.begin(), negative.end(), byPriority);
    std::sort(positive.begin(), positive.end(), byPriority);
    std::sort(graph.begin(), graph.end(), [&](const EventListener* a, const EventListener* b) {
        size_t ra = 0, rb = 0;
        rank(a, &ra);
        rank(b, &rb);
        // A higher drawing index means further in front and goes first: a button drawn at index 7
        // hears a touch before a background at index 0.
        if (ra != rb) return ra > rb;
        return a->order_ < b->order_;
    });
    result.clear();
    result.insert(result.end(), negative.begin(), negative.end());
    result.insert(result.end(), graph.begin(), graph.end());
    result.insert(result.end(), positive.begin(), positive.end());
    // These references keep each listener alive until releaseAll, even when a callback removes it
    // from the dispatcher.
    for (EventListener* l : result) l->retain();
    return result;
}

void EventDispatcher::releaseAll(std::vector<EventListener*>& listeners) {
    for (EventListener* l : listeners) l->release();
    listeners.clear();
}

void EventDispatcher::dispatchTouchEvent(TouchPhase phase, const std::vector<Touch*>& touches) {
    if (!enabled_ || touches.empty()) return;
    ++dispatching_;
    EventTouch event;
    event.setPhase(phase);

    // One by one first: a swallowing listener keeps its touches from everyone after it.
    std::vector<Touch*> remaining = touches;
    std::vector<EventListener*> oneByOne = orderedListeners(EventListener::Type::TOUCH_ONE_BY_ONE);
    if (!oneByOne.empty()) {
        for (Touch* touch : touches) {
            bool swallowed = false;
            for (EventListener* base : oneByOne) {
                auto* l = static_cast<EventListenerTouchOneByOne*>(base);
                // Checked at each turn rather than once while sorting, since an earlier callback
                // may have removed, disabled or hidden this one.
                if (!isDeliverable(l)) continue;
                event.setCurrentTarget(l->node_);
                auto claimed =
                    std::find(l->claimedTouchIds_.begin(), l->claimedTouchIds_.end(), touch->getID());
                bool isClaimed = claimed != l->claimedTouchIds_.end();
                bool handled = false;
                if (phase == TouchPhase::BEGAN) {
                    // Returning true claims the touch. A listener that returns false gets none of
                    // its later moves or its end.
                    if (l->onTouchBegan && l->onTouchBegan(touch, &event)) {
                        // A listener that removed itself inside the callback records no claim, and
                        // an id already claimed is not added twice.
                        if (l->registered_ && !isClaimed) l->claimedTouchIds_.push_back(touch->getID());
                        handled = true;
                    }
                } else if (isClaimed) {
                    // The claim is erased before the callback runs, while the iterator is still
                    // valid; a callback could change the list through a nested event.
                    if (phase == TouchPhase::ENDED || phase == TouchPhase::CANCELLED)
                        l->claimedTouchIds_.erase(claimed);
                    if (phase == TouchPhase::MOVED && l->onTouchMoved) l->onTouchMoved(touch, &event);
                    if (phase == TouchPhase::ENDED && l->onTouchEnded) l->onTouchEnded(touch, &event);
                    if (phase == TouchPhase::CANCELLED && l->onTouchCancelled)
                        l->onTouchCancelled(touch, &event);
                    handled = true;
                }
                if (handled && l->swallow_) {
                    swallowed = true;
                    break;
                }
                if (event.isStopped()) break;
            }
            // The loop walks touches, so erasing from the copy is harmless. If the first of two
            // touches is swallowed, the second pass delivers just the other.
            if (swallowed) remaining.erase(std::find(remaining.begin(), remaining.end(), touch));
            if (event.isStopped()) break;
        }
    }
    releaseAll(oneByOne);

    if (!remaining.empty() && !event.isStopped()) {
        // Sorted afresh here, so changes made by the first pass's callbacks to listeners or nodes
        // already count.
        std::vector<EventListener*> allAtOnce = orderedListeners(EventListener::Type::TOUCH_ALL_AT_ONCE);
        for (EventListener* base : allAtOnce) {
            auto* l = static_cast<EventListenerTouchAllAtOnce*>(base);
            if (!isDeliverable(l)) continue;
            event.setCurrentTarget(l->node_);
            const EventListenerTouchAllAtOnce::Callback* cb = nullptr;
            switch (phase) {
                case TouchPhase::BEGAN:
                    cb = &l->onTouchesBegan;
                    break;
                case TouchPhase::MOVED:
                    cb = &l->onTouchesMoved;
                    break;
                case TouchPhase::ENDED:
                    cb = &l->onTouchesEnded;
                    break;
                case TouchPhase::CANCELLED:
                    cb = &l->onTouchesCancelled;
                    break;
            }
            if (*cb) {
                // The copy keeps the function alive if the callback replaces or clears its own
                // slot in the listener.
                auto callback = *cb;
                callback(remaining, &event);
            }
            if (event.isStopped()) break;
        }
        releaseAll(allAtOnce);
    }
    --dispatching_;
}

void EventDispatcher::dispatchKeyEvent(KeyCode key, bool pressed) {
    if (!enabled_) return;
    ++dispatching_;
    EventKeyboard event(key, pressed);
    std::vector<EventListener*> listeners = orderedListeners(EventListener::Type::KEYBOARD);
    for (EventListener* base : listeners) {
        auto* l = static_cast<EventListenerKeyboard*>(base);
        if (!isDeliverable(l)) continue;
        event.setCurrentTarget(l->node_);
        // Also a copy, for a handler that reassigns itself while running.
        auto callback = pressed ? l->onKeyPressed : l->onKeyReleased;
        if (callback) callback(key, &event);
        if (event.isStopped()) break;
    }
    releaseAll(listeners);
    --dispatching_;
}

void EventDispatcher::dispatchTextInput(const std::string& text) {
    if (!enabled_) return;
    ++dispatching_;
    Event event(Event::Type::TEXT);
    // Text has no listener type of its own: it goes to keyboard listeners, in the same order as
    // keys.
    std::vector<EventListener*> listeners = orderedListeners(EventListener::Type::KEYBOARD);
    for (EventListener* base : listeners) {
        auto* l = static_cast<EventListenerKeyboard*>(base);
        if (!isDeliverable(l)) continue;
        event.setCurrentTarget(l->node_);
        auto callback = l->onTextInput;
        if (callback) callback(text, &event);
        if (event.isStopped()) break;
    }
    releaseAll(listeners);
    --dispatching_;
}

}  // namespace engine
