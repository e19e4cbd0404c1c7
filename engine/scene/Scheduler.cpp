/*
 * Runs callbacks from the frame loop: per-frame updates in priority order first, then interval
 * timers. Scheduling reuses a live entry for the same target and selector or key, and otherwise
 * adds one. Removal only clears an entry's valid flag; the erase comes later, once no update is
 * running. The frame walks copies of both lists, so callbacks can change the real ones meanwhile.
 * Pausing is recorded per target, apart from the entries. The lists have no lock; only the queue
 * of functions handed over from other threads is guarded by a mutex.
 */
#include "engine/scene/Scheduler.h"

#include <algorithm>
#include <mutex>

namespace engine {
namespace {

// Frame times add up in floating point; a timer due after 0.1 s of 1/60 s frames must fire on the
// sixth frame, not the seventh, so sums within this tolerance of the interval count as reaching it.
constexpr double kTimeTolerance = 1e-5;

}  // namespace

// One timer or per-frame update. The call goes to ref through selector, to updateNode, or to
// callback, depending on which schedule function filled the entry. target serves only as an
// identity to compare and is not dereferenced.
struct Scheduler::Entry {
    void* target = nullptr;
    Ref* ref = nullptr;  // selector timers and node updates
    SEL_SCHEDULE selector = nullptr;
    std::function<void(float)> callback;
    std::string key;
    bool isUpdate = false;
    Node* updateNode = nullptr;
    int priority = 0;
    uint64_t order = 0;
    double interval = 0;
    double delay = 0;
    bool useDelay = false;
    unsigned int repeat = PK_REPEAT_FOREVER;
    unsigned int timesExecuted = 0;
    double elapsed = 0;
    // False means removed. The entry may still sit in a list or in a frame's snapshot, so code
    // that walks either must check this first.
    bool valid = true;
};

// Kept apart from the timer lists because functions may be pushed from any thread while the main
// thread runs a frame.
struct Scheduler::Queue {
    std::mutex mutex;
    std::vector<std::function<void()>> functions;
};

namespace {
uint64_t nextEntryOrder() {
    static uint64_t counter = 0;
    return ++counter;
}
}  // namespace

Scheduler::Scheduler() : queue_(std::make_unique<Queue>()) {}
// Defined here, where Queue is a complete type, as the unique_ptr needs that to delete it.
Scheduler::~Scheduler() = default;

Scheduler::Entry* Scheduler::findTimer(const void* target, SEL_SCHEDULE selector,
                                       const std::string& key) const {
    for (const auto& e : timers_) {
        if (!e->valid || e->target != target) continue;
        // A null selector means a search by key. Selector timers are left out of that search
        // because their key is empty and would match an empty key.
        if (selector ? e->selector == selector : (!e->selector && e->key == key)) return e.get();
    }
    return nullptr;
}

// The state covers the whole target, so scheduling one timer with paused false also resumes the
// target's other timers and updates.
void Scheduler::setPaused(void* target, bool paused) {
    if (paused)
        pauseTarget(target);
    else
        resumeTarget(target);
}

void Scheduler::addTimer(std::shared_ptr<Entry> entry, float interval, unsigned int repeat, float delay) {
    entry->interval = interval;
    entry->delay = delay;
    // Without a positive delay the first call waits for one full interval.
    entry->useDelay = delay > 0.0f;
    entry->repeat = repeat;
    entry->order = nextEntryOrder();
    timers_.push_back(std::move(entry));
}

void Scheduler::addUpdate(std::shared_ptr<Entry> entry, int priority) {
    entry->isUpdate = true;
    entry->priority = priority;
    entry->order = nextEntryOrder();
    // upper_bound places the entry after those of equal priority, which keeps the order of
    // scheduling among them: adding priority 0 to 0, 0, 5 inserts at index 2.
    auto pos = std::upper_bound(updates_.begin(), updates_.end(), entry,
                                [](const auto& a, const auto& b) { return a->priority < b->priority; });
    updates_.insert(pos, std::move(entry));
}

void Scheduler::schedule(SEL_SCHEDULE selector, Ref* target, float interval, unsigned int repeat, float delay,
                         bool paused) {
    if (!selector || !target) return;
    void* key = static_cast<void*>(target);
    setPaused(key, paused);
    if (Entry* existing = findTimer(key, selector, {})) {
        // Scheduling again changes the interval and keeps the gathered time.
        existing->interval = interval;
        existing->repeat = repeat;
        return;
    }
    auto e = std::make_shared<Entry>();
    e->target = key;
    e->ref = target;
    e->selector = selector;
    addTimer(std::move(e), interval, repeat, delay);
}

void Scheduler::schedule(const std::function<void(float)>& callback, void* target, float interval,
                         unsigned int repeat, float delay, bool paused, const std::string& key) {
    if (!callback || !target) return;
    setPaused(target, paused);
    // Under a known key the callback is swapped in the existing entry, so a target never has two
    // live timers with the same key.
    if (Entry* existing = findTimer(target, nullptr, key)) {
        existing->interval = interval;
        existing->repeat = repeat;
        existing->callback = callback;
        return;
    }
    auto e = std::make_shared<Entry>();
    e->target = target;
    e->callback = callback;
    e->key = key;
    addTimer(std::move(e), interval, repeat, delay);
}

void Scheduler::scheduleUpdate(Node* target, int priority, bool paused) {
    if (!target) return;
    void* key = static_cast<void*>(target);
    setPaused(key, paused);
    // An update that is already scheduled keeps its place and priority; only the paused state set
    // above changes.
    if (isUpdateScheduled(key)) return;
    auto e = std::make_shared<Entry>();
    e->target = key;
    e->ref = target;
    e->updateNode = target;
    addUpdate(std::move(e), priority);
}

void Scheduler::scheduleUpdate(const std::function<void(float)>& callback, void* target, int priority,
                               bool paused) {
    if (!callback || !target) return;
    setPaused(target, paused);
    if (isUpdateScheduled(target)) return;
    auto e = std::make_shared<Entry>();
    e->target = target;
    e->callback = callback;
    addUpdate(std::move(e), priority);
}

// Only flags are changed, never the list itself, so this can run while a frame is in progress.
// Entries already marked do not count towards the result.
bool Scheduler::markRemoved(const EntryList& list, const std::function<bool(const Entry&)>& match) {
    bool any = false;
    for (const auto& e : list)
        if (e->valid && match(*e)) e->valid = false, any = true;
    return any;
}

void Scheduler::purgeSoon() {
    needsPurge_ = true;
    // Inside a frame the flag alone is set, and update purges on its way out.
    if (updating_ == 0) purge();
}

void Scheduler::purge() {
    auto dead = [](const std::shared_ptr<Entry>& e) { return !e->valid; };
    // remove_if keeps the order of the survivors, which addUpdate relies on for its binary search
    // in updates_.
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), dead), timers_.end());
    updates_.erase(std::remove_if(updates_.begin(), updates_.end(), dead), updates_.end());
    needsPurge_ = false;
}

