#include "service/WorkGate.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <exception>

namespace service {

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

struct QuietThreads::Job {
    const std::function<void()>* work;
    std::exception_ptr failure;
    bool done = false;
    std::condition_variable finished;
};

QuietThreads::QuietThreads(int threads) {
    for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { serve(); });
}

QuietThreads::~QuietThreads() {
    {
        std::lock_guard<std::mutex> lock(lock_);
        ending_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) t.join();
}

void QuietThreads::run(const std::function<void()>& work) {
    Job job{&work};
    std::unique_lock<std::mutex> lock(lock_);
    jobs_.push_back(&job);
    ready_.notify_one();
    job.finished.wait(lock, [&job] { return job.done; });
    if (job.failure) std::rethrow_exception(job.failure);
}

void QuietThreads::serve() {
    // Only this thread's priority drops: the scheduler runs it when the request threads leave a core.
    sched_param none{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &none);
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        ready_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        Job* job = jobs_.front();
        jobs_.pop_front();
        lock.unlock();
        try {
            (*job->work)();
        } catch (...) {
            job->failure = std::current_exception();
        }
        lock.lock();
        job->done = true;
        job->finished.notify_one();
    }
}

}  // namespace service
