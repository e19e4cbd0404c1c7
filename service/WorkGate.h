#pragma once
// A bounded share of some costly work: at most SLOTS holders at a time and at most QUEUE waiting for a
// slot; anyone beyond is turned away at once instead of waiting (and holding its memory and thread).
#include <condition_variable>
#include <mutex>

namespace service {

class WorkGate {
public:
    WorkGate(int slots, int queue);
    // True once a slot is held (after waiting for one when all are taken); false when the queue is full.
    bool enter();
    void leave();
    int waiting() const;

private:
    mutable std::mutex lock_;
    std::condition_variable free_;
    int slots_;
    const int queue_;
    int waiting_ = 0;
};

}  // namespace service
