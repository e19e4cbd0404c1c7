/*
 * Lets keys drive menu buttons. handleKey() filters the keys and remembers which presses were
 * taken, and take() finds the scope and its buttons afresh for each key, then moves the focus,
 * presses a button or sends Back. focused_ and pressed_ are retained, so they stay valid pointers
 * after their buttons leave the scene, but they are checked against the current candidates before
 * use. shown_ is separate from focused_: a touch hides the ring yet keeps the button, so the next
 * key can bring it back in the same place.
 */
#include "engine/scene/MenuFocus.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "engine/render/Renderer.h"
#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"

namespace engine {

namespace {

bool isArrow(KeyCode key) {
    return key == KeyCode::KEY_LEFT_ARROW || key == KeyCode::KEY_RIGHT_ARROW ||
           key == KeyCode::KEY_UP_ARROW || key == KeyCode::KEY_DOWN_ARROW;
}

bool isPress(KeyCode key) {
    return key == KeyCode::KEY_ENTER || key == KeyCode::KEY_SPACE;
}

// Visits the visible nodes under ROOT in drawing order (a node before its children).
void visitVisible(Node* root, const std::function<void(Node*)>& f) {
    // A hidden node ends the walk for its whole subtree. A null root is accepted, which covers
    // having no running scene.
    if (!root || !root->isVisible()) return;
    f(root);
    for (Node* child : root->getChildren()) visitVisible(child, f);
}

bool isUnder(const Node* node, const Node* root) {
    // Climbs from the node itself, so a node counts as being under itself.
    for (const Node* n = node; n; n = n->getParent())
        if (n == root) return true;
    return false;
}

bool isShown(const Node* node) {
    // One hidden ancestor is enough to hide the node, even one above the focus scope.
    for (const Node* n = node; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

}  // namespace

MenuFocus::~MenuFocus() {
    reset();
}

// Drops both references and the list of taken keys. A key still held at this moment is no longer
// known, so its release will go to the listeners.
void MenuFocus::reset() {
    if (focused_) focused_->release();
    if (pressed_) pressed_->release();
    focused_ = nullptr;
    pressed_ = nullptr;
    shown_ = false;
    taken_.clear();
}

Node* MenuFocus::findScope() {
    Scene* scene = Director::getInstance()->getRunningScene();
    Node* scope = nullptr;
    visitVisible(scene, [&scope](Node* n) {
        // Each match overwrites the last, so the scope drawn last, the front-most one, wins. A
        // dialog nested in a marked screen therefore takes the focus from it.
        if (n->isFocusScope() && n->isRunning()) scope = n;
    });
    return scope;
}

std::vector<MenuItem*> MenuFocus::candidates(Node* scope) {
    std::vector<MenuItem*> items;
    visitVisible(scope, [&items](Node* n) {
        auto* item = dynamic_cast<MenuItem*>(n);
        if (!item || !item->isEnabled() || !item->isRunning()) return;
        // Only an item whose direct parent is a menu counts, because that menu's enabled flag
        // decides whether the item can be pressed.
        auto* menu = dynamic_cast<Menu*>(item->getParent());
        if (!menu || !menu->isEnabled()) return;
        items.push_back(item);
    });
    return items;
}

Rect MenuFocus::screenRect(const MenuItem* item) {
    const AffineTransform t = item->getNodeToWorldTransform();
    const Size& s = item->getContentSize();
    // All four corners are transformed because rotation can make any of them the extreme one. A
    // 100x40 button turned by 90 degrees gives a box 40 wide and 100 high.
    const Vec2 corners[4] = {t.apply(Vec2(0, 0)), t.apply(Vec2(s.width, 0)), t.apply(Vec2(0, s.height)),
                             t.apply(Vec2(s.width, s.height))};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

MenuItem* MenuFocus::nearest(const std::vector<MenuItem*>& items, MenuItem* from, KeyCode key) {
    // With no starting button, the first in drawing order is the answer, whatever the key.
    if (!from) return items.empty() ? nullptr : items.front();
    const Rect origin = screenRect(from);
    const Vec2 o(origin.getMidX(), origin.getMidY());
    MenuItem* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    for (MenuItem* item : items) {
        if (item == from) continue;
        const Rect r = screenRect(item);
        const float dx = r.getMidX() - o.x;
        const float dy = r.getMidY() - o.y;
        // along is the distance in the arrow's direction and across the sideways offset; flipping
        // the sign for left and down lets one test serve all four arrows.
        float along = 0, across = 0;
        switch (key) {
            case KeyCode::KEY_RIGHT_ARROW:
                along = dx, across = dy;
                break;
            case KeyCode::KEY_LEFT_ARROW:
                along = -dx, across = dy;
                break;
            case KeyCode::KEY_UP_ARROW:
                along = dy, across = dx;
                break;
            case KeyCode::KEY_DOWN_ARROW:
                along = -dy, across = dx;
                break;
            default:
                return nullptr;
        }
        // Drops buttons behind the current one or level with it, so an arrow never moves the focus
        // backwards.
        if (along < 1.0f) continue;
        // Straight ahead beats a little nearer but far off to the side.
        const float score = along + 2.0f * std::fabs(across);
        if (score < bestScore) {
            bestScore = score;
            best = item;
        }
    }
    return best;
}

bool MenuFocus::isCandidate(MenuItem* item, Node* scope) const {
    // These cheap walks up the parents rule out most stale buttons before the whole candidate list
    // is built.
    if (!item || !scope || !isUnder(item, scope) || !isShown(item)) return false;
    const std::vector<MenuItem*> items = candidates(scope);
    return std::find(items.begin(), items.end(), item) != items.end();
}

void MenuFocus::setFocused(MenuItem* item) {
    if (item == focused_) return;
    // The new button is retained before the old one is released, in case that release frees
    // something that held the new one.
    if (item) item->retain();
    if (focused_) focused_->release();
    focused_ = item;
}

MenuItem* MenuFocus::getFocused() {
    if (!shown_) return nullptr;
    // Checked on every call, so the ring disappears as soon as the button is hidden, disabled or
    // covered by another scope.
    return isCandidate(focused_, findScope()) ? focused_ : nullptr;
}

void MenuFocus::touched() {
    shown_ = false;
    // A touch cancels a key press in progress. The button loses its pressed look without being
    // activated, and the later key release finds pressed_ null and does nothing.
    if (pressed_) {
        pressed_->unselected();
        pressed_->release();
        pressed_ = nullptr;
    }
}

bool MenuFocus::handleKey(KeyCode key, bool pressed) {
    if (!isArrow(key) && !isPress(key) && key != KeyCode::KEY_X) return false;
    auto held = std::find(taken_.begin(), taken_.end(), key);
    if (!pressed) {
        // The press was not taken here, so whoever saw it also gets the release.
        if (held == taken_.end()) return false;
        // Erased before take(), which can run a button's callback; if that callback led to
        // reset(), the iterator would no longer be valid.
        taken_.erase(held);
        take(key, false);
        return true;
    }
    if (held != taken_.end()) {
        take(key, true);  // auto-repeat of a key already taken
        return true;
    }
    // A refused press is not recorded, so both it and its release go on to the listeners.
    if (!take(key, true)) return false;
    taken_.push_back(key);
    return true;
}

bool MenuFocus::take(KeyCode key, bool pressed) {
    Node* scope = findScope();
    if (!scope) return false;
    const std::vector<MenuItem*> items = candidates(scope);

    // Handled before the test for an empty list, so Back works in a scope that has no usable
    // button.
    if (key == KeyCode::KEY_X) {
        // The controller's B: Back, on its release like the Back key.
        if (!pressed)
            Director::getInstance()->getEventDispatcher()->dispatchKeyEvent(KeyCode::KEY_BACK, false);
        return true;
    }
    if (items.empty()) return false;

    const bool valid = std::find(items.begin(), items.end(), focused_) != items.end();
    if (isArrow(key)) {
        if (!pressed) return true;
        if (!shown_ || !valid) {
            // The first key shows where the focus is: on the screen's first button.
            setFocused(valid && !shown_ ? focused_ : items.front());
        } else if (MenuItem* next = nearest(items, focused_, key)) {
            setFocused(next);
        }
        shown_ = true;
        return true;
    }

    // Enter or Space: pressed down shows the pressed look, released activates.
    if (pressed) {
        // The first press only shows the ring. pressed_ stays null, so the release activates
        // nothing and a second press is needed.
        if (!shown_ || !valid) {
            setFocused(valid ? focused_ : items.front());
            shown_ = true;
            return true;
        }
        if (pressed_) return true;  // auto-repeat
        pressed_ = focused_;
        pressed_->retain();
        pressed_->selected();
        return true;
    }
    MenuItem* item = pressed_;
    // The reference moves into the local variable before the callback can run, so a touched() or
    // reset() called from it cannot release the item a second time. The release() below balances
    // the retain() made on the press.
    pressed_ = nullptr;
    if (!item) return true;
    item->unselected();
    // A button can have changed while the key was down (hidden, disabled, its screen gone).
    if (isCandidate(item, findScope())) item->activate();
    item->release();
    return true;
}

void MenuFocus::draw(Renderer& renderer) {
    MenuItem* item = getFocused();
    if (!item) return;
    const Rect r = screenRect(item);
    const float pad = 6.0f;
    const float t = 6.0f;
    // The ring is as thick as the padding, so it fills the space up to the button's edge. A button
    // at (10, 10) sized 100x40 gives an outer box at (4, 4) sized 112x52.
    const Rect outer(r.origin.x - pad, r.origin.y - pad, r.size.width + 2 * pad, r.size.height + 2 * pad);
    const Color4B ink(59, 35, 20, 255);
    const Color4B glow(255, 226, 60, 255);
    auto frame = [&renderer](const Rect& b, float w, const Color4B& c) {
        // The rectangles are already in world coordinates from screenRect(), so no further
        // transform is applied.
        const AffineTransform& id = AffineTransform::IDENTITY;
        renderer.fillRect(id, Rect(b.origin.x, b.origin.y, b.size.width, w), c);
        renderer.fillRect(id, Rect(b.origin.x, b.getMaxY() - w, b.size.width, w), c);
        renderer.fillRect(id, Rect(b.origin.x, b.origin.y, w, b.size.height), c);
        renderer.fillRect(id, Rect(b.getMaxX() - w, b.origin.y, w, b.size.height), c);
    };
    // A yellow ring with the game's dark outline on both sides, so it reads on any background.
    frame(Rect(outer.origin.x - 2, outer.origin.y - 2, outer.size.width + 4, outer.size.height + 4), t + 4,
          ink);
    frame(outer, t, glow);
}

}  // namespace engine
