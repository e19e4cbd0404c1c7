#pragma once
// A bounded share of some costly work: at most SLOTS holders at a time and at most QUEUE waiting for a
// slot; anyone beyond is turned away at once instead of waiting (and holding its memory and thread).
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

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

// Threads at the machine's lowest CPU priority (nice 19, batch scheduling) for work that may wait while
// requests are answered: a caller hands its work to one of them and waits until it is done.
class QuietThreads {
public:
    explicit QuietThreads(int threads);
    ~QuietThreads();
    // Runs WORK on one of the threads (after the work handed in before it) and returns once it ran;
    // what it throws is thrown here.
    void run(const std::function<void()>& work);

private:
    struct Job;
    void serve();

    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<Job*> jobs_;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace service
