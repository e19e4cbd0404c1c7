/*
 * Lets a test start the process's Java VM, call static methods of the host class, and collect what
 * the engine logs, prints or posts. startVM() has to come first, as env() looks the VM up and
 * gives null without one. The string and void calls both go through callHost(), which builds the
 * Java signature from the number of arguments and turns a Java exception into a test failure. The
 * captures work by scope: the constructor hooks in and the destructor unhooks. All LogCapture
 * objects share one list of lines, so creating another empties it for the first as well.
 */
#include "tests/jni/JniTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "engine/events/NotificationCenter.h"
#include "engine/jni/JavaVMHandle.h"
#include "tests/support/TestFiles.h"

namespace jnitest {
namespace {

// Guards logLines(), since the engine may log from a thread other than the test's.
std::mutex& logMutex() {
    static std::mutex m;
    return m;
}
std::vector<std::string>& logLines() {
    static std::vector<std::string> lines;
    return lines;
}

jmethodID hostMethod(JNIEnv* e, jclass cls, const char* name, const char* signature) {
    jmethodID id = e->GetStaticMethodID(cls, name, signature);
    if (!id) {
        // A failed lookup leaves a Java exception pending, and most JNI calls are not allowed
        // until it is cleared.
        e->ExceptionClear();
        ADD_FAILURE() << "the test host lacks " << name << signature;
    }
    return id;
}

// Two arguments and "V" give "(Ljava/lang/String;Ljava/lang/String;)V".
std::string signatureOf(size_t stringArgs, const char* result) {
    std::string s = "(";
    for (size_t i = 0; i < stringArgs; ++i) s += "Ljava/lang/String;";
    return s + ")" + result;
}

}  // namespace

host::JavaHost& startVM(const std::string& classPath, const std::vector<std::string>& vmOptions,
                        const std::vector<std::pair<std::string, std::string>>& hostSettings, bool loadHost) {
    static host::JavaHost* vm = [&] {
        auto* h = new host::JavaHost();  // lives as long as the VM, to the end of the process
        host::JavaHost::Options options;
        options.classPath = classPath;
        options.vmOptions = vmOptions;
        options.hostSettings = hostSettings;
        const bool ok = loadHost ? h->start(options) : h->createVM(options);
        // Only printed here. The failed host is kept and returned to later callers too, so a test
        // must ask hasVM() or hasHost() before it goes on.
        if (!ok) std::fprintf(stderr, "test VM: %s\n", h->error().c_str());
        return h;
    }();
    return *vm;
}

// Gives the environment of the calling thread, and null on a thread not attached to the VM.
JNIEnv* env() {
    JNIEnv* e = nullptr;
    JavaVM* vm = engine::javaVM();
    if (!vm || vm->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_1_4) != JNI_OK) return nullptr;
    return e;
}

jclass hostClass() {
    JNIEnv* e = env();
    if (!e) {
        ADD_FAILURE() << "no Java VM";
        return nullptr;
    }
    jclass cls = e->FindClass("com/zq/nw/DOZav");
    if (!cls) {
        e->ExceptionClear();
        ADD_FAILURE() << "no host class";
    }
    return cls;
}

// The result is a local reference the caller must delete. It is null for a void method, a failed
// lookup or a call that threw.
static jobject callHost(const char* name, const std::vector<std::string>& args, const char* result) {
    JNIEnv* e = env();
    jclass cls = hostClass();
    if (!cls) return nullptr;
    jobject out = nullptr;
    const std::string signature = signatureOf(args.size(), result);
    if (jmethodID id = hostMethod(e, cls, name, signature.c_str())) {
        std::vector<jvalue> values(args.size());
        for (size_t i = 0; i < args.size(); ++i) values[i].l = e->NewStringUTF(args[i].c_str());
        if (result[0] == 'V')
            e->CallStaticVoidMethodA(cls, id, values.data());
        else
            out = e->CallStaticObjectMethodA(cls, id, values.data());
        if (e->ExceptionCheck()) {
            e->ExceptionDescribe();
            e->ExceptionClear();
            ADD_FAILURE() << name << " threw";
        }
        // A native thread that never returns to Java does not get its local references freed, so
        // they are deleted by hand.
        for (jvalue& v : values) e->DeleteLocalRef(v.l);
    }
    e->DeleteLocalRef(cls);
    return out;
}

