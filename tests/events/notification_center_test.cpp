/*
 * Drives the shared notification centre through probes that append to one log, so a test reads the
 * call order as a list of ids. The fixture's post() empties that log, posts and hands back what
 * the post added. A probe's action runs inside its handler, which lets a test remove, add, destroy
 * or post while the centre is still going through its observers. The centre is a singleton that
 * outlives a test, so TearDown() has to clear the registrations and checks that none is left on
 * "ev".
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/events/NotificationCenter.h"

namespace {

using engine::NotificationCenter;
using engine::Ref;
using engine::RefString;

// An observer that logs its calls and can run one action from inside its handler.
class Probe : public Ref {
public:
    // The log is borrowed and must outlive the probe; the fixture's own vector does, as TearDown()
    // releases the probes first.
    Probe(std::string id, std::vector<std::string>* log) : id_(std::move(id)), log_(log) {}
    // Logs the id, plus ":" and the text when the payload is a RefString, so "a" with "7" gives
    // "a:7". The entry is written before the action runs and thus precedes whatever a nested post
    // logs.
    void onEvent(Ref* payload) {
        std::string entry = id_;
        if (auto* s = dynamic_cast<RefString*>(payload)) entry += ":" + s->getString();
        log_->push_back(entry);
        if (action) {
            // Moved out first: the action may destroy this probe.
            auto run = std::move(action);
            // A moved-from std::function has no specified content; clearing it makes the action
            // run once, even if it posts "ev" again and re-enters this handler.
            action = nullptr;
            // Must stay the last step: the probe may be gone when it returns, so no member may be
            // touched after it.
            run();
        }
    }
    void onOther(Ref*) { log_->push_back(id_ + "-other"); }
    std::function<void()> action;

private:
    std::string id_;
    std::vector<std::string>* log_;
};

class NotificationCenterTest : public ::testing::Test {
public:
    NotificationCenter& nc = NotificationCenter::getInstance();
    std::vector<std::string> log;
    // Holds the reference from `new` for each probe, which destroy() or TearDown() gives back.
    std::map<std::string, Probe*> probes;

    Probe* probe(const std::string& id, const std::string& event = "ev") {
        auto* p = new Probe(id, &log);
        probes[id] = p;
        nc.addObserver(p, PK_NOTIFICATION_HANDLER(Probe::onEvent), event);
        return p;
    }
    // Destroys a probe; the centre must drop its registrations by itself.
    void destroy(const std::string& id) {
        Probe* p = probes.at(id);
        // Erased before the release, or TearDown() would release the same probe again.
        probes.erase(id);
        p->release();
    }
    std::vector<std::string> post(const std::string& name = "ev", Ref* payload = nullptr) {
        log.clear();
        nc.postNotification(name, payload);
        return log;
    }
    // Leaves stale pointers in `probes`, so a test that calls it by hand must clear the map before
    // the framework calls it again.
    void TearDown() override {
        for (auto& [id, p] : probes) {
            nc.removeAllObservers(p);
            p->release();
        }
        EXPECT_EQ(nc.observerCount("ev"), 0u);
    }
};

using Log = std::vector<std::string>;

TEST_F(NotificationCenterTest, PostsInRegistrationOrderAndOnlyToTheName) {
    probe("a");
    probe("x", "other");
    probe("b");
    EXPECT_EQ(post(), (Log{"a", "b"}));
    EXPECT_EQ(post("none"), Log{});
    EXPECT_EQ(nc.observerCount("ev"), 2u);
}

// Observers a, b, c on "ev"; the action runs inside a's (or b's) handler during the first post.
struct RemovalCase {
    const char* what;
    const char* actor;
    std::function<void(NotificationCenterTest&)> action;
    Log firstPost;
    // Its length is also the expected observer count, since a probe here has one registration on
    // "ev".
    Log secondPost;
};

TEST_F(NotificationCenterTest, RemovalDuringPostIsSeenAtOnce) {
    auto removeOf = [](const char* id) {
        // Looks the probe up when the action runs, because the probes of a case do not exist yet
        // when the table is built.
        return [id](NotificationCenterTest& t) { t.nc.removeObserver(t.probes.at(id), "ev"); };
    };
    auto removeAllOf = [](const char* id) {
        return [id](NotificationCenterTest& t) { t.nc.removeAllObservers(t.probes.at(id)); };
    };
    auto destroyOf = [](const char* id) { return [id](NotificationCenterTest& t) { t.destroy(id); }; };
    const std::vector<RemovalCase> cases = {
        {"a removes itself", "a", removeOf("a"), {"a", "b", "c"}, {"b", "c"}},
        {"a removes b", "a", removeOf("b"), {"a", "c"}, {"a", "c"}},
        {"b removes a (already called)", "b", removeOf("a"), {"a", "b", "c"}, {"b", "c"}},
        {"a removes everything of c", "a", removeAllOf("c"), {"a", "b"}, {"a", "b"}},
        {"a destroys b", "a", destroyOf("b"), {"a", "c"}, {"a", "c"}},
        {"a destroys itself", "a", destroyOf("a"), {"a", "b", "c"}, {"b", "c"}},
        {"b destroys a and c",
         "b",
         [](NotificationCenterTest& t) {
             t.destroy("a");
             t.destroy("c");
         },
         {"a", "b"},
         {"b"}},
    };
    for (const RemovalCase& c : cases) {
        SCOPED_TRACE(c.what);
        probe("a");
        probe("b");
        probe("c");
        probes.at(c.actor)->action = [this, &c] { c.action(*this); };
        EXPECT_EQ(post(), c.firstPost);
        EXPECT_EQ(post(), c.secondPost);
        EXPECT_EQ(nc.observerCount("ev"), c.secondPost.size());
        TearDown();
        probes.clear();
    }
}

TEST_F(NotificationCenterTest, ObserverAddedDuringPostWaitsForTheNextPost) {
    Probe* a = probe("a");
    a->action = [this] {
        probe("late");
        // Re-adding an existing registration inside the post must not duplicate it either.
        nc.addObserver(probes.at("a"), PK_NOTIFICATION_HANDLER(Probe::onEvent), "ev");
    };
    EXPECT_EQ(post(), (Log{"a"}));
    EXPECT_EQ(post(), (Log{"a", "late"}));
}

TEST_F(NotificationCenterTest, RemovedAndReAddedDuringPostIsNotCalledTwice) {
    Probe* a = probe("a");
    probe("b");
    a->action = [this] {
        Probe* b = probes.at("b");
        nc.removeObserver(b, "ev");
        nc.addObserver(b, PK_NOTIFICATION_HANDLER(Probe::onEvent), "ev");
    };
    // The re-added b counts as a new registration: its old one is gone and the new one waits for
    // the next post.
    EXPECT_EQ(post(), (Log{"a"}));
    EXPECT_EQ(post(), (Log{"a", "b"}));
}

TEST_F(NotificationCenterTest, NestedPostsRunInsideTheHandler) {
    Probe* a = probe("a");
    Probe* b = probe("b");
    nc.addObserver(b, PK_NOTIFICATION_HANDLER(Probe::onOther), "other");
    // The outer post logs "a:outer", then this action yields "b-other", "a:inner" and "b:inner";
    // a's action is used up by then, so there is no recursion. Back in the outer post, b logs
    // "b:outer".
    a->action = [this] {
        nc.postNotification("other");
        // The same name again, from inside its own post: b must still be reached by both.
        nc.postNotification("ev", RefString::create("inner"));
    };
    EXPECT_EQ(post("ev", RefString::create("outer")),
              (Log{"a:outer", "b-other", "a:inner", "b:inner", "b:outer"}));
    engine::AutoreleasePool::current().drain();
}

TEST_F(NotificationCenterTest, DoubleRegistrationHasNoEffectButAnotherHandlerOrNameCounts) {
    Probe* a = probe("a");
    nc.addObserver(a, PK_NOTIFICATION_HANDLER(Probe::onEvent), "ev");
    EXPECT_EQ(nc.observerCount("ev"), 1u);
    EXPECT_EQ(post(), (Log{"a"}));
    nc.addObserver(a, PK_NOTIFICATION_HANDLER(Probe::onOther), "ev");
    nc.addObserver(a, PK_NOTIFICATION_HANDLER(Probe::onOther), "other");
    EXPECT_EQ(post(), (Log{"a", "a-other"}));
    // Three registrations: onEvent on "ev", onOther on "ev" and onOther on "other". The repeated
    // onEvent added nothing.
    EXPECT_EQ(nc.removeAllObservers(a), 3);
    EXPECT_EQ(post(), Log{});
}

TEST_F(NotificationCenterTest, DestroyedObserverLosesEveryRegistration) {
    Probe* a = probe("a");
    nc.addObserver(a, PK_NOTIFICATION_HANDLER(Probe::onOther), "other");
    probe("b");
    destroy("a");
    EXPECT_EQ(nc.observerCount("other"), 0u);
    EXPECT_EQ(post(), (Log{"b"}));
}

TEST_F(NotificationCenterTest, PayloadOutlivesAHandlerDroppingTheLastOtherReference) {
    RefString* payload = RefString::create("7");
    payload->retain();
    engine::AutoreleasePool::current().drain();  // now only our reference holds it
    Probe* a = probe("a");
    probe("b");
    // Gives up the test's reference before b is called, so b can log "7" only if the post itself
    // holds the payload.
    a->action = [payload] { payload->release(); };
    EXPECT_EQ(post("ev", payload), (Log{"a:7", "b:7"}));
}

}  // namespace