void Scheduler::unschedule(SEL_SCHEDULE selector, Ref* target) {
    void* key = static_cast<void*>(target);
    if (markRemoved(timers_, [&](const Entry& e) { return e.target == key && e.selector == selector; }))
        purgeSoon();
}

// Selector timers are excluded, so an empty key does not remove them.
void Scheduler::unschedule(const std::string& key, void* target) {
    if (markRemoved(timers_,
                    [&](const Entry& e) { return e.target == target && !e.selector && e.key == key; }))
        purgeSoon();
}

void Scheduler::unscheduleUpdate(void* target) {
    if (markRemoved(updates_, [&](const Entry& e) { return e.target == target; })) purgeSoon();
}

void Scheduler::unscheduleAllForTarget(void* target) {
    auto ofTarget = [&](const Entry& e) { return e.target == target; };
    // Both lists are marked: a short-circuit would leave the updates scheduled.
    bool timers = markRemoved(timers_, ofTarget);
    bool updates = markRemoved(updates_, ofTarget);
    // Drops the pause mark too, so that a later object at the same address does not inherit it.
    resumeTarget(target);
    if (timers || updates) purgeSoon();
}

void Scheduler::unscheduleAll() {
    markRemoved(timers_, [](const Entry&) { return true; });
    markRemoved(updates_, [](const Entry&) { return true; });
    pausedTargets_.clear();
    purgeSoon();
}

