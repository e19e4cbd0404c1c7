/*
 * Implements the scene tree: ownership of children, transforms, draw order, and the link between a
 * node and the services that run its actions and timers. A parent holds one reference per child
 * and sorts its list lazily, when it is read or drawn. Entering a running parent resumes a node's
 * timers and actions unless it is paused, leaving suspends them, and cleanup removes them for
 * good. Life cycle calls walk over a retained copy of the child list, because user code run by
 * them may add or remove nodes. Transforms and displayed colours are computed on demand from the
 * parent chain, with no cache.
 */
#include "engine/scene/Node.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

#include "engine/scene/Action.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Scheduler.h"

namespace engine {
namespace {

// One counter serves all nodes, so no two insertions share a number and siblings with equal z have
// a definite order. It is not synchronised: the tree belongs to one thread.
uint64_t nextOrderOfArrival() {
    static uint64_t counter = 0;
    return ++counter;
}

constexpr float kPi = 3.14159265358979323846f;

}  // namespace

std::string demangledClassName(const Ref* object) {
    if (!object) return {};
    // Dereferencing gives the dynamic type, so a Ref pointer to a MenuItem reports MenuItem.
    const char* mangled = typeid(*object).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    // __cxa_demangle allocates its result with malloc, hence free(). On failure the pointer is
    // null, which free() accepts, and the mangled name is used.
    std::free(demangled);
    // For "engine::MenuItem" the last "::" is at index 6, so the text from index 8, "MenuItem",
    // remains.
    auto colon = name.rfind("::");
    if (colon != std::string::npos) name = name.substr(colon + 2);
    return name;
}

Node::Node() = default;

Node::~Node() {
    // Services keep plain pointers to their targets: drop them before the node goes away. Actions
    // are detached, not stopped, because stopping may call back into the half-destroyed node.
    Director* director = Director::getInstance();
    director->getScheduler()->unscheduleAllForTarget(this);
    director->getActionManager()->forgetTarget(this);
    director->getEventDispatcher()->removeEventListenersForTarget(this);
    for (Node* child : children_) {
        // A child retained elsewhere outlives this node, so its parent pointer must not be left
        // dangling. No exit or cleanup calls are made on children here.
        child->parent_ = nullptr;
        child->release();
    }
    children_.clear();
    if (userObject_) userObject_->release();
}

Node* Node::create() {
    auto* node = new Node();
    if (node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

bool Node::init() {
    return true;
}

// --- children -----------------------------------------------------------------------------------

void Node::addChild(Node* child) {
    // Keeps the order the child already has. The null test is needed before reading it; the
    // overload called next ignores null.
    addChild(child, child ? child->localZOrder_ : 0);
}

void Node::addChild(Node* child, int localZOrder) {
    if (!child) return;
    insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    if (!child) return;
    // The tag is set before insertion because inserting into a running parent calls onEnter() at
    // once, which may look at it.
    child->tag_ = tag;
    insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    if (!child) return;
    child->name_ = name;
    insertChild(child, localZOrder);
}

void Node::insertChild(Node* child, int localZOrder) {
    if (child->parent_) {
        // A programmer error elsewhere; moving the node keeps the tree consistent.
        child->retain();
        // The old parent may hold the last reference, so the extra retain bridges the move.
        // Passing false keeps the child's actions and timers, which are suspended and later
        // resumed.
        child->removeFromParentAndCleanup(false);
        child->autorelease();
    }
    child->retain();
    child->parent_ = this;
    child->localZOrder_ = localZOrder;
    // A fresh number puts the child after its siblings of equal z, even if it was in this list
    // before.
    child->orderOfArrival_ = nextOrderOfArrival();
    children_.push_back(child);
    childrenDirty_ = true;
    // In a parent that is not running, the child waits and is entered by the parent's own
    // onEnter().
    if (running_) {
        child->onEnter();
        // A child added after the scene's transition finished gets both calls at once.
        child->onEnterTransitionDidFinish();
    }
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child) return;
    auto it = std::find(children_.begin(), children_.end(), child);
    // A node that is not a direct child is ignored, which also makes a second removal from inside
    // an exit call harmless.
    if (it == children_.end()) return;
    detachChild(child, static_cast<size_t>(it - children_.begin()), cleanup);
}

void Node::detachChild(Node* child, size_t index, bool cleanup) {
    // The entry goes first, while the list's reference is kept until release() below. Exit calls
    // can then change children_ freely, since the index is no longer used. Erasing preserves the
    // order, so no new sort is needed.
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
    // Keep the child alive through its exit calls even if they drop other references.
    if (child->running_) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) child->cleanup();
    // Cleared only after the callbacks, so getParent() still works inside them. The release may
    // destroy the child.
    child->parent_ = nullptr;
    child->release();
}

void Node::removeFromParent() {
    removeFromParentAndCleanup(true);
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    // This node may be destroyed by the call, so nothing may use it afterwards.
    if (parent_) parent_->removeChild(this, cleanup);
}

void Node::removeAllChildren() {
    removeAllChildrenWithCleanup(true);
}

// Rereads the list on each round, since exit calls may alter it, and takes the last entry so that
// no others have to shift.
void Node::removeAllChildrenWithCleanup(bool cleanup) {
    while (!children_.empty()) detachChild(children_.back(), children_.size() - 1, cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* child = getChildByTag(tag)) removeChild(child, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* child = getChildByName(name)) removeChild(child, cleanup);
}

Node* Node::getChildByTag(int tag) const {
    // Searches direct children only. Among duplicates the first in draw order wins, that is the
    // lowest z, then the earliest arrival.
    for (Node* child : getChildren())
        if (child->tag_ == tag) return child;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* child : getChildren())
        if (child->name_ == name) return child;
    return nullptr;
}

