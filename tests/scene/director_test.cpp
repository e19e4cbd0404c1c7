/*
 * Drives the director through runs, replaces, pushes, pops and a slide transition, and checks
 * which scene is live after a given number of frames. Scene changes requested while running wait
 * for a later frame, so the tests call frames() between a request and its check. Screens append
 * their life-cycle calls to a shared vector, which turns the order of enter and exit steps into
 * something comparable. The frame step defaults to 1/60 s, and the timing checks are worked out
 * from that.
 */
#include "SceneTestSupport.h"

using namespace engine;
using scenetest::SceneTest;

namespace {

// A screen as the game makes them: a layer subclass, the only child of a plain scene. It records
// its life-cycle calls.
class MenuScreen : public Layer {
public:
    // A null calls pointer gives a screen that records nothing. The screen is returned
    // autoreleased, so it must get a parent before the frame ends or it is gone.
    static MenuScreen* create(std::vector<std::string>* calls, const std::string& id) {
        auto* s = new MenuScreen();
        s->init();
        s->calls_ = calls;
        s->id_ = id;
        s->autorelease();
        return s;
    }
    // Each override lets Layer do its part before recording, so an entry in the list means that
    // step has already been handled by the base class.
    void onEnter() override {
        Layer::onEnter();
        if (calls_) calls_->push_back(id_ + ".enter");
    }
    void onEnterTransitionDidFinish() override {
        Layer::onEnterTransitionDidFinish();
        if (calls_) calls_->push_back(id_ + ".entered");
    }
    void onExitTransitionDidStart() override {
        Layer::onExitTransitionDidStart();
        if (calls_) calls_->push_back(id_ + ".leaving");
    }
    void onExit() override {
        Layer::onExit();
        if (calls_) calls_->push_back(id_ + ".exit");
    }

private:
    std::vector<std::string>* calls_ = nullptr;
    std::string id_;
};

// Records nothing. It is a second layer type, so that the scene log can show a different class
// name, and a plain screen where the calls don't matter.
class OtherScreen : public Layer {
public:
    static OtherScreen* create() {
        auto* s = new OtherScreen();
        s->init();
        s->autorelease();
        return s;
    }
};

// The parent's reference keeps the screen alive once the autorelease pool drains. Tests reach the
// screen again as getChildren()[0].
Scene* sceneWith(Node* screen) {
    Scene* scene = Scene::create();
    scene->addChild(screen);
    return scene;
}

class DirectorTest : public SceneTest {
protected:
    Director* director = Director::getInstance();
    // Outlives the scenes, which report into it until the director is reset after the test.
    std::vector<std::string> calls;
};

// The wrapping scene is logged under its child's class, and the childless one under the name it
// was given. Popping logs the uncovered scene again. The slide adds one line, for its incoming
// screen, and none for the transition itself.
TEST_F(DirectorTest, SceneChangesAreLoggedWithTheScreensClassName) {
    director->runWithScene(sceneWith(MenuScreen::create(nullptr, "m")));
    director->replaceScene(sceneWith(OtherScreen::create()));
    frames(1);
    Scene* named = Scene::create();
    named->setName("Named");
    director->pushScene(named);
    frames(1);
    director->popScene();
    frames(1);
    director->replaceScene(TransitionSlideInR::create(0.5f, sceneWith(MenuScreen::create(nullptr, "m2"))));
    frames(40);
    EXPECT_EQ(log, (std::vector<std::string>{"I/Engine: scene MenuScreen", "I/Engine: scene OtherScreen",
                                             "I/Engine: scene Named", "I/Engine: scene OtherScreen",
                                             "I/Engine: scene MenuScreen"}));
}

TEST_F(DirectorTest, ReplaceInsideACallbackTakesEffectBetweenFrames) {
    Scene* first = sceneWith(OtherScreen::create());
    director->runWithScene(first);
    Scene* second = nullptr;
    Scene* seenInCallback = nullptr;
    int laterTimerCalls = 0;
    // 0.05 s is three steps of 1/60 s, so the callback fires in the third frame, the last one of
    // frames(3).
    first->getChildren()[0]->scheduleOnce(
        [&](float) {
            second = sceneWith(OtherScreen::create());
            director->replaceScene(second);
            // Read straight after the request to show that replaceScene leaves the running scene
            // in place while callbacks are still on the stack.
            seenInCallback = director->getRunningScene();
        },
        0.05f, "switch");
    // A timer later in the same frame on the old scene still runs: the old scene is still live.
    first->getChildren()[0]->schedule([&](float) { ++laterTimerCalls; }, "later");
    frames(3);
    EXPECT_EQ(seenInCallback, first);
    EXPECT_EQ(director->getRunningScene(), second);
    EXPECT_EQ(laterTimerCalls, 3);
    frames(3);
    EXPECT_EQ(laterTimerCalls, 3);  // the old scene was cleaned up
}

// Covering a scene sends it through leaving and exit, and uncovering sends it through enter and
// entered again, yet its timer survives. Ticks run 2 before the push, 3 in the frame of the push,
// none while covered, then 4 in the second frame after the pop.
TEST_F(DirectorTest, PushCoversAndPopUncoversWithoutCleaningTheCoveredScene) {
    Scene* menu = sceneWith(MenuScreen::create(&calls, "menu"));
    director->runWithScene(menu);
    int ticks = 0;
    menu->getChildren()[0]->schedule([&](float) { ++ticks; }, "tick");
    frames(2);
    director->pushScene(sceneWith(MenuScreen::create(&calls, "board")));
    frames(3);
    EXPECT_EQ(director->getSceneCount(), 2u);
    EXPECT_EQ(ticks, 3);  // the frame of the push still ran the menu's timer
    director->popScene();
    frames(2);
    EXPECT_EQ(director->getRunningScene(), menu);
    EXPECT_EQ(ticks, 4);  // paused while covered; the pop takes effect after the first frame's timers
    EXPECT_EQ(calls, (std::vector<std::string>{"menu.enter", "menu.entered", "menu.leaving", "menu.exit",
                                               "board.enter", "board.entered", "board.leaving", "board.exit",
                                               "menu.enter", "menu.entered"}));
    // Only the menu is left on the stack, so this pop ends the director, and at once: no frame is
    // run before the check.
    director->popScene();
    EXPECT_TRUE(director->isEnded());
}

TEST_F(DirectorTest, SlideInFromTheRightOverHalfASecond) {
    director->runWithScene(sceneWith(MenuScreen::create(&calls, "old")));
    // runWithScene enters the first scene immediately, so this drops old.enter and old.entered and
    // leaves only what the slide causes.
    calls.clear();
    Scene* incoming = sceneWith(MenuScreen::create(&calls, "new"));
    director->replaceScene(TransitionSlideInR::create(0.5f, incoming));
    // The first frame starts the slide at progress 0: the incoming scene stands one full width,
    // 1280, to the right. It has been entered, but its entered call waits for the end.
    frames(1);
    EXPECT_TRUE(director->isInTransition());
    EXPECT_FLOAT_EQ(incoming->getPositionX(), 1280.0f);
    EXPECT_EQ(calls, (std::vector<std::string>{"old.leaving", "new.enter"}));
    frames(15);  // 0.25 s
    EXPECT_NEAR(incoming->getPositionX(), 640.0f, 0.01f);
    // 1 + 15 + 14 frames put the slide at 29/30 of its time, so 1/30 of the width, about 42.67, is
    // still to go. Neither screen has been called since the start.
    frames(14);
    EXPECT_NEAR(incoming->getPositionX(), 1280.0f / 30.0f, 0.01f);
    EXPECT_EQ(calls.size(), 2u);
    frames(1);  // 0.5 s: the incoming scene takes over
    EXPECT_FALSE(director->isInTransition());
    EXPECT_EQ(director->getRunningScene(), incoming);
    EXPECT_EQ(incoming->getPositionX(), 0.0f);
    EXPECT_EQ(calls, (std::vector<std::string>{"old.leaving", "new.enter", "old.exit", "new.entered"}));
}

// The slide is cut off after 5 of its 31 frames. The outgoing scene still has its exit due, and
// the incoming one exits without ever getting entered or leaving. Clearing the list first drops
// the calls made when the slide began.
TEST_F(DirectorTest, AReplacedTransitionTakesBothOfItsScenesOffTheStage) {
    director->runWithScene(sceneWith(MenuScreen::create(&calls, "old")));
    director->replaceScene(TransitionSlideInR::create(0.5f, sceneWith(MenuScreen::create(&calls, "new"))));
    frames(5);
    calls.clear();
    Scene* third = sceneWith(MenuScreen::create(&calls, "third"));
    director->replaceScene(third);
    // Longer than the whole slide would have taken, so a transition that carried on and installed
    // its own scene would show up here.
    frames(40);
    EXPECT_EQ(director->getRunningScene(), third);
    EXPECT_EQ(calls, (std::vector<std::string>{"old.exit", "new.exit", "third.enter", "third.entered"}));
}

TEST_F(DirectorTest, InputIsIgnoredDuringATransition) {
    director->runWithScene(sceneWith(OtherScreen::create()));
    Layer* layer = OtherScreen::create();
    int touches = 0;
    auto* listener = EventListenerTouchAllAtOnce::create();
    listener->onTouchesBegan = [&](const std::vector<Touch*>&, Event*) { ++touches; };
    // The listener hangs on the incoming screen, which is already on stage during the slide, so
    // silence there comes from the transition and not from a missing node.
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, layer);
    director->replaceScene(TransitionSlideInR::create(0.5f, sceneWith(layer)));
    frames(2);
    director->dispatchTouches(TouchPhase::BEGAN, {{0, 10, 10}});
    director->dispatchTouches(TouchPhase::ENDED, {{0, 10, 10}});
    EXPECT_EQ(touches, 0);
    // The slide ends with its 31st frame and this reaches the 32nd, so the same touch now gets
    // through.
    frames(30);
    director->dispatchTouches(TouchPhase::BEGAN, {{0, 10, 10}});
    EXPECT_EQ(touches, 1);
}