std::string callHostString(const char* name, const std::vector<std::string>& args) {
    JNIEnv* e = env();
    auto str = static_cast<jstring>(callHost(name, args, "Ljava/lang/String;"));
    // Also the answer when the method is absent or threw; the test has then failed already.
    if (!str) return "<null>";
    const char* chars = e->GetStringUTFChars(str, nullptr);
    std::string text(chars);
    e->ReleaseStringUTFChars(str, chars);
    e->DeleteLocalRef(str);
    return text;
}

void callHostVoid(const char* name, const std::vector<std::string>& args) {
    callHost(name, args, "V");
}

std::string takeHostCalls() {
    return callHostString("takeCalls");
}

void scriptHost(const std::string& name, const std::string& value) {
    callHostVoid("answer", {name, value});
}

LogCapture::LogCapture() {
    {
        std::lock_guard<std::mutex> lock(logMutex());
        logLines().clear();
    }
    // The sink captures nothing and writes to static storage, so it does not depend on this
    // object's address.
    engine::setLogSink([](engine::LogPriority priority, const std::string& tag, const std::string& message) {
        std::lock_guard<std::mutex> lock(logMutex());
        logLines().push_back(std::string(1, engine::logLetter(priority)) + "/" + tag + ": " + message);
    });
}

LogCapture::~LogCapture() {
    engine::setLogSink(nullptr);
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(logMutex());
    return logLines();
}

std::vector<std::string> LogCapture::linesOf(const std::string& tag) const {
    std::vector<std::string> out;
    for (const std::string& line : lines()) {
        // Skips the letter and the slash. The colon is compared too, so the tag "Sou" does not
        // match "D/Sound: coin".
        if (line.compare(2, tag.size() + 1, tag + ":") == 0) out.push_back(line);
    }
    return out;
}

OutputCapture::OutputCapture(int fd) : fd_(fd) {
    char name[] = "/tmp/pemko-jni-outXXXXXX";
    const int file = ::mkstemp(name);
    path_ = name;
    // Text still buffered belongs to the old target and must leave before the descriptor is
    // switched.
    std::fflush(nullptr);
    saved_ = ::dup(fd_);
    ::dup2(file, fd_);
    ::close(file);
}

OutputCapture::~OutputCapture() {
    finish();
}

std::string OutputCapture::finish() {
    // The destructor calls finish() again; by then saved_ is -1 and nothing is left to restore.
    if (saved_ < 0) return std::string();
    // Flushed while the descriptor still points at the file, or the last output would miss it.
    std::fflush(nullptr);
    ::dup2(saved_, fd_);
    ::close(saved_);
    saved_ = -1;
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path_.c_str());
    return text.str();
}

// The caller owns the new recorder and gives it up with release(), as Listener does.
EventRecorder* EventRecorder::create(const std::string& name) {
    return new EventRecorder(name);
}

EventRecorder::EventRecorder(std::string name) : name_(std::move(name)) {
    engine::NotificationCenter::getInstance().addObserver(
        this, PK_NOTIFICATION_HANDLER(EventRecorder::onEvent), name_);
}

EventRecorder::~EventRecorder() {
    // Without this the centre would keep a handler on a destroyed object.
    engine::NotificationCenter::getInstance().removeAllObservers(this);
}

void EventRecorder::onEvent(engine::Ref* payload) {
    Event event;
    event.thread = std::this_thread::get_id();
    if (auto* text = dynamic_cast<engine::RefString*>(payload)) {
        event.hasPayload = true;
        event.payload = text->getString();
    } else {
        // A payload that is not a string counts as present, with empty text.
        event.hasPayload = payload != nullptr;
    }
    events_.push_back(event);
}

TempDir::TempDir() {
    path_ = testsupport::makeTempFolder("pemko-jni");
}

TempDir::~TempDir() {
    // The error code overload reports a failure without throwing, which a destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace jnitest

// LeakSanitizer cannot follow a Java VM's threads (it stops with a fatal error at exit): the programs
// that start one run without it.
extern "C" int __lsan_is_turned_off() {
    return 1;
}