const std::vector<Node*>& Node::getChildren() const {
    // The caller gets the live list, not a copy: adding or removing children while iterating over
    // it invalidates the iterators.
    sortAllChildren();
    return children_;
}

void Node::sortAllChildren() const {
    if (!childrenDirty_) return;
    // Example: (z 0, arrival 5), (z -1, arrival 7), (z 0, arrival 3) become (-1, 7), (0, 3), (0,
    // 5).
    std::stable_sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        if (a->localZOrder_ != b->localZOrder_) return a->localZOrder_ < b->localZOrder_;
        return a->orderOfArrival_ < b->orderOfArrival_;
    });
    childrenDirty_ = false;
}

Scene* Node::getScene() const {
    const Node* node = this;
    while (node->parent_) node = node->parent_;
    // The root may be a plain node, when the tree is not attached to a scene; the cast then gives
    // null. A scene asked for its own scene returns itself.
    return dynamic_cast<Scene*>(const_cast<Node*>(node));
}

void Node::setLocalZOrder(int z) {
    // Setting the same order again must not cost the node its place among its equals.
    if (z == localZOrder_) return;
    localZOrder_ = z;
    // A reordered child goes behind the others of its new order.
    orderOfArrival_ = nextOrderOfArrival();
    if (parent_) parent_->childrenDirty_ = true;
}

void Node::setUserObject(Ref* object) {
    // Retaining before releasing keeps the object alive when the same one is set again.
    if (object) object->retain();
    if (userObject_) userObject_->release();
    userObject_ = object;
}

// --- geometry -----------------------------------------------------------------------------------

void Node::setPosition(const Vec2& position) {
    position_ = position;
    onTransformChanged();
}

void Node::setAnchorPoint(const Vec2& anchor) {
    anchorPoint_ = anchor;
    onTransformChanged();
}

Vec2 Node::getAnchorPointInPoints() const {
    return {anchorPoint_.x * contentSize_.width, anchorPoint_.y * contentSize_.height};
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    ignoreAnchorPointForPosition_ = ignore;
    onTransformChanged();
}

void Node::setContentSize(const Size& size) {
    contentSize_ = size;
    onTransformChanged();
}

void Node::setScale(float scale) {
    // Forwards to the two-argument version, as the per-axis setters do, so an override of that one
    // sees all scale changes.
    setScale(scale, scale);
}

void Node::setScale(float scaleX, float scaleY) {
    scaleX_ = scaleX;
    scaleY_ = scaleY;
    onTransformChanged();
}

void Node::setScaleX(float scaleX) {
    setScale(scaleX, scaleY_);
}
void Node::setScaleY(float scaleY) {
    setScale(scaleX_, scaleY);
}

void Node::setRotation(float degrees) {
    rotation_ = degrees;
    onTransformChanged();
}

void Node::setVisible(bool visible) {
    visible_ = visible;
}

void Node::setOpacity(uint8_t opacity) {
    opacity_ = opacity;
}

uint8_t Node::getDisplayedOpacity() const {
    if (parent_ && parent_->cascadeOpacity_) {
        // Recurses upwards and stops at the first parent that does not cascade.
        unsigned parentOpacity = parent_->getDisplayedOpacity();
        // Adding 127 rounds to nearest: 129 under 128 gives 16512 / 255 = 64.75, stored as 65
        // rather than 64. Two values of 255 still give 255.
        return static_cast<uint8_t>((opacity_ * parentOpacity + 127) / 255);
    }
    return opacity_;
}

void Node::setColor(const Color3B& color) {
    color_ = color;
}

Color3B Node::getDisplayedColor() const {
    if (parent_ && parent_->cascadeColor_) {
        Color3B p = parent_->getDisplayedColor();
        // Same rounding as for opacity, applied per channel; a white parent leaves the colour
        // unchanged.
        return Color3B(static_cast<uint8_t>((color_.r * p.r + 127) / 255),
                       static_cast<uint8_t>((color_.g * p.g + 127) / 255),
                       static_cast<uint8_t>((color_.b * p.b + 127) / 255));
    }
    return color_;
}

