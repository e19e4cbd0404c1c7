/*
 * Steps a scene frame by frame and checks which timer callbacks ran, how often and with how much
 * elapsed time. The fixture puts a fresh Ticker on a running scene; a test schedules callbacks on
 * it, lets frames() pass and then reads the vectors the callbacks filled. Expected counts come
 * from frame arithmetic at 1/60 s, so an interval of 0.1 s is due every sixth frame. The last test
 * instead queues functions from a second thread and lets a frame run them.
 */
#include <thread>

#include "SceneTestSupport.h"

using namespace engine;
using scenetest::kFrame;
using scenetest::SceneTest;

namespace {

// A node that records its timer calls.
class Ticker : public Node {
public:
    static Ticker* create() {
        auto* t = new Ticker();
        t->init();
        t->autorelease();
        return t;
    }
    void tick(float dt) { ticks.push_back(dt); }
    void once(float dt) { onces.push_back(dt); }
    void update(float dt) override { updates.push_back(dt); }
    // Counts before removing: removeFromParent() may destroy this object, so no member can be
    // touched after it.
    void removeMe(float) {
        ++removals;
        removeFromParent();
    }
    std::vector<float> ticks, onces, updates;
    int removals = 0;
};

class SchedulerTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        scene = runScene();
        ticker = Ticker::create();
        scene->addChild(ticker);
    }
    Scene* scene = nullptr;
    // Not retained here: the scene owns it, so a test that removes it and still reads it must
    // retain() it first.
    Ticker* ticker = nullptr;
};

TEST_F(SchedulerTest, IntervalTimerGetsTheTimeSinceItsLastCall) {
    ticker->schedule(PK_SCHEDULE_SELECTOR(Ticker::tick), 0.1f);
    frames(60);
    // 0.1 s is six frames of 1/60 s: the sum of six frame times must count as reaching it.
    ASSERT_EQ(ticker->ticks.size(), 10u);
    for (float dt : ticker->ticks) EXPECT_NEAR(dt, 0.1f, 1e-4);

    // Frames longer than the interval: one call per frame, with the whole time gathered.
    ticker->ticks.clear();
    // Each frame covers two and a half intervals, yet missed calls are not made up. 0.25 is exact
    // in binary, so the floats can be compared for equality.
    frames(3, 0.25f);
    EXPECT_EQ(ticker->ticks, (std::vector<float>{0.25f, 0.25f, 0.25f}));
}

TEST_F(SchedulerTest, EveryFrameTimersUpdatesAndOneShots) {
    ticker->schedule(PK_SCHEDULE_SELECTOR(Ticker::tick));
    ticker->scheduleUpdate();
    ticker->scheduleOnce(PK_SCHEDULE_SELECTOR(Ticker::once), 0.5f);
    std::vector<float> keyed;
    // Due after 12 frames, the one above after 30; the rest of the 60 frames would show a wrong
    // repeat.
    ticker->scheduleOnce([&](float dt) { keyed.push_back(dt); }, 0.2f, "k");
    frames(60);
    EXPECT_EQ(ticker->ticks.size(), 60u);
    EXPECT_EQ(ticker->updates.size(), 60u);
    ASSERT_EQ(ticker->onces.size(), 1u);
    EXPECT_NEAR(ticker->onces[0], 0.5f, 1e-4);
    ASSERT_EQ(keyed.size(), 1u);
    EXPECT_NEAR(keyed[0], 0.2f, 1e-4);
    EXPECT_FALSE(ticker->isScheduled("k"));
    EXPECT_TRUE(ticker->isScheduled(PK_SCHEDULE_SELECTOR(Ticker::tick)));
}

TEST_F(SchedulerTest, RepeatAndDelayCountCalls) {
    int calls = 0;
    ticker->schedule([&](float) { ++calls; }, 0.1f, 2, 0.5f, "r");  // first after 0.5 s, then 2 more
    frames(29);
    EXPECT_EQ(calls, 0);
    frames(1);
    EXPECT_EQ(calls, 1);
    // Calls fall on frames 30, 36 and 42. Without the repeat limit there would be 11 by frame 90.
    frames(60);
    EXPECT_EQ(calls, 3);
}

TEST_F(SchedulerTest, UnscheduleStopsTimersEvenFromInsideACallback) {
    int a = 0, b = 0;
    ticker->schedule(
        [&](float) {
            ++a;
            ticker->unschedule("b");  // b is later in this frame's list: it must not run
            ticker->unschedule("a");
        },
        "a");
    ticker->schedule([&](float) { ++b; }, "b");
    frames(5);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);

    // An interval of 0 means every frame, hence two calls in two frames.
    ticker->schedule(PK_SCHEDULE_SELECTOR(Ticker::tick), 0.0f);
    ticker->scheduleUpdate();
    frames(2);
    ticker->unschedule(PK_SCHEDULE_SELECTOR(Ticker::tick));
    ticker->unscheduleUpdate();
    frames(2);
    EXPECT_EQ(ticker->ticks.size(), 2u);
    EXPECT_EQ(ticker->updates.size(), 2u);
}

