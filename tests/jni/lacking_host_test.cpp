// A host that lacks some methods: those calls log the missing method and take their defaults; the
// others still work.
#include <gtest/gtest.h>

#include <functional>

#include "app/javaInvoke.h"
#include "tests/jni/JniTestSupport.h"

namespace {

class LackingHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(jnitest::startVM(PEMKO_TEST_CLASSPATH, {"-Xcheck:jni"}, {}, false).hasVM());
    }
};

TEST_F(LackingHost, AMissingMethodIsLoggedByItsHostNameAndGivesTheDefault) {
    struct Case {
        const char* hostMethod;
        std::function<bool()> callIsDefault;
    };
    const Case cases[] = {
        {"isVideoAd", [] { return !javaInvoke::isVideoAdAvailable(); }},
        // Present, but with another signature: not the method the core calls.
        {"showVideoAd", [] { return javaInvoke::showVideoAd(500), true; }},
        {"getFileDir", [] { return javaInvoke::getFileDir().empty(); }},
        {"showDOZav", [] { return javaInvoke::showAd(2), true; }},
        {"ExecuteRequest", [] { return javaInvoke::executeHTTPRequest("login", "/p", "{}"), true; }},
    };
    jnitest::OutputCapture out(1);
    for (const Case& c : cases) {
        jnitest::LogCapture log;
        EXPECT_TRUE(c.callIsDefault()) << c.hostMethod;
        EXPECT_EQ(log.lines(),
                  std::vector<std::string>{std::string("D/JavaInvoke: Failed to find static method id of ") +
                                           c.hostMethod});
    }
    // The failed look-ups left no exception behind: the methods that exist still answer.
    EXPECT_EQ(javaInvoke::QueryConsent(), "1");
    EXPECT_EQ(javaInvoke::isAppOpenAdEnabled(), 1);
    const std::string report = out.finish();
    EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
}

}  // namespace
