// A VM whose class path has no host class at all.
#include <gtest/gtest.h>

#include "app/javaInvoke.h"
#include "tests/jni/JniTestSupport.h"

namespace {

// Calls the wrappers in a VM that starts but cannot find the host class. The VM counts as present
// and the host as absent, and the start error names the class. Each wrapper then logs one
// missing-class line and returns its default.
TEST(NoHostClass, EveryCallLogsTheMissingClassAndTakesItsDefault) {
    host::JavaHost& vm = jnitest::startVM(PEMKO_TEST_CLASSPATH, {"-Xcheck:jni"});
    ASSERT_TRUE(vm.hasVM());
    EXPECT_FALSE(vm.hasHost());
    EXPECT_NE(vm.error().find("com.zq.nw.DOZav"), std::string::npos) << vm.error();
    EXPECT_EQ(vm.pumpCallbacks(), 0);

    const std::vector<std::string> missing{"D/JavaInvoke: Failed to find class of com/zq/nw/DOZav"};
    jnitest::OutputCapture out(1);
    // The second round expects the same lines again: a failed look-up neither silences later calls
    // nor changes their results.
    for (int round = 0; round < 2; ++round) {
        {
            jnitest::LogCapture log;
            EXPECT_EQ(javaInvoke::QueryConsent(), "");
            EXPECT_EQ(log.lines(), missing);
        }
        {
            jnitest::LogCapture log;
            EXPECT_EQ(javaInvoke::isAppOpenAdEnabled(), 0);
            EXPECT_FALSE(javaInvoke::isVideoAdAvailable());
            javaInvoke::executeHTTPRequest("login", "/p", "{}");
            // Three calls, three lines: the class is reported missing at each call, not once per
            // process.
            EXPECT_EQ(log.lines(), (std::vector<std::string>{missing[0], missing[0], missing[0]}));
        }
        {
            jnitest::LogCapture log;
            EXPECT_EQ(javaInvoke::getClassID(javaInvoke::getJNIEnv()), nullptr);
            HostMethodInfo info;
            EXPECT_FALSE(javaInvoke::getStaticMethodInfo(info, "showCrossAd", "(II)V"));
            // The class stays null on failure, so the caller has no reference to delete.
            EXPECT_EQ(info.classID, nullptr);
            EXPECT_EQ(log.lines(), (std::vector<std::string>{missing[0], missing[0]}));
        }
    }
    // No exception was left pending by the failed look-ups.
    const std::string report = out.finish();
    EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
}

}  // namespace
