// The core loaded by a Java program, as on a phone: the VM binds the native methods when the host
// class loads the library, and JNI_OnLoad hands the VM to the engine.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

TEST(JavaLoadsCore, TheHostsNativeMethodsReachTheCore) {
    const std::string core = PEMKO_CORE_LIBRARY;
    std::string command;
#ifdef PEMKO_ASAN_RUNTIME
    // An instrumented core needs its sanitizer runtime loaded first in a program that is not.
    command =
        "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1 LD_PRELOAD=" PEMKO_ASAN_RUNTIME
        " ";
#endif
    command += std::string("'") + PEMKO_JAVA + "' -Xshare:auto -Dpemko.core='" + core + "' -cp '" +
               PEMKO_TEST_CLASSPATH + "' com.zq.nw.DOZav 2>&1";
    const std::string out = run(command);
    EXPECT_NE(out.find("D/JavaInvoke: Rank success: op: 3 12\n"), std::string::npos) << out;
    EXPECT_NE(out.find("backup length 0\n"), std::string::npos) << out;
}

}  // namespace
