/*
 * Opens a libjvm.so at run time, creates a Java VM in this process and calls static methods of one
 * host class through JNI. createVM walks the candidate paths, starts the VM and hands it to the
 * engine; loadHost then looks up the class and its method IDs and sends the settings through
 * configure. From then on advanceClock and pumpCallbacks use the cached class and IDs, and do
 * nothing when no host was loaded. Failures while starting or configuring go through fail, which
 * leaves their text in error_; exceptions from the clock or the callbacks are printed and cleared.
 */
#include "host/jvm/JavaHost.h"

#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "engine/base/Log.h"
#include "engine/jni/JavaVMHandle.h"

namespace host {
namespace {

const char* const kTag = "JavaHost";
const char* const kHostClass = "com/zq/nw/DOZav";

using CreateJavaVM = jint (*)(JavaVM**, void**, void*);
using GetCreatedJavaVMs = jint (*)(JavaVM**, jsize, jsize*);

// realpath fails for a path that does not exist; the path then comes back as given, so callers can
// still compare it.
std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) return resolved;
    return path;
}

bool isFile(const std::string& path) {
    return ::access(path.c_str(), R_OK) == 0;
}

// Prints the pending exception (the JVM's own report goes to standard error) and clears it.
bool takeException(JNIEnv* env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionDescribe();
    env->ExceptionClear();
    return true;
}

}  // namespace

JavaHost::~JavaHost() = default;

std::vector<std::string> JavaHost::libjvmCandidates() {
    std::vector<std::string> roots;
    // An empty JAVA_HOME counts as unset; otherwise the candidate would be /lib/server/libjvm.so.
    if (const char* home = std::getenv("JAVA_HOME"); home && *home) roots.push_back(home);
    roots.push_back("/usr/lib/jvm/default-java");
    if (DIR* dir = ::opendir("/usr/lib/jvm")) {
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.empty() || name[0] == '.') continue;
            names.push_back(name);
        }
        ::closedir(dir);
        // readdir promises no order, so sorting makes the choice repeatable. It goes by
        // characters, not by version: java-11 comes before java-8.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) roots.push_back("/usr/lib/jvm/" + name);
    }
    // Several names under /usr/lib/jvm are links to one JDK: keep each library once.
    std::vector<std::string> paths;
    std::vector<std::string> seen;
    for (const std::string& root : roots) {
        const std::string path = root + "/lib/server/libjvm.so";
        const std::string real = canonical(path);
        if (std::find(seen.begin(), seen.end(), real) != seen.end()) continue;
        seen.push_back(real);
        // The unresolved spelling goes into the list. If default-java links to java-17, the
        // default-java path is kept and the later java-17 one is dropped as seen.
        paths.push_back(path);
    }
    return paths;
}

std::string JavaHost::coreLibraryPath() {
    // Takes the address of one native method of the host class and asks the loader which file it
    // came from. The result is empty when dlsym cannot see that symbol.
    void* symbol = ::dlsym(RTLD_DEFAULT, "Java_com_zq_nw_DOZav_ApiOnBackup");
    Dl_info info{};
    if (!symbol || !::dladdr(symbol, &info) || !info.dli_fname) return std::string();
    return canonical(info.dli_fname);
}

// Returns false so that callers can end with return fail(...). error_ keeps the latest failure; a
// later success does not clear it.
bool JavaHost::fail(const std::string& message) {
    error_ = message;
    PK_LOGW(kTag, "%s", message.c_str());
    return false;
}

JNIEnv* JavaHost::env() const {
    JNIEnv* env = nullptr;
    // GetEnv succeeds only on a thread attached to the VM, and nothing here attaches one. On other
    // threads loadHost and configure therefore fail, while the clock and callback calls do
    // nothing.
    if (!vm_ || vm_->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK) return nullptr;
    return env;
}

bool JavaHost::start(const std::string& classPath, const std::string& corePath,
                     const std::vector<std::pair<std::string, std::string>>& hostSettings) {
    Options options;
    options.classPath = classPath;
    options.corePath = corePath;
    options.hostSettings = hostSettings;
    return start(options);
}

bool JavaHost::start(const Options& options) {
    // If loadHost fails after createVM succeeded, the VM keeps running: hasVM() is then true and
    // hasHost() false.
    return createVM(options) && loadHost(options.hostSettings);
}

