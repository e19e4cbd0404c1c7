#pragma once
// Shared pieces of the JNI tests: the one Java VM of a test process, log and output capture, and an
// observer that records the events it receives.
#include <jni.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "host/jvm/JavaHost.h"

namespace jnitest {

// Creates the process's Java VM on first use, on the calling thread (the test's main thread), with
// the class path and VM options; later calls return the same VM whatever they pass.
host::JavaHost& startVM(const std::string& classPath, const std::vector<std::string>& vmOptions = {},
                        const std::vector<std::pair<std::string, std::string>>& hostSettings = {},
                        bool loadHost = true);
JNIEnv* env();

// A local reference to com.zq.nw.DOZav (the caller deletes it), failing the test when absent.
jclass hostClass();
// Calls a static String method of the host with String arguments; null gives "<null>".
std::string callHostString(const char* name, const std::vector<std::string>& args = {});
void callHostVoid(const char* name, const std::vector<std::string>& args);
// The test host's record of the calls it received since the last time, one per line.
std::string takeHostCalls();
// Scripts an answer of the test host.
void scriptHost(const std::string& name, const std::string& value);

// Collects every engine log line as "P/TAG: message" while alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::vector<std::string> lines() const;
    // The lines with the tag, as "P/TAG: message".
    std::vector<std::string> linesOf(const std::string& tag) const;
};

// Redirects a file descriptor (1 or 2) into a temporary file until finish() returns what was written.
class OutputCapture {
public:
    explicit OutputCapture(int fd);
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;
    std::string finish();

private:
    int fd_;
    int saved_ = -1;
    std::string path_;
};

// Records every post of one event name: whether it carried a payload, its text and the thread.
class EventRecorder : public engine::Ref {
public:
    struct Event {
        bool hasPayload = false;
        std::string payload;
        std::thread::id thread;
    };
    static EventRecorder* create(const std::string& name);
    ~EventRecorder() override;
    void onEvent(engine::Ref* payload);
    const std::vector<Event>& events() const { return events_; }
    const std::string& name() const { return name_; }

private:
    explicit EventRecorder(std::string name);
    std::string name_;
    std::vector<Event> events_;
};

// Owns a recorder registered for one event name for the life of the scope.
class Listener {
public:
    explicit Listener(const std::string& name) : recorder_(EventRecorder::create(name)) {}
    ~Listener() { recorder_->release(); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    const std::vector<EventRecorder::Event>& events() const { return recorder_->events(); }

private:
    EventRecorder* recorder_;
};

// A temporary folder, removed with its contents at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace jnitest
