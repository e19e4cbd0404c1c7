// The core loaded by a Java program, as on a phone: the VM binds the native methods when the host
// class loads the library, and JNI_OnLoad hands the VM to the engine.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/Programs.h"

namespace {

std::string run(const std::string& command) {
    return testsupport::runCommand(command).output;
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