// --- transforms ---------------------------------------------------------------------------------

AffineTransform Node::getNodeToParentTransform() const {
    Vec2 anchor = getAnchorPointInPoints();
    Vec2 position = position_;
    // Shifting the position by the anchor cancels the subtraction below in an unscaled, unrotated
    // node, which puts the content corner exactly at position_.
    if (ignoreAnchorPointForPosition_) position += anchor;
    float cosR = 1.0f, sinR = 0.0f;
    if (rotation_ != 0.0f) {
        // Clockwise in a y-up frame.
        float radians = -rotation_ * kPi / 180.0f;
        cosR = std::cos(radians);
        sinR = std::sin(radians);
    }
    // Scale is applied first, then rotation. At 90 degrees the cosine is about 0 and the sine -1,
    // so the x axis (1,0) maps to (0,-1), pointing down.
    AffineTransform t(cosR * scaleX_, sinR * scaleX_, -sinR * scaleY_, cosR * scaleY_, 0.0f, 0.0f);
    // Chosen so that the anchor lands on the position. Example: anchor (50,20), position (200,100)
    // and scale 2 give a translation of (100,60).
    t.tx = position.x - (t.a * anchor.x + t.c * anchor.y);
    t.ty = position.y - (t.b * anchor.x + t.d * anchor.y);
    return t;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // The order matters: the node's own transform applies first, then each ancestor's outwards.
    // Draw offsets are left out, so hit tests ignore them.
    for (const Node* p = parent_; p; p = p->parent_) t = t.concat(p->getNodeToParentTransform());
    return t;
}

Rect Node::getBoundingBox() const {
    return RectApplyAffineTransform(Rect(0, 0, contentSize_.width, contentSize_.height),
                                    getNodeToParentTransform());
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
    // The result is measured from the anchor, so the world point under the anchor gives (0,0).
    return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
    return convertToWorldSpace(nodePoint + getAnchorPointInPoints());
}

// --- actions ------------------------------------------------------------------------------------

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    // On a node outside the running scene the action is added paused; onEnter() starts it, so
    // actions may be set up before the node is attached.
    Director::getInstance()->getActionManager()->addAction(action, this, !running_ || paused_);
    return action;
}

void Node::stopAllActions() {
    Director::getInstance()->getActionManager()->removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    Director::getInstance()->getActionManager()->removeAction(action);
}

void Node::stopActionByTag(int tag) {
    Director::getInstance()->getActionManager()->removeActionByTag(tag, this);
}

