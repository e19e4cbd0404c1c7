#pragma once
// Steps the running actions of every node once per frame (for the director). Actions of a paused
// target are not stepped. Removing actions or targets from inside an action's callback is safe.
#include <map>
#include <memory>
#include <vector>

namespace engine {

class Action;
class Node;

class ActionManager {
public:
    ActionManager();
    ~ActionManager();

    void addAction(Action* action, Node* target, bool paused);
    void removeAllActions();
    // Stops (Action::stop) and drops every action of the target.
    void removeAllActionsFromTarget(Node* target);
    // Drops the target's actions without stopping them, for a target being destroyed.
    void forgetTarget(Node* target);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsByTag(int tag, Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;

    void update(float dt);

private:
    struct Element {
        Node* target;
        std::vector<Action*> actions;  // a null slot is an action removed during update
        bool paused = false;
        bool removed = false;
    };
    Element* find(const Node* target) const;
    void deleteElement(Node* target);
    void releaseActionsOf(Element* element);

    std::map<const Node*, std::unique_ptr<Element>> targets_;
    std::vector<std::unique_ptr<Element>> graveyard_;
    int updating_ = 0;
};

}  // namespace engine
