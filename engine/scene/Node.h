#pragma once
// The scene graph's node. A node holds its children (one reference each), ordered by local z order
// then by insertion; draws its own picture between its negative-z children (behind) and the others.
//
// A node's timers and actions run only while it is part of the running scene (between onEnter and
// onExit) and not paused. Removing a node with cleanup stops its actions and timers; a node that
// removes itself from inside its own callback is safe: nothing more runs on it once it is destroyed.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"

namespace engine {

class Action;
class Renderer;
class Scene;

typedef void (Ref::*SEL_SCHEDULE)(float);
#define PK_SCHEDULE_SELECTOR(member) static_cast<::engine::SEL_SCHEDULE>(&member)
// Repeat count meaning "until unscheduled".
constexpr unsigned int PK_REPEAT_FOREVER = 0xfffffffeu;

class Node : public Ref {
public:
    static Node* create();
    virtual bool init();

    // --- children -------------------------------------------------------------------------------
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    virtual void removeChild(Node* child, bool cleanup = true);
    virtual void removeFromParent();
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void removeAllChildren();
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeChildByName(const std::string& name, bool cleanup = true);
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    // Sorted by local z order, then by insertion.
    const std::vector<Node*>& getChildren() const;
    size_t getChildrenCount() const { return children_.size(); }
    Node* getParent() const { return parent_; }
    // The scene this node is in (walking up the parents), or null.
    Scene* getScene() const;

    // --- geometry -------------------------------------------------------------------------------
    virtual void setPosition(const Vec2& position);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return position_; }
    void getPosition(float* x, float* y) const {
        *x = position_.x;
        *y = position_.y;
    }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
    void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }

    // The point of the content, as a fraction of the content size, that sits at the position.
    virtual void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return anchorPoint_; }
    // The anchor in content units.
    Vec2 getAnchorPointInPoints() const;
    // When set, the content's bottom-left corner sits at the position whatever the anchor (rotation
    // and scale still turn around the anchor).
    virtual void setIgnoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return ignoreAnchorPointForPosition_; }

    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const { return contentSize_; }

    virtual void setScale(float scale);
    virtual void setScale(float scaleX, float scaleY);
    virtual void setScaleX(float scaleX);
    virtual void setScaleY(float scaleY);
    // The x scale; both are equal when set with setScale(s).
    float getScale() const { return scaleX_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }

    // Moves what is drawn of the node (and its children) without moving the node: the position that
    // rules, hit tests and transforms read stays as it is. Used to draw motion that advances in fixed
    // steps at a point between two steps.
    void setDrawOffset(const Vec2& offset) { drawOffset_ = offset; }
    const Vec2& getDrawOffset() const { return drawOffset_; }
    // Degrees, clockwise.
    virtual void setRotation(float degrees);
    float getRotation() const { return rotation_; }

    virtual void setVisible(bool visible);
    bool isVisible() const { return visible_; }

    // --- colour and opacity ---------------------------------------------------------------------
    virtual void setOpacity(uint8_t opacity);
    uint8_t getOpacity() const { return opacity_; }
    // The opacity it is drawn with: its own times its parent's displayed opacity when the parent
    // cascades, else its own.
    uint8_t getDisplayedOpacity() const;
    void setCascadeOpacityEnabled(bool enabled) { cascadeOpacity_ = enabled; }
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
    virtual void setColor(const Color3B& color);
    const Color3B& getColor() const { return color_; }
    Color3B getDisplayedColor() const;
    void setCascadeColorEnabled(bool enabled) { cascadeColor_ = enabled; }
    bool isCascadeColorEnabled() const { return cascadeColor_; }

    // --- identity -------------------------------------------------------------------------------
    void setTag(int tag) { tag_ = tag; }
    int getTag() const { return tag_; }
    void setName(const std::string& name) { name_ = name; }
    const std::string& getName() const { return name_; }
    virtual void setLocalZOrder(int z);
    int getLocalZOrder() const { return localZOrder_; }
    // Marks a menu screen or dialog whose buttons the keyboard's focus moves between (MenuFocus).
    void setFocusScope(bool scope) { focusScope_ = scope; }
    bool isFocusScope() const { return focusScope_; }
    void setUserData(void* data) { userData_ = data; }
    void* getUserData() const { return userData_; }
    void setUserObject(Ref* object);
    Ref* getUserObject() const { return userObject_; }

    // --- transforms -----------------------------------------------------------------------------
    // The content rectangle (0,0)-(contentSize) in the parent's space.
    Rect getBoundingBox() const;
    // Local (content) coordinates to the parent's.
    AffineTransform getNodeToParentTransform() const;
    AffineTransform getParentToNodeTransform() const { return getNodeToParentTransform().invert(); }
    // Local coordinates to world (scene) coordinates, through every ancestor.
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const { return getNodeToWorldTransform().invert(); }
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    // Relative to the anchor instead of the content's bottom-left corner.
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;

    // --- actions --------------------------------------------------------------------------------
    // Starts the action on this node (the action manager keeps a reference); returns it.
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    // --- timers ---------------------------------------------------------------------------------
    // update(dt) every frame.
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    virtual void update(float dt);
    // The selector is called with the time elapsed since its previous call (since scheduling for
    // the first call); interval 0 means every frame.
    void schedule(SEL_SCHEDULE selector);
    void schedule(SEL_SCHEDULE selector, float interval);
    void schedule(SEL_SCHEDULE selector, float interval, unsigned int repeat, float delay);
    void scheduleOnce(SEL_SCHEDULE selector, float delay);
    void schedule(const std::function<void(float)>& callback, const std::string& key);
    void schedule(const std::function<void(float)>& callback, float interval, const std::string& key);
    void schedule(const std::function<void(float)>& callback, float interval, unsigned int repeat,
                  float delay, const std::string& key);
    void scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key);
    bool isScheduled(SEL_SCHEDULE selector) const;
    bool isScheduled(const std::string& key) const;
    void unschedule(SEL_SCHEDULE selector);
    void unschedule(const std::string& key);
    void unscheduleAllCallbacks();

    // Stops (resumes) this node's timers, actions and input listeners.
    virtual void pause();
    virtual void resume();
    bool isPaused() const { return paused_; }

    // --- life cycle -----------------------------------------------------------------------------
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    // Stops every action and timer of this node and its children.
    virtual void cleanup();
    bool isRunning() const { return running_; }

    // --- drawing --------------------------------------------------------------------------------
    // Draws this node's own picture; transform maps its content space to engine coordinates.
    virtual void draw(Renderer& renderer, const AffineTransform& transform);
    // Draws the node and its children in order (skipped when invisible).
    virtual void visit(Renderer& renderer, const AffineTransform& parentTransform);
    // Visits the subtree in drawing order without drawing, calling fn for each visible node
    // (used for front-to-back ordering of input).
    void visitInDrawOrder(const std::function<void(Node*)>& fn);

    // Sorts the children now if they need it (done before drawing and by getChildren()).
    void sortAllChildren() const;

