// The cost of the host boundary: a host call through javaInvoke, the bare JNI steps it is made of,
// and starting the Java VM (measured in a fresh child process each time: one VM per process).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/javaInvoke.h"
#include "engine/jni/JavaVMHandle.h"
#include "host/jvm/JavaHost.h"

extern char** environ;

namespace {

const char* const kCreateOnce = "--create-vm-once";
const char* const kStartOnce = "--start-host-once";

JNIEnv* benchVM(benchmark::State& state) {
    static host::JavaHost* vm = [] {
        auto* h = new host::JavaHost();
        host::JavaHost::Options options;
        options.classPath = PEMKO_BENCH_CLASSPATH;
        if (!h->createVM(options)) std::fprintf(stderr, "bench VM: %s\n", h->error().c_str());
        return h;
    }();
    JNIEnv* env = javaInvoke::getJNIEnv();
    if (!vm->hasVM() || !env) state.SkipWithError("no Java VM");
    return env;
}

void BM_HostCallInt(benchmark::State& state) {
    if (!benchVM(state)) return;
    for (auto _ : state) benchmark::DoNotOptimize(javaInvoke::isAppOpenAdEnabled());
}
BENCHMARK(BM_HostCallInt);

void BM_HostCallString(benchmark::State& state) {
    if (!benchVM(state)) return;
    for (auto _ : state) benchmark::DoNotOptimize(javaInvoke::QueryConsent());
}
BENCHMARK(BM_HostCallString);

void BM_HostCallTwoStringArguments(benchmark::State& state) {
    if (!benchVM(state)) return;
    for (auto _ : state) javaInvoke::showAppSharing("Pemko's World", "var.ud.udivovivuz", 1);
}
BENCHMARK(BM_HostCallTwoStringArguments);

// The same int call in bare JNI: look-up, call, delete the class reference.
void BM_BareJniLookupAndCall(benchmark::State& state) {
    JNIEnv* env = benchVM(state);
    if (!env) return;
    for (auto _ : state) {
        jclass cls = env->FindClass("com/zq/nw/DOZav");
        jmethodID method = env->GetStaticMethodID(cls, "isAppOpenAdEnabled", "()I");
        benchmark::DoNotOptimize(env->CallStaticIntMethod(cls, method));
        env->DeleteLocalRef(cls);
    }
}
BENCHMARK(BM_BareJniLookupAndCall);

// Only the call, with class and method cached: what the look-up on every call costs on top.
void BM_BareJniCachedCall(benchmark::State& state) {
    JNIEnv* env = benchVM(state);
    if (!env) return;
    jclass cls = env->FindClass("com/zq/nw/DOZav");
    jmethodID method = env->GetStaticMethodID(cls, "isAppOpenAdEnabled", "()I");
    for (auto _ : state) benchmark::DoNotOptimize(env->CallStaticIntMethod(cls, method));
    env->DeleteLocalRef(cls);
}
BENCHMARK(BM_BareJniCachedCall);

// Runs this program as a child with MODE in each iteration; the child reports how long its part took,
// so process start-up and exit are not counted.
void timeInChild(benchmark::State& state, const char* mode) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        state.SkipWithError("no /proc/self/exe");
        return;
    }
    self[n] = '\0';
    for (auto _ : state) {
        int fds[2];
        if (::pipe(fds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        char* argv[] = {self, const_cast<char*>(mode), nullptr};
        pid_t pid = 0;
        const int rc = ::posix_spawn(&pid, self, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        char buffer[64] = {};
        const ssize_t got = rc == 0 ? ::read(fds[0], buffer, sizeof buffer - 1) : -1;
        ::close(fds[0]);
        int status = 0;
        if (rc == 0) ::waitpid(pid, &status, 0);
        if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child could not start a VM");
            return;
        }
        state.SetIterationTime(std::strtod(buffer, nullptr));
    }
}

// JNI_CreateJavaVM as the desktop program makes it.
void BM_CreateJavaVM(benchmark::State& state) {
    timeInChild(state, kCreateOnce);
}
BENCHMARK(BM_CreateJavaVM)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The desktop program's whole start of its host: the VM, the host class with the core bound to it,
// and the settings.
void BM_StartDesktopHost(benchmark::State& state) {
    timeInChild(state, kStartOnce);
}
BENCHMARK(BM_StartDesktopHost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The child: create the VM (and with kStartOnce load the desktop host), print the seconds, exit.
int startOnce(bool desktopHost) {
    host::JavaHost vm;
    host::JavaHost::Options options;
    options.classPath = desktopHost ? PEMKO_HOST_JAR : PEMKO_BENCH_CLASSPATH;
    options.hostSettings = {{"isAppOpenAdEnabled", "1"}, {"isAppOpenAd", "2,2,1"}, {"QueryConsent", "1"}};
    const auto start = std::chrono::steady_clock::now();
    const bool ok = desktopHost ? vm.start(options) : vm.createVM(options);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!ok) return 1;
    std::printf("%.9f\n", took.count());
    std::fflush(stdout);
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], kCreateOnce) == 0) return startOnce(false);
    if (argc == 2 && std::strcmp(argv[1], kStartOnce) == 0) {
        // The desktop host prints what it is told; only the time goes to the parent.
        std::freopen("/dev/null", "w", stderr);
        return startOnce(true);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
