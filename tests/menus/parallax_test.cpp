// The scrolling landscape: the row layout, the scroll step and when a child wraps.
#include "engine/scene/Sprite.h"
#include "tests/menus/MenuFixture.h"
#include "ui/ParallaxScroller.h"

namespace {

using engine::Vec2;
using menutest::MenuTest;

// Checks a scroller that moves its children by velocity times ratio and carries a child that has
// left the window back by the width of its row. The tests add plain sized sprites in place of
// pictures, take single steps of a chosen length and read the positions back. The expected values
// rest on one scale: velocity 1 at ratio 1 moves a child 32 units a second.
engine::Sprite* strip(float w, float h = 800) {
    engine::Sprite* s = engine::Sprite::create();
    s->setContentSize(engine::Size(w, h));
    return s;
}

class ParallaxTest : public MenuTest {
protected:
    ParallaxScroller* scroller() {
        ParallaxScroller* s = ParallaxScroller::create();
        EXPECT_TRUE(s->init());
        return s;
    }
};

TEST_F(ParallaxTest, TwoPicturesOverlapByOneUnitAndWrapAsARow) {
    ParallaxScroller* s = scroller();
    engine::Sprite* a = strip(1280);
    engine::Sprite* b = strip(1280);
    // The second picture starts at 1280 - 1 = 1279. The wrap distance of the row is then 2 * 1279
    // = 2558, and the height entry is 2 * 800 = 1600.
    s->addInfiniteScrollXWithZ1(-1, Vec2(1, 0), Vec2(0, 0), a, b);
    ASSERT_EQ(s->scrollOffsets.size(), 2u);
    EXPECT_EQ(b->getPosition(), Vec2(1279, 0));
    EXPECT_EQ(s->scrollOffsets[1]->scrollOffset, Vec2(2558, 1600));
    EXPECT_EQ(a->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(s->range, engine::Size(1280, 800));
    EXPECT_EQ(a->getLocalZOrder(), -1);
}

TEST_F(ParallaxTest, AChildWrapsOnlyOnceItHasWhollyLeftTheWindow) {
    struct Case {
        const char* what;
        float x;        // the child's x before the step
        Vec2 velocity;  // of the scroller; one step of 1 s
        float after;
    };
    // Ratio 1 and velocity -1/32 per second move a child 1 unit left per second.
    const float unit = 1.0f / 32;
    const Case cases[] = {
        {"right edge reaches 0: not yet", -99, Vec2(-unit, 0), -100},
        {"right edge passes 0: wraps by the row's width", -100, Vec2(-unit, 0), -101 + 500},
        {"moving right, left edge at the window's width: not yet", 1279, Vec2(unit, 0), 1280},
        {"moving right, past the window's width: wraps back", 1280, Vec2(unit, 0), 1281 - 500},
        {"not moving: never wraps", -200, Vec2(0, 0), -200},
    };
    for (const Case& c : cases) {
        ParallaxScroller* s = scroller();
        engine::Sprite* child = strip(100);
        // The wrap distance goes in as -500, yet a child moving left is expected to shift by +500
        // and one moving right by -500: the direction of travel decides the sign. From -101 the
        // child lands on 399.
        s->addChild(child, 0, Vec2(1, 1), Vec2(c.x, 0), Vec2(-500, 0));
        s->updateWithVelocity(c.velocity, 1.0f);
        EXPECT_FLOAT_EQ(child->getPositionX(), c.after) << c.what;
        EXPECT_FLOAT_EQ(child->getPositionY(), 0) << c.what;
    }
}

TEST_F(ParallaxTest, StepScalesByRatioAndAddsTheChildsOwnVelocity) {
    ParallaxScroller* s = scroller();
    engine::Sprite* near = strip(1280);
    engine::Sprite* drifting = strip(1280);
    s->addChild(near, 0, Vec2(0.2f, 0.1f), Vec2(0, 0), Vec2(2558, 0));
    s->addChild(drifting, 0, Vec2(1, 1), Vec2(0, 0), Vec2(2558, 0), Vec2(0, 1));
    s->updateWithVelocity(Vec2(-10, 0), 0.1f);
    // -10 * 0.2 * 0.1 s * 32 = -6.4. The drifting child's own velocity adds 1 * 0.1 * 32 = 3.2 in
    // y, although the scroller has no y velocity.
    EXPECT_NEAR(near->getPositionX(), -6.4f, 1e-4);
    EXPECT_FLOAT_EQ(near->getPositionY(), 0);
    EXPECT_NEAR(drifting->getPositionX(), -32.0f, 1e-4);
    EXPECT_NEAR(drifting->getPositionY(), 3.2f, 1e-4);
    s->updateWithVelocity(Vec2(-10, 0), 0.0f);
    EXPECT_NEAR(near->getPositionX(), -6.4f, 1e-4);
}

TEST_F(ParallaxTest, MenuBackgroundIsThreeStripsFarToNear) {
    ParallaxScroller* s = ParallaxScroller::createMenuBackground();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->scrollOffsets.size(), 6u);
    const float ratios[3] = {0.06f, 0.09f, 0.2f};
    // Children are stored in pairs, so strip i sits at 2i and 2i + 1. The slowest strip has the
    // lowest z order, -3, and is drawn behind the others.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(s->scrollOffsets[2 * i]->ratio.x, ratios[i]);
        EXPECT_EQ(s->scrollOffsets[2 * i]->theChild->getLocalZOrder(), i - 3);
        EXPECT_EQ(s->scrollOffsets[2 * i + 1]->theChild->getPositionX(), 1279);
    }
}

}  // namespace