protected:
    Node();
    ~Node() override;
    // Called when the transform-relevant state changed (position, scale, size, ...).
    virtual void onTransformChanged() {}

    Vec2 position_;
    Vec2 drawOffset_;
    Vec2 anchorPoint_;
    Size contentSize_;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
    float rotation_ = 0.0f;
    bool visible_ = true;
    bool ignoreAnchorPointForPosition_ = false;
    uint8_t opacity_ = 255;
    Color3B color_;
    bool cascadeOpacity_ = false;
    bool cascadeColor_ = false;
    int tag_ = -1;
    std::string name_;
    int localZOrder_ = 0;
    bool running_ = false;
    bool paused_ = false;
    bool focusScope_ = false;

private:
    // Calls f on each child of a copy of the list, every one kept alive until its turn is over: what f
    // does may change the list or remove children (a removed one may still be passed to f).
    void forEachChildKept(const std::function<void(Node*)>& f);
    void insertChild(Node* child, int localZOrder);
    void detachChild(Node* child, size_t index, bool cleanup);

    Node* parent_ = nullptr;
    mutable std::vector<Node*> children_;
    mutable bool childrenDirty_ = false;
    uint64_t orderOfArrival_ = 0;
    void* userData_ = nullptr;
    Ref* userObject_ = nullptr;
};

// The class name of an object without namespaces, e.g. "MainmenuScene".
std::string demangledClassName(const Ref* object);

}  // namespace engine
