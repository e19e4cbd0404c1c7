/*
 * Counts free slots under one mutex: enter takes one or waits, leave returns one and wakes a
 * single waiter.
 */
#include "service/WorkGate.h"

#include <algorithm>

namespace service {

// slots_ counts the free slots; with queue 0, callers are turned away whenever none is free.
WorkGate::WorkGate(int slots, int queue) : slots_(std::max(1, slots)), queue_(std::max(0, queue)) {}

bool WorkGate::enter() {
    std::unique_lock<std::mutex> lock(lock_);
    if (slots_ == 0) {
        if (waiting_ >= queue_) return false;
        ++waiting_;
        free_.wait(lock, [this] { return slots_ > 0; });
        --waiting_;
    }
    --slots_;
    return true;
}

void WorkGate::leave() {
    {
        std::lock_guard<std::mutex> lock(lock_);
        ++slots_;
    }
    free_.notify_one();
}

int WorkGate::waiting() const {
    std::lock_guard<std::mutex> lock(lock_);
    return waiting_;
}

}  // namespace service
