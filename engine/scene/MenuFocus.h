#pragma once
// Keyboard and controller focus for menus: the arrow keys (a controller's d-pad) move a visible focus
// between the buttons of the front-most focus scope of the running scene, Enter or Space (the
// controller's A) press the focused button, and X (the controller's B) is taken as the Back key.
//
// A focus scope is a node marked with Node::setFocusScope(true): a menu screen or a dialog. Its
// buttons are the visible, enabled items of the visible, enabled menus in its subtree. Without a scope
// in the running scene (a level in play) the keys go on to the listeners untouched, and nothing here
// changes how touches work: a touch only hides the focus until the next navigation key.
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/scene/Event.h"

namespace engine {

class MenuItem;
class Node;
class Renderer;

class MenuFocus {
public:
    MenuFocus() = default;
    ~MenuFocus();
    MenuFocus(const MenuFocus&) = delete;
    MenuFocus& operator=(const MenuFocus&) = delete;

    // Offered every key first; true when the key was taken (it then goes to no listener).
    bool handleKey(KeyCode key, bool pressed);
    // A touch began: the focus hides until the next navigation key.
    void touched();
    // The focus ring over the drawn scene.
    void draw(Renderer& renderer);
    void reset();

    // The focused button, or null when none is shown (or it has left the scene).
    MenuItem* getFocused();
    // The front-most scope of the running scene, or null.
    static Node* findScope();
    // The buttons of the scope, in drawing order.
    static std::vector<MenuItem*> candidates(Node* scope);
    // The candidate nearest to FROM in the direction of the arrow KEY, or null.
    static MenuItem* nearest(const std::vector<MenuItem*>& items, MenuItem* from, KeyCode key);
    // The button's rectangle on the screen, in engine coordinates.
    static Rect screenRect(const MenuItem* item);

private:
    void setFocused(MenuItem* item);
    bool isCandidate(MenuItem* item, Node* scope) const;
    bool take(KeyCode key, bool pressed);

    // Keys whose press was taken: their release is taken too, and only theirs, so that a key held
    // down when a dialog opens still reaches the listener that saw it go down.
    std::vector<KeyCode> taken_;
    MenuItem* focused_ = nullptr;  // retained
    MenuItem* pressed_ = nullptr;  // retained: Enter or Space is down on it
    bool shown_ = false;
};

}  // namespace engine