bool Scheduler::isScheduled(SEL_SCHEDULE selector, const Ref* target) const {
    return findTimer(static_cast<const void*>(target), selector, {}) != nullptr;
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const {
    return findTimer(target, nullptr, key) != nullptr;
}

bool Scheduler::isUpdateScheduled(const void* target) const {
    for (const auto& e : updates_)
        if (e->valid && e->target == target) return true;
    return false;
}

void Scheduler::pauseTarget(void* target) {
    if (!isTargetPaused(target)) pausedTargets_.push_back(target);
}

void Scheduler::resumeTarget(void* target) {
    pausedTargets_.erase(std::remove(pausedTargets_.begin(), pausedTargets_.end(), target),
                         pausedTargets_.end());
}

bool Scheduler::isTargetPaused(const void* target) const {
    return std::find(pausedTargets_.begin(), pausedTargets_.end(), target) != pausedTargets_.end();
}

// The function is copied into the queue, and runs when runQueuedFunctions is next called.
void Scheduler::performFunctionInMainThread(const std::function<void()>& function) {
    std::lock_guard<std::mutex> lock(queue_->mutex);
    queue_->functions.push_back(function);
}

void Scheduler::runQueuedFunctions() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(queue_->mutex);
        // Swapping the batch out lets the functions run without the lock. One that queues another
        // function would otherwise block on the mutex its own thread holds; the new function goes
        // into the next batch.
        batch.swap(queue_->functions);
    }
    for (auto& f : batch) f();
}

// Counts valid entries instead of list sizes, since removed ones stay in the lists until the
// purge.
size_t Scheduler::getTimerCount() const {
    size_t n = 0;
    for (const auto& e : timers_) n += e->valid;
    for (const auto& e : updates_) n += e->valid;
    return n;
}

void Scheduler::update(float rawDt) {
    // The scale is read once, so a callback that changes it affects the next frame. At scale 0 dt
    // is 0, yet timers with interval 0 still fire.
    const double dt = static_cast<double>(rawDt) * timeScale_;
    // A counter and not a flag, so a nested update call leaves the purge to the outermost one.
    ++updating_;

    // Snapshots: entries added by a callback start with the next frame; removed ones are skipped.
    std::vector<std::shared_ptr<Entry>> updates = updates_;
    for (const auto& e : updates) {
        if (!e->valid || isTargetPaused(e->target)) continue;
        if (e->updateNode)
            e->updateNode->update(static_cast<float>(dt));
        else
            e->callback(static_cast<float>(dt));
    }

    // Copied after the updates have run, so a timer scheduled by one of them is already part of
    // this pass.
    std::vector<std::shared_ptr<Entry>> timers = timers_;
    for (const auto& e : timers) {
        if (!e->valid || isTargetPaused(e->target)) continue;
        e->elapsed += dt;
        // The delay replaces the interval for the first call only: with delay 0.5 and interval 2
        // the calls are due at 0.5, then 2 later.
        double due = e->useDelay ? e->delay : e->interval;
        if (e->elapsed + kTimeTolerance < due) continue;
        float passed = static_cast<float>(e->elapsed);
        // The excess is not carried over, and a timer fires at most once per frame. With interval
        // 0.1 and frames of 0.06 it fires at 0.12, passes 0.12 and starts again from 0.
        e->elapsed = 0;
        e->useDelay = false;
        // repeat counts the calls after the first: with repeat 2 the count reaches 3 on the third
        // call, which is the last.
        ++e->timesExecuted;
        // A one-shot (or the last call of a counted timer) is gone before its callback runs, so the
        // callback can schedule the same key again.
        bool last = e->repeat != PK_REPEAT_FOREVER && e->timesExecuted > e->repeat;
        std::shared_ptr<Entry> keep = e;
        if (last) e->valid = false, needsPurge_ = true;
        if (keep->selector)
            (keep->ref->*keep->selector)(passed);
        else {
            auto callback = keep->callback;  // the callback may reschedule and replace it
            callback(passed);
        }
    }

    --updating_;
    if (updating_ == 0 && needsPurge_) purge();
}

}  // namespace engine
