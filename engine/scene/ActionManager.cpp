/*
 * Keeps one element per node with the actions running on it, and holds one reference to each
 * action from addAction() until it finishes or is removed. Finished and removed actions are
 * stopped and then released; those of a dying node are only detached and released. Callbacks may
 * change the lists while update() walks them, so during an update removed actions leave null slots
 * and removed elements move to the graveyard. The real clean-up waits until updating_ is back to
 * zero.
 */
#include "engine/scene/ActionManager.h"

#include <algorithm>

#include "engine/scene/Action.h"
#include "engine/scene/Node.h"

namespace engine {

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() {
    removeAllActions();
}

ActionManager::Element* ActionManager::find(const Node* target) const {
    auto it = targets_.find(target);
    return it == targets_.end() ? nullptr : it->second.get();
}

// The paused argument counts only when the target has no element yet; an existing element keeps
// its own state. Adding an action that is already listed for this target does nothing, so it is
// neither retained twice nor restarted.
void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    Element* element = find(target);
    if (!element) {
        auto fresh = std::make_unique<Element>();
        fresh->target = target;
        fresh->paused = paused;
        element = fresh.get();
        targets_[target] = std::move(fresh);
    }
    if (std::find(element->actions.begin(), element->actions.end(), action) != element->actions.end()) return;
    action->retain();
    element->actions.push_back(action);
    // Comes last, so the action is already listed and retained if starting it calls back into the
    // manager.
    action->startWithTarget(target);
}

void ActionManager::releaseActionsOf(Element* element) {
    // Detach rather than stop: this runs when the target is destroyed or everything is dropped.
    std::vector<Action*> actions;
    // Emptying the element first means that a destructor triggered by release() cannot meet
    // half-released entries in it.
    actions.swap(element->actions);
    for (Action* a : actions) {
        if (!a) continue;
        a->detachTarget();
        a->release();
    }
}

void ActionManager::deleteElement(Node* target) {
    auto it = targets_.find(target);
    if (it == targets_.end()) return;
    std::unique_ptr<Element> element = std::move(it->second);
    targets_.erase(it);
    // update() works on a snapshot of element pointers and cannot see that the table entry is
    // gone; this flag tells it to leave the element alone.
    element->removed = true;
    if (updating_ > 0) {
        // The update loop may be holding it; it is freed when the update ends.
        graveyard_.push_back(std::move(element));
    }
}

void ActionManager::removeAllActions() {
    std::vector<Node*> targets;
    // Works from a copy of the targets because deleteElement() erases from the map. Each target is
    // looked up again below, as releasing an earlier one's actions may have removed it.
    for (auto& kv : targets_) targets.push_back(kv.second->target);
    for (Node* t : targets) {
        if (Element* e = find(t)) releaseActionsOf(e);
        deleteElement(t);
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    Element* element = find(target);
    if (!element) return;
    // Stopping an action may call back into the target (a frame animation restores its frame), so
    // the element is taken out of the table first.
    std::vector<Action*> actions;
    actions.swap(element->actions);
    deleteElement(target);
    for (Action* a : actions) {
        if (!a) continue;
        // An action that has already lost its target is released without stop().
        if (a->getTarget()) a->stop();
        a->release();
    }
}

void ActionManager::forgetTarget(Node* target) {
    Element* element = find(target);
    if (!element) return;
    releaseActionsOf(element);
    deleteElement(target);
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    for (auto& kv : targets_) {
        Element* element = kv.second.get();
        auto it = std::find(element->actions.begin(), element->actions.end(), action);
        if (it == element->actions.end()) continue;
        *it = nullptr;
        // During an update the null slot stays, so the indices used by the running loop do not
        // shift. Either way the action is out of the list before stop() runs. An element left
        // empty here is dropped by the next update().
        if (updating_ == 0) element->actions.erase(it);
        if (action->getTarget()) action->stop();
        action->release();
        return;
    }
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    if (Action* a = getActionByTag(tag, target)) removeAction(a);
}

// Searches afresh after each removal, since stop() may change the list. It ends even during an
// update, because the lookup skips null slots.
void ActionManager::removeAllActionsByTag(int tag, Node* target) {
    while (Action* a = getActionByTag(tag, target)) removeAction(a);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    Element* element = find(target);
    if (!element) return nullptr;
    for (Action* a : element->actions)
        if (a && a->getTag() == tag) return a;
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    Element* element = find(target);
    if (!element) return 0;
    size_t n = 0;
    // Null slots left by removals during an update are not counted.
    for (Action* a : element->actions) n += a != nullptr;
    return n;
}

void ActionManager::pauseTarget(Node* target) {
    if (Element* e = find(target)) e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Element* e = find(target)) e->paused = false;
}

bool ActionManager::isTargetPaused(const Node* target) const {
    Element* e = find(target);
    return e && e->paused;
}

void ActionManager::update(float dt) {
    ++updating_;
    std::vector<Element*> elements;
    elements.reserve(targets_.size());
    // Callbacks may add or erase table entries, which would upset a walk over the map itself. The
    // copied pointers stay valid because removed elements are kept in the graveyard until the
    // update is over.
    for (auto& kv : targets_) elements.push_back(kv.second.get());

    for (Element* element : elements) {
        if (element->removed || element->paused) continue;
        // Actions started by a callback during this step begin with the next frame.
        size_t count = element->actions.size();
        for (size_t i = 0; i < count && i < element->actions.size(); ++i) {
            Action* action = element->actions[i];
            if (!action) continue;
            // Keeps the action alive through its own step, in which a callback may remove it and
            // so drop the manager's reference.
            action->retain();
            action->step(dt);
            if (element->removed) {
                action->release();
                break;
            }
            // The slot is compared again because the step may have removed this action, in which
            // case it has been stopped and released already.
            if (i < element->actions.size() && element->actions[i] == action && action->isDone()) {
                element->actions[i] = nullptr;
                action->stop();
                action->release();  // the manager's reference
            }
            action->release();
            if (element->removed) break;
        }
    }

    --updating_;
    // Only the outermost update cleans up, as an outer one may still hold element pointers and
    // indices.
    if (updating_ == 0) {
        graveyard_.clear();
        std::vector<const Node*> empty;
        for (auto& kv : targets_) {
            auto& actions = kv.second->actions;
            actions.erase(std::remove(actions.begin(), actions.end(), nullptr), actions.end());
            if (actions.empty()) empty.push_back(kv.first);
        }
        for (const Node* t : empty) targets_.erase(t);
    }
}

}  // namespace engine
