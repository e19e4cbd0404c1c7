/*
 * Tests the scene graph's actions by running them on nodes of a live scene and stepping the
 * director in frames of 1/60 s. Each test puts an action on a node, advances a counted number of
 * frames and checks the node's state, so the expected values follow from frames times frame
 * length. ActionTest supplies the scene and a node at (100, 100), and AnimateTest adds sprite
 * frames that can be told apart by size. Objects that must outlast their action or stay outside
 * the scene are retained and released by hand.
 */
#include <functional>

#include "SceneTestSupport.h"

using namespace engine;
using scenetest::kFrame;
using scenetest::SceneTest;

namespace {

class ActionTest : public SceneTest {
protected:
    // The base set-up has to run first: it resets the director, which then receives the scene. The
    // node does not start at the origin, so a move to a point and a move by an offset end in
    // different places.
    void SetUp() override {
        SceneTest::SetUp();
        scene = runScene();
        node = Node::create();
        node->setPosition(100, 100);
        scene->addChild(node);
    }
    Scene* scene = nullptr;
    Node* node = nullptr;
};

// One row of the end-state table. The action comes from a function, so it is created only when its
// turn comes and need not survive the frames of the rows before it.
struct EndStateCase {
    const char* name;
    std::function<FiniteTimeAction*()> make;
    std::function<void(Node*)> check;         // after the action
    std::function<void(Node*)> checkReverse;  // after the action then its reverse (null: no reverse)
};

TEST_F(ActionTest, EachActionReachesItsEndStateAndItsReverseUndoesIt) {
    const std::vector<EndStateCase> cases = {
        {"MoveTo", [] { return MoveTo::create(1.0f, Vec2(300, 50)); },
         [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(300, 50)); }, nullptr},
        {"MoveBy", [] { return MoveBy::create(0.5f, Vec2(40, -20)); },
         [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(140, 80)); },
         [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(100, 100)); }},
        {"ScaleTo", [] { return ScaleTo::create(0.3f, 2.0f, 0.5f); },
         [](Node* n) {
             EXPECT_FLOAT_EQ(n->getScaleX(), 2.0f);
             EXPECT_FLOAT_EQ(n->getScaleY(), 0.5f);
         },
         nullptr},
        {"ScaleBy", [] { return ScaleBy::create(0.3f, 3.0f); },
         [](Node* n) { EXPECT_FLOAT_EQ(n->getScale(), 3.0f); },
         [](Node* n) { EXPECT_NEAR(n->getScale(), 1.0f, 1e-5); }},
        {"RotateBy", [] { return RotateBy::create(0.25f, 450.0f); },
         [](Node* n) { EXPECT_FLOAT_EQ(n->getRotation(), 450.0f); },
         [](Node* n) { EXPECT_FLOAT_EQ(n->getRotation(), 0.0f); }},
        {"RotateTo", [] { return RotateTo::create(0.25f, 270.0f); },
         [](Node* n) { EXPECT_NEAR(std::fmod(n->getRotation() + 360.0f, 360.0f), 270.0f, 1e-3); }, nullptr},
        {"FadeOut", [] { return FadeOut::create(0.2f); }, [](Node* n) { EXPECT_EQ(n->getOpacity(), 0); },
         [](Node* n) { EXPECT_EQ(n->getOpacity(), 255); }},
        {"FadeTo", [] { return FadeTo::create(0.2f, 100); }, [](Node* n) { EXPECT_EQ(n->getOpacity(), 100); },
         nullptr},
        {"Sequence",
         [] {
             return Sequence::create(MoveBy::create(0.2f, Vec2(10, 0)), MoveBy::create(0.3f, Vec2(0, 5)),
                                     nullptr);
         },
         [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(110, 105)); },
         [](Node* n) {
             // Compared with a tolerance, because the way back adds up rounded float steps.
             EXPECT_NEAR(n->getPositionX(), 100, 1e-3);
             EXPECT_NEAR(n->getPositionY(), 100, 1e-3);
         }},
        {"Spawn",
         [] { return Spawn::create(MoveBy::create(0.2f, Vec2(10, 0)), RotateBy::create(0.4f, 90), nullptr); },
         [](Node* n) {
             EXPECT_EQ(n->getPosition(), Vec2(110, 100));
             EXPECT_FLOAT_EQ(n->getRotation(), 90);
         },
         [](Node* n) {
             EXPECT_NEAR(n->getPositionX(), 100, 1e-3);
             EXPECT_NEAR(n->getRotation(), 0, 1e-3);
         }},
        {"Repeat", [] { return Repeat::create(MoveBy::create(0.1f, Vec2(5, 0)), 3); },
         [](Node* n) { EXPECT_NEAR(n->getPositionX(), 115, 1e-3); },
         [](Node* n) { EXPECT_NEAR(n->getPositionX(), 100, 1e-3); }},
        {"Hide", [] { return Hide::create(); }, [](Node* n) { EXPECT_FALSE(n->isVisible()); },
         [](Node* n) { EXPECT_TRUE(n->isVisible()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one node, so whatever an earlier row may have changed is put back first.
        node->setPosition(100, 100);
        node->setScale(1.0f);
        node->setRotation(0);
        node->setOpacity(255);
        node->setVisible(true);
        FiniteTimeAction* action = c.make();
        FiniteTimeAction* reversed = action->reverse();
        // The table also states which actions have no reverse: those with a null checkReverse must
        // return null here.
        EXPECT_EQ(reversed != nullptr, c.checkReverse != nullptr);
        // The reverse waits unused while the forward action plays, so it needs a reference of its
        // own until the release below.
        if (reversed) reversed->retain();
        const float duration = action->getDuration();  // the action is gone once done
        node->runAction(action);
        // Adding 0.5 rounds to the nearest frame: 0.3 s is 18 frames, even if the float division
        // gives slightly less than 18.
        int steps = static_cast<int>(duration / kFrame + 0.5f);
        frames(steps);
        // An action of zero duration has had no frame yet, so it may still be running here.
        EXPECT_TRUE(duration == 0 || node->getNumberOfRunningActions() == 0)
            << "still running after its duration";
        frames(1);  // an instant action takes one frame
        EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
        c.check(node);
        if (reversed) {
            node->runAction(reversed);
            frames(steps + 1);
            c.checkReverse(node);
            reversed->release();
        }
    }
}

TEST_F(ActionTest, MoveProgressesLinearlyWithFrameTime) {
    node->runAction(MoveTo::create(1.0f, Vec2(200, 100)));
    frames(15);
    // 15 frames are a quarter of the second, and a quarter of the way from 100 to 200 is 125.
    EXPECT_NEAR(node->getPositionX(), 125, 1e-3);
    frames(45);
    EXPECT_EQ(node->getPosition(), Vec2(200, 100));
}

// Each move must add its own share to the current position. If both set a position worked out from
// their own start, the later one would wipe out the other's progress.
TEST_F(ActionTest, ConcurrentMoveBysAddUp) {
    node->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    node->runAction(MoveBy::create(1.0f, Vec2(0, 30)));
    frames(60);
    EXPECT_NEAR(node->getPositionX(), 160, 1e-3);
    EXPECT_NEAR(node->getPositionY(), 130, 1e-3);
}

TEST_F(ActionTest, SequenceRunsCallbacksInOrderEvenWhenAFrameSpansSeveralSteps) {
    std::vector<std::string> calls;
    node->runAction(Sequence::create(
        CallFunc::create([&] { calls.push_back("a"); }), DelayTime::create(0.1f),
        CallFuncN::create([&](Node* n) { calls.push_back(n == node ? "b" : "?"); }),
        MoveBy::create(0.1f, Vec2(10, 0)), CallFunc::create([&] { calls.push_back("c"); }), nullptr));
    // The steps take 0.2 s together, so a frame of 1 s has to carry its remaining time from one
    // step into the next and skip no callback.
    frames(1, 1.0f);  // one long frame passes through everything
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(node->getPosition(), Vec2(110, 100));
}

TEST_F(ActionTest, RepeatForeverKeepsGoingAndStopsWhenAsked) {
    int rounds = 0;
    auto* round = Sequence::create(MoveBy::create(0.25f, Vec2(10, 0)), MoveBy::create(0.25f, Vec2(-10, 0)),
                                   CallFunc::create([&] { ++rounds; }), nullptr);
    Action* forever = node->runAction(RepeatForever::create(round));
    // A round lasts 0.5 s, so 180 frames hold 6 of them.
    frames(60 * 3);
    EXPECT_EQ(rounds, 6);
    EXPECT_NEAR(node->getPositionX(), 100, 1e-3);
    // Asked before the stop, as the test holds no reference of its own to the action.
    EXPECT_FALSE(forever->isDone());
    node->stopAction(forever);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    // Long enough for a seventh round, had the action gone on.
    frames(30);
    EXPECT_EQ(rounds, 6);
}

TEST_F(ActionTest, StopByTagAndStopAll) {
    Action* a = MoveBy::create(1, Vec2(10, 0));
    a->setTag(5);
    node->runAction(a);
    node->runAction(RotateBy::create(1, 10));
    EXPECT_EQ(node->getActionByTag(5), a);
    // Only the tagged move goes, and the untagged rotation is the one still counted.
    node->stopActionByTag(5);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    node->stopAllActions();
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, ANodeRemovingItselfInItsOwnCallbackIsSafe) {
    // The node's last reference is its parent's: removal destroys it in the middle of the
    // sequence, and nothing may run on it afterwards (ASan checks).
    int after = 0;
    node->runAction(Sequence::create(
        MoveBy::create(0.1f, Vec2(1, 0)), CallFuncN::create([](Node* n) { n->removeFromParent(); }),
        CallFunc::create([&] { ++after; }), MoveBy::create(0.1f, Vec2(1, 0)), nullptr));
    // Covers the same removal through RemoveSelf. Both nodes are gone by the end, so only the
    // scene and the counter are looked at.
    Node* other = Node::create();
    scene->addChild(other);
    other->runAction(Sequence::create(DelayTime::create(0.05f), RemoveSelf::create(), nullptr));
    frames(30);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(ActionTest, ActionsOfANodeOutsideTheRunningSceneWaitUntilItEnters) {
    Node* loose = Node::create();
    // No parent holds this node yet, so the test keeps it alive itself.
    loose->retain();
    loose->runAction(MoveBy::create(0.1f, Vec2(10, 0)));
    // More frames than the 0.1 s move needs, yet the node must not have moved.
    frames(10);
    EXPECT_EQ(loose->getPosition(), Vec2(0, 0));
    scene->addChild(loose);
    frames(10);
    EXPECT_EQ(loose->getPosition(), Vec2(10, 0));
    loose->release();
}

TEST_F(ActionTest, PausedNodeActionsHold) {
    node->runAction(MoveBy::create(0.5f, Vec2(30, 0)));
    frames(15);
    node->pause();
    // Paused time must not count: the move stands half-way at 115, and the 15 frames after
    // resuming complete it at 130.
    frames(30);
    EXPECT_NEAR(node->getPositionX(), 115, 1e-3);
    node->resume();
    frames(15);
    EXPECT_NEAR(node->getPositionX(), 130, 1e-3);
}

class AnimateTest : public ActionTest {
protected:
    // Three one-colour frames of distinct sizes, so the frame shown is known by the content size.
    SpriteFrame* frame(int size) {
        // Four bytes per pixel, all 255: opaque white.
        std::vector<uint8_t> pixels(static_cast<size_t>(size * size * 4), 255);
        Texture2D* t = Texture2D::createWithRGBA(pixels.data(), size, size);
        return SpriteFrame::createWithTexture(t,
                                              Rect(0, 0, static_cast<float>(size), static_cast<float>(size)));
    }
};

TEST_F(AnimateTest, FramesAdvanceByDelayAndTheFirstFrameIsRestored) {
    Sprite* sprite = Sprite::createWithSpriteFrame(frame(5));
    scene->addChild(sprite);
    Animation* animation = Animation::create();
    animation->addSpriteFrame(frame(10));
    animation->addSpriteFrame(frame(20));
    animation->addSpriteFrame(frame(30));
    animation->setDelayPerUnit(0.1f);
    animation->setRestoreOriginalFrame(true);
    auto* animate = Animate::create(animation);
    EXPECT_FLOAT_EQ(animate->getDuration(), 0.3f);
    sprite->runAction(animate);
    // The first frame shows as soon as the action starts, before any time has passed.
    EXPECT_EQ(sprite->getContentSize(), Size(10, 10));
    frames(6);  // 0.1 s
    EXPECT_EQ(sprite->getContentSize(), Size(20, 20));
    frames(6);
    EXPECT_EQ(sprite->getContentSize(), Size(30, 30));
    frames(6);
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
    // The third frame has had its 0.1 s, so the sprite is back to the 5x5 frame it had before the
    // animation.
    EXPECT_EQ(sprite->getContentSize(), Size(5, 5));
}

TEST_F(AnimateTest, WithoutRestoreTheLastFrameStaysAndLoopsRepeat) {
    Sprite* sprite = Sprite::createWithSpriteFrame(frame(5));
    scene->addChild(sprite);
    Animation* animation = Animation::createWithSpriteFrames({frame(10), frame(20)}, 0.1f, 2);
    sprite->runAction(Animate::create(animation));
    // Two frames of 0.1 s make a loop of 12 steps, so the sprite is back at the first one. The
    // next 12 end the second loop.
    frames(12);  // second loop, first frame
    EXPECT_EQ(sprite->getContentSize(), Size(10, 10));
    frames(12);
    EXPECT_EQ(sprite->getContentSize(), Size(20, 20));
}

TEST_F(AnimateTest, StoppingARestoringAnimationRestoresAtOnce) {
    Sprite* sprite = Sprite::createWithSpriteFrame(frame(5));
    scene->addChild(sprite);
    Animation* animation = Animation::createWithSpriteFrames({frame(10), frame(20)}, 0.1f, 1);
    animation->setRestoreOriginalFrame(true);
    sprite->runAction(RepeatForever::create(Animate::create(animation)));
    // 8 frames are about 0.13 s, which is inside the second picture's time.
    frames(8);
    EXPECT_EQ(sprite->getContentSize(), Size(20, 20));
    sprite->stopAllActions();
    // No frame is stepped after the stop, so the restoring must happen in the stop itself, and
    // must reach the animation through the RepeatForever around it.
    EXPECT_EQ(sprite->getContentSize(), Size(5, 5));
}

}  // namespace
