/*
 * Moves sprites by their own share of a common velocity and brings those that leave the window
 * back on the other side, so a row of pictures can scroll without end. Each added sprite gets a
 * ParallaxScrollOffset record with its ratio, wrap distance and extra velocity, and the scroller
 * keeps these records in scrollOffsets. init has to come before the sprites, since it empties that
 * list and reads the window size used for wrapping. Nothing moves until updateWithVelocity is
 * called with a velocity and a time step.
 */
#include "ui/ParallaxScroller.h"

#include <cmath>

#include "engine/scene/Director.h"
#include "engine/scene/Sprite.h"

using engine::Vec2;

ParallaxScrollOffset* ParallaxScrollOffset::create() {
    auto* record = new ParallaxScrollOffset();
    if (!record->Layer::init()) {
        delete record;
        return nullptr;
    }
    record->setPosition(Vec2(0.0f, 0.0f));
    record->autorelease();
    return record;
}

ParallaxScrollOffset* ParallaxScrollOffset::scrollWithNode(engine::Node* node, const Vec2& ratio,
                                                           const Vec2& position, const Vec2& scrollOffset,
                                                           const Vec2& relVelocity) {
    ParallaxScrollOffset* record = create();
    if (!record) return nullptr;
    record->ratio = ratio;
    record->origPosition = position;
    record->scrollOffset = scrollOffset;
    record->relVelocity = relVelocity;
    record->theChild = node;
    // A record may have no node; updateWithVelocity passes over it.
    if (node) {
        node->setPosition(position);
        // The position is thus the lower-left corner, which the wrap tests in updateWithVelocity
        // rely on.
        node->setAnchorPoint(Vec2(0.0f, 0.0f));
    }
    return record;
}

// Does not run init; the caller does so before adding sprites, as createMenuBackground shows.
ParallaxScroller* ParallaxScroller::create() {
    auto* scroller = new ParallaxScroller();
    scroller->autorelease();
    return scroller;
}

ParallaxScroller::~ParallaxScroller() {
    for (ParallaxScrollOffset* record : scrollOffsets) record->release();
}

bool ParallaxScroller::init() {
    if (!Layer::init()) return false;
    // Gives back the references taken when the sprites were added. A sprite added before this call
    // has no record any more and would not be moved.
    for (ParallaxScrollOffset* record : scrollOffsets) record->release();
    scrollOffsets.clear();
    range = engine::Director::getInstance()->getWinSize();
    setAnchorPoint(Vec2(0.0f, 0.0f));
    return true;
}

void ParallaxScroller::addChild(engine::Sprite* sprite, int z, const Vec2& ratio, const Vec2& position,
                                const Vec2& scrollOffset) {
    addChild(sprite, z, ratio, position, scrollOffset, Vec2(0.0f, 0.0f));
}

// A scrollOffset of 0 on an axis means no wrapping there: the sprite leaves the window and keeps
// going.
void ParallaxScroller::addChild(engine::Sprite* sprite, int z, const Vec2& ratio, const Vec2& position,
                                const Vec2& scrollOffset, const Vec2& relVelocity) {
    if (!sprite) return;
    sprite->setAnchorPoint(Vec2(0.0f, 0.0f));
    ParallaxScrollOffset* record =
        ParallaxScrollOffset::scrollWithNode(sprite, ratio, position, scrollOffset, relVelocity);
    if (!record) return;
    // The record comes autoreleased and the list holds a bare pointer, so without this reference
    // the list would soon point at a destroyed object.
    record->retain();
    scrollOffsets.push_back(record);
    engine::Node::addChild(sprite, z);
}

void ParallaxScroller::addInfiniteScrollWithObjects(const std::vector<engine::Sprite*>& objects, int z,
                                                    const Vec2& ratio, const Vec2& position,
                                                    const Vec2& direction) {
    addInfiniteScrollWithObjects(objects, z, ratio, position, direction, Vec2(0.0f, 0.0f),
                                 Vec2(-1.0f, -1.0f));
}

void ParallaxScroller::addInfiniteScrollWithObjects(const std::vector<engine::Sprite*>& objects, int z,
                                                    const Vec2& ratio, const Vec2& position,
                                                    const Vec2& direction, const Vec2& relVelocity) {
    addInfiniteScrollWithObjects(objects, z, ratio, position, direction, relVelocity, Vec2(-1.0f, -1.0f));
}

