#pragma once
// The screenshots of a platform: each frame read back is written as a PNG file on a worker thread of
// its own, so a frame never waits for the disk.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/Platform.h"

namespace engine {

struct Platform::Shots {
    struct Job {
        std::string path;
        std::vector<uint8_t> rgba;
        int width = 0, height = 0;
    };
    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<Job> jobs;
    int busy = 0;
    bool stop = false;
    bool failed = false;
    std::thread worker;

    // Queues a picture, starting the worker at the first.
    void push(Job job);
    // Waits until every queued picture is written; false when one of them (or a read-back) failed
    // since the last wait.
    bool waitAll();
    ~Shots();

private:
    void start();
    void run();
};

}  // namespace engine