bool JavaHost::createVM(const Options& options) {
    if (vm_) return fail("the Java VM is already running");

    const std::vector<std::string> paths =
        options.libjvmPaths.empty() ? libjvmCandidates() : options.libjvmPaths;
    void* library = nullptr;
    std::string tried;
    for (const std::string& path : paths) {
        if (!tried.empty()) tried += ", ";
        tried += path;
        if (!isFile(path)) continue;
        // RTLD_NOW makes unresolved symbols fail here, where the next candidate can still be
        // tried. RTLD_LOCAL keeps the library's symbols out of the global scope, so the entry
        // points are looked up through this handle.
        library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library) {
            libjvmPath_ = path;
            break;
        }
        const char* why = ::dlerror();
        tried += std::string(" (") + (why ? why : "cannot be opened") + ")";
    }
    if (!library) return fail("no usable libjvm.so found; tried: " + tried);

    // libjvm stays open for the life of the process, like the VM it makes.
    auto create = reinterpret_cast<CreateJavaVM>(::dlsym(library, "JNI_CreateJavaVM"));
    auto created = reinterpret_cast<GetCreatedJavaVMs>(::dlsym(library, "JNI_GetCreatedJavaVMs"));
    if (!create || !created) return fail(libjvmPath_ + " has no JNI_CreateJavaVM");

    JavaVM* existing = nullptr;
    jsize count = 0;
    // vm_ covers only a VM made by this object; this also catches one that other code in the
    // process started.
    if (created(&existing, 1, &count) == JNI_OK && count > 0)
        return fail("a Java VM already runs in this process; a second one cannot be created");

    const std::string corePath = options.corePath.empty() ? coreLibraryPath() : options.corePath;
    std::vector<std::string> texts = {
        "-Djava.class.path=" + options.classPath,
        "-Dpemko.core=" + corePath,
        // The VM leaves the process's signal handlers alone, so Ctrl-C and SIGTERM reach the game.
        "-Xrs",
        // Class-data sharing more than halves the creation time.
        "-Xshare:auto",
    };
    texts.insert(texts.end(), options.vmOptions.begin(), options.vmOptions.end());
    // The options point into the strings of texts, so texts must stay unchanged until create
    // returns. Further options have to be added above.
    std::vector<JavaVMOption> vmOptions(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        vmOptions[i].optionString = const_cast<char*>(texts[i].c_str());
        vmOptions[i].extraInfo = nullptr;
    }
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(vmOptions.size());
    args.options = vmOptions.data();
    // An option the VM does not know makes creation fail instead of being skipped, including a
    // mistyped entry in options.vmOptions.
    args.ignoreUnrecognized = JNI_FALSE;

    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    const jint rc = create(&vm, reinterpret_cast<void**>(&env), &args);
    if (rc != JNI_OK || !vm)
        return fail("the Java VM refused to start (JNI_CreateJavaVM returned " + std::to_string(rc) +
                    ") with " + libjvmPath_);
    vm_ = vm;
    engine::setJavaVM(vm);
    PK_LOGI(kTag, "Java VM started from %s", libjvmPath_.c_str());
    return true;
}

bool JavaHost::loadHost(const std::vector<std::pair<std::string, std::string>>& hostSettings) {
    JNIEnv* env = this->env();
    if (!env) return fail("no Java VM on this thread");
    if (hostClass_) return true;
    jclass local = env->FindClass(kHostClass);
    if (!local) {
        // A failed FindClass leaves an exception pending, and further JNI calls need it cleared
        // first. Unlike takeException, this prints no Java report.
        env->ExceptionClear();
        return fail("the host class com.zq.nw.DOZav is not on the class path");
    }
    // Looking up a static method initialises the class, which binds its native methods to the core.
    runPending_ = env->GetStaticMethodID(local, "runPendingCallbacks", "()I");
    if (!runPending_ || takeException(env)) {
        env->DeleteLocalRef(local);
        return fail("the host class com.zq.nw.DOZav cannot be initialised or lacks runPendingCallbacks()");
    }
    configure_ = env->GetStaticMethodID(local, "configure", "(Ljava/lang/String;Ljava/lang/String;)V");
    // A missing configure is an error only once there is a setting to pass; with no settings the
    // host still loads.
    if (!configure_) takeException(env);
    // A host without a clock times its reports itself.
    advanceClock_ = env->GetStaticMethodID(local, "advanceClock", "(J)V");
    if (!advanceClock_) takeException(env);
    // The global reference outlives this call and keeps the class loaded, which the cached method
    // IDs depend on. From here hasHost() is true, even if a setting below is refused.
    hostClass_ = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);

    for (const auto& [name, value] : hostSettings) {
        if (!configure(name, value)) return false;
    }
    return true;
}

bool JavaHost::configure(const std::string& name, const std::string& value) {
    JNIEnv* env = this->env();
    if (!env || !hostClass_) return fail("no host to configure");
    if (!configure_) return fail("the host class has no configure(String, String)");
    jstring jname = env->NewStringUTF(name.c_str());
    jstring jvalue = env->NewStringUTF(value.c_str());
    env->CallStaticVoidMethod(hostClass_, configure_, jname, jvalue);
    const bool threw = takeException(env);
    // This thread did not enter from Java, so no return to Java would free the local references;
    // without these deletes they would pile up.
    env->DeleteLocalRef(jname);
    env->DeleteLocalRef(jvalue);
    if (threw) return fail("the host refused the setting " + name);
    return true;
}

void JavaHost::advanceClock(double seconds) {
    if (!hostClass_ || !advanceClock_) return;
    JNIEnv* env = this->env();
    if (!env) return;
    // Rounds to the nearest millisecond: 0.0166 s gives 16.6 + 0.5 = 17.1, cut to 17.
    env->CallStaticVoidMethod(hostClass_, advanceClock_, static_cast<jlong>(seconds * 1000.0 + 0.5));
    takeException(env);
}

int JavaHost::pumpCallbacks() {
    if (!hostClass_) return 0;
    JNIEnv* env = this->env();
    if (!env) return 0;
    const jint ran = env->CallStaticIntMethod(hostClass_, runPending_);
    // After an exception the returned int means nothing, so 0 is reported even if some callbacks
    // ran.
    if (takeException(env)) return 0;
    return ran;
}

}  // namespace host
