// Starting the VM fails cleanly: the game runs on without one.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/javaInvoke.h"
#include "engine/jni/JavaVMHandle.h"
#include "host/jvm/JavaHost.h"

namespace {

TEST(JavaHost, LooksForLibjvmInJavaHomeFirstThenInTheSystemJdks) {
    const char* old = std::getenv("JAVA_HOME");
    const std::string saved = old ? old : "";
    ::setenv("JAVA_HOME", "/opt/some-jdk", 1);
    const auto paths = host::JavaHost::libjvmCandidates();
    ASSERT_GE(paths.size(), 2u);
    EXPECT_EQ(paths[0], "/opt/some-jdk/lib/server/libjvm.so");
    EXPECT_EQ(paths[1], "/usr/lib/jvm/default-java/lib/server/libjvm.so");
    // The names under /usr/lib/jvm that lead to the default JDK are not tried twice.
    for (size_t i = 2; i < paths.size(); ++i) EXPECT_NE(paths[i].find("/usr/lib/jvm/"), std::string::npos);
    if (old)
        ::setenv("JAVA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("JAVA_HOME");
}

TEST(JavaHost, NoLibjvmIsACleanFailureAndHostCallsTakeTheirDefaults) {
    host::JavaHost vm;
    host::JavaHost::Options options;
    options.libjvmPaths = {"/nonexistent/lib/server/libjvm.so", "/etc/hostname"};
    EXPECT_FALSE(vm.start(options));
    EXPECT_FALSE(vm.hasVM());
    EXPECT_NE(vm.error().find("/nonexistent/lib/server/libjvm.so"), std::string::npos) << vm.error();
    EXPECT_NE(vm.error().find("/etc/hostname ("), std::string::npos) << vm.error();
    EXPECT_EQ(engine::javaVM(), nullptr);
    EXPECT_EQ(vm.pumpCallbacks(), 0);
    EXPECT_EQ(javaInvoke::QueryConsent(), "");
}

// Runs last in this program: a refused VM may not allow another attempt in the same process.
TEST(JavaHost, ARefusedVmIsACleanFailure) {
    host::JavaHost vm;
    host::JavaHost::Options options;
    options.vmOptions = {"-Xno-such-option"};
    EXPECT_FALSE(vm.start(options));
    EXPECT_FALSE(vm.hasVM());
    EXPECT_NE(vm.error().find("refused"), std::string::npos) << vm.error();
    EXPECT_EQ(engine::javaVM(), nullptr);
    EXPECT_FALSE(javaInvoke::isVideoAdAvailable());
}

}  // namespace