TEST_F(SchedulerTest, APausedNodeAndANodeOutsideTheSceneDoNotFireAndGatherNoTime) {
    ticker->schedule(PK_SCHEDULE_SELECTOR(Ticker::tick), 0.5f);
    frames(15);
    ticker->pause();
    // The 15 frames before the pause gathered 0.25 s. These 120 would add 2 s if they counted; as
    // they don't, the call comes on the 15th frame after resume().
    frames(120);
    EXPECT_TRUE(ticker->ticks.empty());
    ticker->resume();
    frames(14);
    EXPECT_TRUE(ticker->ticks.empty());
    frames(1);
    EXPECT_EQ(ticker->ticks.size(), 1u);

    Ticker* loose = Ticker::create();
    // With no parent to own it, this reference keeps the node alive until the release() at the
    // end.
    loose->retain();
    loose->scheduleUpdate();
    loose->schedule(PK_SCHEDULE_SELECTOR(Ticker::tick));
    frames(3);
    EXPECT_TRUE(loose->updates.empty());
    EXPECT_TRUE(loose->ticks.empty());
    scene->addChild(loose);
    frames(1);
    EXPECT_EQ(loose->updates.size(), 1u);
    loose->removeFromParentAndCleanup(false);  // kept, not cleaned: just off the stage
    frames(3);
    EXPECT_EQ(loose->updates.size(), 1u);
    loose->release();
}

TEST_F(SchedulerTest, ARemovedNodesTimersNeverFireAgain) {
    ticker->schedule(PK_SCHEDULE_SELECTOR(Ticker::tick));
    ticker->scheduleUpdate();
    ticker->retain();
    ticker->removeFromParent();
    frames(3);
    EXPECT_TRUE(ticker->ticks.empty());
    EXPECT_TRUE(ticker->updates.empty());
    EXPECT_FALSE(ticker->isScheduled(PK_SCHEDULE_SELECTOR(Ticker::tick)));
    // Cleaned up, both its timer and its update are gone: back on the stage, neither runs.
    scene->addChild(ticker);
    frames(3);
    EXPECT_TRUE(ticker->ticks.empty());
    EXPECT_TRUE(ticker->updates.empty());
    ticker->release();
}

TEST_F(SchedulerTest, ANodeRemovingItselfInItsOwnTimerIsSafe) {
    // Its only owner is the scene: removal destroys it inside its own callback, and its other
    // timers in the same frame must not run on the freed object (ASan checks).
    ticker->schedule(PK_SCHEDULE_SELECTOR(Ticker::removeMe), 0.1f);
    // Same interval as removeMe, so both are due in the sixth frame, when the node goes.
    ticker->schedule(PK_SCHEDULE_SELECTOR(Ticker::tick), 0.1f);
    ticker->scheduleUpdate();
    frames(20);
    // The ticker pointer dangles by now, so the checks ask the scene and the scheduler instead.
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_EQ(Director::getInstance()->getScheduler()->getTimerCount(), 1u);  // the action manager
}

TEST_F(SchedulerTest, ASecondScheduleOfTheSameSelectorChangesItsInterval) {
    ticker->schedule(PK_SCHEDULE_SELECTOR(Ticker::tick), 1.0f);
    ticker->schedule(PK_SCHEDULE_SELECTOR(Ticker::tick), 0.1f);
    // 12 frames are 0.2 s: two calls at the new interval, none at the old one.
    frames(12);
    EXPECT_EQ(ticker->ticks.size(), 2u);
}

TEST_F(SchedulerTest, UnschedulingBetweenFramesLeavesTheOtherTimersRunning) {
    std::vector<std::string> calls;
    for (const char* key : {"a", "b", "c"})
        ticker->schedule([&calls, key](float) { calls.push_back(key); }, key);
    ticker->schedule(PK_SCHEDULE_SELECTOR(Ticker::tick), 0.0f);
    ticker->schedule(PK_SCHEDULE_SELECTOR(Ticker::once), 0.0f);
    // Drops the first keyed timer and the first selector timer; those behind them must still run,
    // in the order they were scheduled.
    ticker->unschedule("a");
    ticker->unschedule(PK_SCHEDULE_SELECTOR(Ticker::tick));
    frames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "c"}));
    EXPECT_TRUE(ticker->ticks.empty());
    EXPECT_EQ(ticker->onces.size(), 1u);
}

TEST_F(SchedulerTest, MainThreadQueueRunsFunctionsFromOtherThreadsAtTheNextFrame) {
    std::vector<int> order;
    std::thread::id mainThread = std::this_thread::get_id();
    bool onMain = true;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            Director::getInstance()->runOnMainThread([&, i] {
                order.push_back(i);
                onMain = onMain && std::this_thread::get_id() == mainThread;
            });
    });
    // Joining first means all three functions are queued, so the empty order shows that queueing
    // alone runs nothing.
    worker.join();
    EXPECT_TRUE(order.empty());
    frames(1);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(onMain);
}

}  // namespace