// Lays the objects out one after another and gives them all the same wrap distance, the length of
// the whole row. Two pictures 1280 wide with direction (1, 0) and spacing -1 stand at 0 and 1279,
// overlapping by one unit, and wrap by 2558.
void ParallaxScroller::addInfiniteScrollWithObjects(const std::vector<engine::Sprite*>& objects, int z,
                                                    const Vec2& ratio, const Vec2& position,
                                                    const Vec2& direction, const Vec2& relVelocity,
                                                    const Vec2& spacing) {
    float totalW = 0.0f;
    float totalH = 0.0f;
    for (engine::Sprite* object : objects) {
        // Both loops skip null objects, so the wrap distance counts only sprites that are really
        // placed.
        if (!object) continue;
        const engine::Size& size = object->getContentSize();
        totalW += size.width + direction.x * spacing.x;
        totalH += size.height + direction.y * spacing.y;
    }
    Vec2 cursor = position;
    for (engine::Sprite* object : objects) {
        if (!object) continue;
        object->setAnchorPoint(Vec2(0.0f, 0.0f));
        ParallaxScrollOffset* record =
            ParallaxScrollOffset::scrollWithNode(object, ratio, cursor, Vec2(totalW, totalH), relVelocity);
        if (!record) continue;
        record->retain();
        scrollOffsets.push_back(record);
        engine::Node::addChild(object, z);
        const engine::Size& size = object->getContentSize();
        cursor.x += direction.x * (size.width + spacing.x);
        cursor.y += direction.y * (size.height + spacing.y);
    }
}

void ParallaxScroller::addInfiniteScrollXWithZ1(int z, const Vec2& ratio, const Vec2& position,
                                                engine::Sprite* first, engine::Sprite* second) {
    addInfiniteScrollWithObjects({first, second}, z, ratio, position, Vec2(1.0f, 0.0f), Vec2(0.0f, 0.0f),
                                 Vec2(-1.0f, -1.0f));
}

void ParallaxScroller::updateWithVelocity(const Vec2& velocity, float dt) {
    const Vec2 v(velocity.x * 32.0f, velocity.y * 32.0f);
    for (ParallaxScrollOffset* record : scrollOffsets) {
        engine::Node* child = record->theChild;
        if (!child) continue;
        // The sprite's own velocity is added before the ratio applies, so a ratio of 0 holds the
        // axis still whatever relVelocity says. With velocity -10, ratio 0.2, dt 0.05 and no
        // relVelocity the step is -320 * 0.05 * 0.2 = -3.2.
        const Vec2 d((record->relVelocity.x * 32.0f + v.x) * dt * record->ratio.x,
                     (record->relVelocity.y * 32.0f + v.y) * dt * record->ratio.y);
        Vec2 p = child->getPosition() + d;
        const engine::Size& size = child->getContentSize();
        const float w = size.width * child->getScaleX();
        const float h = size.height * child->getScaleY();
        // A child wraps only once it is wholly out of the window on the side it moves to.
        if (d.x < 0.0f && p.x + w < 0.0f) p.x += std::fabs(record->scrollOffset.x);
        // Shifting by the row's length, not to a fixed place, keeps the overshoot and so the
        // spacing to the neighbours: in a window 1280 wide with a wrap distance of 2558, x 1283
        // becomes -1275. The step's sign picks the side, hence the absolute value.
        if (d.x > 0.0f && p.x > range.width) p.x -= std::fabs(record->scrollOffset.x);
        if (d.y < 0.0f && p.y + h < 0.0f) p.y += std::fabs(record->scrollOffset.y);
        if (d.y > 0.0f && p.y > range.height) p.y -= std::fabs(record->scrollOffset.y);
        child->setPosition(p);
    }
}

ParallaxScroller* ParallaxScroller::createMenuBackground() {
    ParallaxScroller* scroller = create();
    // No delete is needed on failure, because create has already autoreleased the scroller.
    if (!scroller->init()) return nullptr;
    const Vec2 origin(0.0f, 0.0f);
    // Far to near: sky and mountains, hills, bushes; nearer strips move faster.
    scroller->addInfiniteScrollXWithZ1(-3, Vec2(0.06f, 0.0f), origin, engine::Sprite::create("bg14.png"),
                                       engine::Sprite::create("bg14.png"));
    scroller->addInfiniteScrollXWithZ1(-2, Vec2(0.09f, 0.0f), origin, engine::Sprite::create("bg2.png"),
                                       engine::Sprite::create("bg2.png"));
    // Only this strip has a vertical share, so a vertical velocity leaves the two behind it at
    // their height.
    scroller->addInfiniteScrollXWithZ1(-1, Vec2(0.2f, 0.1f), origin, engine::Sprite::create("bg3.png"),
                                       engine::Sprite::create("bg3.png"));
    return scroller;
}
