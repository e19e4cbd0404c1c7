#pragma once
// The desktop program's Java VM: finds libjvm at run time, creates the VM with the host class on its
// class path, and runs the host's queued callbacks once per frame. When no VM can be started the game
// runs on without one; every host call then takes its default.
#include <jni.h>

#include <string>
#include <utility>
#include <vector>

namespace host {

class JavaHost {
public:
    struct Options {
        // The class path holding com.zq.nw.DOZav (the host jar).
        std::string classPath;
        // The core library that DOZav loads to bind its native methods; empty: the one in this process.
        std::string corePath;
        // The host's answers, forwarded in order to DOZav.configure(name, value).
        std::vector<std::pair<std::string, std::string>> hostSettings;
        // Where libjvm.so is looked for, in order; empty: libjvmCandidates().
        std::vector<std::string> libjvmPaths;
        // Further VM options (e.g. -Xcheck:jni).
        std::vector<std::string> vmOptions;
    };

    JavaHost() = default;
    JavaHost(const JavaHost&) = delete;
    JavaHost& operator=(const JavaHost&) = delete;
    // The VM stays until the process ends: a process cannot create a second one.
    ~JavaHost();

    // createVM and then loadHost. False, with error() saying why, when either fails.
    bool start(const std::string& classPath, const std::string& corePath,
               const std::vector<std::pair<std::string, std::string>>& hostSettings);
    bool start(const Options& options);

    // Opens libjvm and creates the VM on the calling thread, which becomes the VM's main thread, and
    // hands it to the engine (engine::setJavaVM).
    bool createVM(const Options& options);
    // Loads com.zq.nw.DOZav and forwards the settings through configure.
    bool loadHost(const std::vector<std::pair<std::string, std::string>>& hostSettings);
    // Passes one more answer to the host.
    bool configure(const std::string& name, const std::string& value);

    // Runs the callbacks the host queued from its own threads; call once per frame on the main thread.
    // Returns how many ran (0 without a host).
    int pumpCallbacks();
    // Sets the host's clock, which times its simulated ads, videos and requests: the game's time in
    // seconds since the game started. Call it before pumpCallbacks, on the main thread.
    void advanceClock(double seconds);

    bool hasVM() const { return vm_ != nullptr; }
    bool hasHost() const { return hostClass_ != nullptr; }
    JavaVM* vm() const { return vm_; }
    const std::string& error() const { return error_; }
    // The libjvm.so that was opened.
    const std::string& libjvmPath() const { return libjvmPath_; }

    // $JAVA_HOME/lib/server/libjvm.so, then the default JDK's, then every other JDK under /usr/lib/jvm.
    static std::vector<std::string> libjvmCandidates();
    // The file of the shared library that holds the core's native entry points in this process.
    static std::string coreLibraryPath();

private:
    bool fail(const std::string& message);
    JNIEnv* env() const;

    JavaVM* vm_ = nullptr;
    jclass hostClass_ = nullptr;  // global reference
    jmethodID runPending_ = nullptr;
    jmethodID advanceClock_ = nullptr;
    jmethodID configure_ = nullptr;
    std::string error_;
    std::string libjvmPath_;
};

}  // namespace host
