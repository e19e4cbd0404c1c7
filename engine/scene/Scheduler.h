#pragma once
// Per-frame updates and timers, keyed by (target, selector) or (target, key). The director calls
// update(dt) once per frame.
//
// A timer with an interval fires when at least that much time has gathered since its previous call
// (or since it was scheduled), and is passed the time actually gathered; interval 0 fires every
// frame. A delay postpones the first call; `repeat` extra calls follow the first (PK_REPEAT_FOREVER
// for no end). Timers of a paused target do not run and gather no time. Unscheduling, pausing, or
// destroying a target from inside any callback is safe: a removed timer is never called again.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Node.h"

namespace engine {

class Scheduler {
public:
    // Priority of the action manager's own update: it runs before every node's update.
    static constexpr int PRIORITY_SYSTEM = -0x7fffffff;

    Scheduler();
    ~Scheduler();

    void schedule(SEL_SCHEDULE selector, Ref* target, float interval, unsigned int repeat, float delay,
                  bool paused);
    void schedule(SEL_SCHEDULE selector, Ref* target, float interval, bool paused) {
        schedule(selector, target, interval, PK_REPEAT_FOREVER, 0.0f, paused);
    }
    void schedule(const std::function<void(float)>& callback, void* target, float interval,
                  unsigned int repeat, float delay, bool paused, const std::string& key);
    void schedule(const std::function<void(float)>& callback, void* target, float interval, bool paused,
                  const std::string& key) {
        schedule(callback, target, interval, PK_REPEAT_FOREVER, 0.0f, paused, key);
    }
    // target->update(dt) every frame; lower priorities first.
    void scheduleUpdate(Node* target, int priority, bool paused);
    // A per-frame function, for engine services (the action manager).
    void scheduleUpdate(const std::function<void(float)>& callback, void* target, int priority, bool paused);

    void unschedule(SEL_SCHEDULE selector, Ref* target);
    void unschedule(const std::string& key, void* target);
    void unscheduleUpdate(void* target);
    void unscheduleAllForTarget(void* target);
    void unscheduleAll();

    bool isScheduled(SEL_SCHEDULE selector, const Ref* target) const;
    bool isScheduled(const std::string& key, const void* target) const;
    bool isUpdateScheduled(const void* target) const;

    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(const void* target) const;

    // Runs a function on the main thread at the start of the next frame; safe from any thread.
    void performFunctionInMainThread(const std::function<void()>& function);
    void runQueuedFunctions();

    void setTimeScale(float scale) { timeScale_ = scale; }
    float getTimeScale() const { return timeScale_; }

    void update(float dt);

    // For tests: the number of live timers and updates.
    size_t getTimerCount() const;

    struct Entry;

private:
    using EntryList = std::vector<std::shared_ptr<Entry>>;
    Entry* findTimer(const void* target, SEL_SCHEDULE selector, const std::string& key) const;
    void setPaused(void* target, bool paused);
    void addTimer(std::shared_ptr<Entry> entry, float interval, unsigned int repeat, float delay);
    void addUpdate(std::shared_ptr<Entry> entry, int priority);
    // Marks the live entries of list that match as removed; true when there was one. Removal marks
    // first and purges after, as a purge reshapes the list being walked.
    static bool markRemoved(const EntryList& list, const std::function<bool(const Entry&)>& match);
    // Drops the marked entries now, or once the callbacks of the frame have run.
    void purgeSoon();
    void purge();

    EntryList updates_;  // sorted by priority, then order of scheduling
    EntryList timers_;   // in order of scheduling
    std::vector<void*> pausedTargets_;
    float timeScale_ = 1.0f;
    int updating_ = 0;
    bool needsPurge_ = false;
    struct Queue;
    std::unique_ptr<Queue> queue_;
};

}  // namespace engine