// Stopped frames are neither counted nor made up for: after ten of them, two live frames give
// exactly two ticks and a total of two.
TEST_F(DirectorTest, StoppedAnimationRunsNoUpdatesOrTimers) {
    Scene* scene = runScene();
    int ticks = 0;
    scene->schedule([&](float) { ++ticks; }, "t");
    director->stopAnimation();
    frames(10);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(director->getTotalFrames(), 0u);
    director->startAnimation();
    frames(2);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(director->getTotalFrames(), 2u);
}

// 60 steps of 1/60 s add 1 s, and 30 steps of 0.1 s add 3 s although animation is stopped, which
// gives 1004. Simulated time thus follows the step passed to frames(), not the frames the director
// counts.
TEST_F(DirectorTest, SimulatedTimeOfDayAdvancesWithFramesEvenWhenStopped) {
    director->setTimeOfDay(1000.0);
    frames(60);
    EXPECT_NEAR(director->getTime(), 1001.0, 1e-6);
    director->stopAnimation();
    frames(30, 0.1f);
    EXPECT_NEAR(director->getTime(), 1004.0, 1e-5);
    director->clearTimeOfDay();
    // Far above the simulated 1004, so getTime has gone back to the real clock.
    EXPECT_GT(director->getTime(), 1.5e9);
}

// One reference belongs to the autorelease pool and one to the test. The end of the frame drops
// the pool's, and the explicit release then gives up the last one.
TEST_F(DirectorTest, AutoreleasedObjectsLiveUntilTheEndOfTheFrame) {
    RefString* s = RefString::create("x");
    s->retain();
    EXPECT_EQ(s->getReferenceCount(), 2u);
    frames(1);
    EXPECT_EQ(s->getReferenceCount(), 1u);
    s->release();
}

}  // namespace