void Node::stopAllActionsByTag(int tag) {
    Director::getInstance()->getActionManager()->removeAllActionsByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const {
    return Director::getInstance()->getActionManager()->getActionByTag(tag, this);
}

size_t Node::getNumberOfRunningActions() const {
    return Director::getInstance()->getActionManager()->getNumberOfRunningActionsInTarget(this);
}

// --- timers -------------------------------------------------------------------------------------

static Scheduler* scheduler() {
    return Director::getInstance()->getScheduler();
}

void Node::scheduleUpdate() {
    scheduleUpdateWithPriority(0);
}

void Node::scheduleUpdateWithPriority(int priority) {
    // Timers follow the same rule as actions: added paused until the node runs and is not paused.
    scheduler()->scheduleUpdate(this, priority, !running_ || paused_);
}

void Node::unscheduleUpdate() {
    scheduler()->unscheduleUpdate(this);
}

void Node::update(float) {}

void Node::schedule(SEL_SCHEDULE selector) {
    schedule(selector, 0.0f, PK_REPEAT_FOREVER, 0.0f);
}

void Node::schedule(SEL_SCHEDULE selector, float interval) {
    schedule(selector, interval, PK_REPEAT_FOREVER, 0.0f);
}

void Node::schedule(SEL_SCHEDULE selector, float interval, unsigned int repeat, float delay) {
    scheduler()->schedule(selector, this, interval, repeat, delay, !running_ || paused_);
}

void Node::scheduleOnce(SEL_SCHEDULE selector, float delay) {
    // Interval 0 with repeat 0 means a single call once the delay has passed.
    schedule(selector, 0.0f, 0, delay);
}

void Node::schedule(const std::function<void(float)>& callback, const std::string& key) {
    schedule(callback, 0.0f, PK_REPEAT_FOREVER, 0.0f, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval, const std::string& key) {
    schedule(callback, interval, PK_REPEAT_FOREVER, 0.0f, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval, unsigned int repeat,
                    float delay, const std::string& key) {
    // The key, together with this node, is what unschedule() and isScheduled() use to find the
    // timer, as a std::function cannot be compared.
    scheduler()->schedule(callback, this, interval, repeat, delay, !running_ || paused_, key);
}

void Node::scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key) {
    schedule(callback, 0.0f, 0, delay, key);
}

bool Node::isScheduled(SEL_SCHEDULE selector) const {
    return scheduler()->isScheduled(selector, this);
}

bool Node::isScheduled(const std::string& key) const {
    return scheduler()->isScheduled(key, this);
}

void Node::unschedule(SEL_SCHEDULE selector) {
    scheduler()->unschedule(selector, this);
}

void Node::unschedule(const std::string& key) {
    scheduler()->unschedule(key, this);
}

void Node::unscheduleAllCallbacks() {
    scheduler()->unscheduleAllForTarget(this);
}

void Node::pause() {
    // Remembered even outside the running scene, so a later onEnter() leaves the node suspended.
    // Children are not paused.
    paused_ = true;
    Director* director = Director::getInstance();
    director->getScheduler()->pauseTarget(this);
    director->getActionManager()->pauseTarget(this);
}

void Node::resume() {
    paused_ = false;
    // Outside the running scene clearing the flag is enough, because onEnter() will do the
    // resuming.
    if (!running_) return;
    Director* director = Director::getInstance();
    director->getScheduler()->resumeTarget(this);
    director->getActionManager()->resumeTarget(this);
}

// --- life cycle ---------------------------------------------------------------------------------

void Node::forEachChildKept(const std::function<void(Node*)>& f) {
    std::vector<Node*> children = getChildren();
    // All children are retained before the first call, since handling one child may remove a later
    // sibling.
    for (Node* child : children) child->retain();
    for (Node* child : children) {
        f(child);
        child->release();
    }
}

void Node::onEnter() {
    // Set before the children are visited, so a child added by an onEnter() further down is
    // entered by insertChild() straight away.
    running_ = true;
    if (!paused_) {
        Director* director = Director::getInstance();
        director->getScheduler()->resumeTarget(this);
        director->getActionManager()->resumeTarget(this);
    }
    forEachChildKept([this](Node* child) {
        // Skips a child that an earlier sibling removed or moved, and one that has already been
        // entered, which would otherwise enter twice.
        if (child->parent_ == this && !child->running_) child->onEnter();
    });
}

void Node::onEnterTransitionDidFinish() {
    forEachChildKept([this](Node* child) {
        if (child->parent_ == this) child->onEnterTransitionDidFinish();
    });
}

void Node::onExitTransitionDidStart() {
    forEachChildKept([this](Node* child) {
        if (child->parent_ == this) child->onExitTransitionDidStart();
    });
}

void Node::onExit() {
    // Cleared first, so a child added during the exit calls is not entered. Timers and actions are
    // paused rather than removed, and go on if the node enters again.
    running_ = false;
    Director* director = Director::getInstance();
    director->getScheduler()->pauseTarget(this);
    director->getActionManager()->pauseTarget(this);
    forEachChildKept([this](Node* child) {
        if (child->parent_ == this && child->running_) child->onExit();
    });
}

void Node::cleanup() {
    // Unlike onExit() this cannot be undone by entering again. It works on nodes that are not
    // running too, and reaches the whole subtree.
    stopAllActions();
    unscheduleAllCallbacks();
    forEachChildKept([](Node* child) { child->cleanup(); });
}

// --- drawing ------------------------------------------------------------------------------------

void Node::draw(Renderer&, const AffineTransform&) {}

void Node::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    // An invisible node hides its whole subtree, whatever the children's own flags.
    if (!visible_) return;
    AffineTransform local = getNodeToParentTransform();
    // Added after rotation and scale, so the offset is in the parent's units. Children inherit it
    // through the transform passed down.
    local.tx += drawOffset_.x;
    local.ty += drawOffset_.y;
    AffineTransform transform = local.concat(parentTransform);
    sortAllChildren();
    size_t i = 0;
    // Example: children with z -1, 0 and 2 draw as -1, this node, 0, 2. The index carries over, so
    // the second loop resumes where this one stopped.
    for (; i < children_.size() && children_[i]->localZOrder_ < 0; ++i)
        children_[i]->visit(renderer, transform);
    draw(renderer, transform);
    for (; i < children_.size(); ++i) children_[i]->visit(renderer, transform);
}

void Node::visitInDrawOrder(const std::function<void(Node*)>& fn) {
    if (!visible_) return;
    sortAllChildren();
    // fn may change the child list, so a copy is walked. The copy holds no references: fn must not
    // destroy nodes still to be visited.
    std::vector<Node*> children = children_;
    size_t i = 0;
    for (; i < children.size() && children[i]->localZOrder_ < 0; ++i) children[i]->visitInDrawOrder(fn);
    fn(this);
    for (; i < children.size(); ++i) children[i]->visitInDrawOrder(fn);
}

}  // namespace engine
