#pragma once
// Scrolling landscapes: a container layer that moves its children by one common velocity, scaled per
// child (smaller ratios look farther away), and wraps each child round once it has left the window,
// so a row of pictures scrolls without end. ParallaxScrollOffset is the record kept per child.
#include <vector>

#include "engine/base/Geometry.h"
#include "ui/GraphicsBase.h"

namespace engine {
class Sprite;
}

class ParallaxScrollOffset : public GraphicsBase {
public:
    static ParallaxScrollOffset* create();
    // A record for NODE, which is placed at POSITION with its anchor at its lower-left corner.
    static ParallaxScrollOffset* scrollWithNode(engine::Node* node, const engine::Vec2& ratio,
                                                const engine::Vec2& position,
                                                const engine::Vec2& scrollOffset,
                                                const engine::Vec2& relVelocity);

    virtual engine::Vec2 getScrollOffset() const { return scrollOffset; }
    virtual void setScrollOffset(const engine::Vec2& v) { scrollOffset = v; }
    virtual engine::Vec2 getOrigPosition() const { return origPosition; }
    virtual void setOrigPosition(const engine::Vec2& v) { origPosition = v; }
    virtual engine::Vec2 getRelVelocity() const { return relVelocity; }
    virtual void setRelVelocity(const engine::Vec2& v) { relVelocity = v; }
    virtual engine::Vec2 getRatio() const { return ratio; }
    virtual void setRatio(const engine::Vec2& v) { ratio = v; }
    virtual engine::Vec2 getBuffer() const { return buffer; }
    virtual void setBuffer(const engine::Vec2& v) { buffer = v; }
    virtual engine::Node* getTheChild() const { return theChild; }
    virtual void setTheChild(engine::Node* node) { theChild = node; }

    // The distance the child jumps when it wraps (only each component's size counts).
    engine::Vec2 scrollOffset;
    engine::Vec2 origPosition;
    // The child's own velocity, added to the scroller's.
    engine::Vec2 relVelocity;
    engine::Vec2 ratio;
    // Kept for the record's users; the scroller does not read it.
    engine::Vec2 buffer;
    // Not owned: the scene graph owns the child.
    engine::Node* theChild = nullptr;

protected:
    ParallaxScrollOffset() = default;
};

class ParallaxScroller : public GraphicsBase {
public:
    // Allocation only; the caller runs init().
    static ParallaxScroller* create();
    bool init() override;

    void addChild(engine::Sprite* sprite, int z, const engine::Vec2& ratio, const engine::Vec2& position,
                  const engine::Vec2& scrollOffset);
    void addChild(engine::Sprite* sprite, int z, const engine::Vec2& ratio, const engine::Vec2& position,
                  const engine::Vec2& scrollOffset, const engine::Vec2& relVelocity);
    using GraphicsBase::addChild;

    // Lays OBJECTS out in a row from POSITION along DIRECTION, SPACING apart (-1: overlapping by one
    // unit, so no seam shows), and records them so that the row wraps as a whole.
    void addInfiniteScrollWithObjects(const std::vector<engine::Sprite*>& objects, int z,
                                      const engine::Vec2& ratio, const engine::Vec2& position,
                                      const engine::Vec2& direction);
    void addInfiniteScrollWithObjects(const std::vector<engine::Sprite*>& objects, int z,
                                      const engine::Vec2& ratio, const engine::Vec2& position,
                                      const engine::Vec2& direction, const engine::Vec2& relVelocity);
    void addInfiniteScrollWithObjects(const std::vector<engine::Sprite*>& objects, int z,
                                      const engine::Vec2& ratio, const engine::Vec2& position,
                                      const engine::Vec2& direction, const engine::Vec2& relVelocity,
                                      const engine::Vec2& spacing);
    // A horizontal endless strip of two pictures.
    void addInfiniteScrollXWithZ1(int z, const engine::Vec2& ratio, const engine::Vec2& position,
                                  engine::Sprite* first, engine::Sprite* second);

    // One scroll step of DT seconds at VELOCITY (in units of 1/32 unit per second).
    void updateWithVelocity(const engine::Vec2& velocity, float dt);

    // The landscape behind the menus: three strips of two copies each, far to near.
    static ParallaxScroller* createMenuBackground();

    // The window's size at init(): the right and top wrap limits.
    engine::Size range;
    // One record per scrolling child, in the order they were added; one reference each.
    std::vector<ParallaxScrollOffset*> scrollOffsets;

protected:
    ParallaxScroller() = default;
    ~ParallaxScroller() override;
};
