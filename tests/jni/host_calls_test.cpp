// Host calls against a complete test host that records every call and answers from a script.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "app/gameData.h"
#include "app/javaInvoke.h"
#include "engine/jni/JavaVMHandle.h"
#include "tests/jni/JniTestSupport.h"

namespace {

// Runs the javaInvoke wrappers against a live VM and a Java host that keeps each call as text.
// SetUp requires the VM and then empties that record, so a test starts with no calls left over
// from an earlier one. The tests script a host method's answer by its Java name, call the wrapper,
// and compare the returned value, the recorded call or the captured log. A scripted answer is not
// reset by SetUp itself, so tests set the answers they depend on.
class HostCalls : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a VM.
    void SetUp() override {
        // -Xcheck:jni makes the VM report every misuse of JNI (pending exceptions, leaked references).
        ASSERT_TRUE(jnitest::startVM(PEMKO_TEST_CLASSPATH, {"-Xcheck:jni"}, {}, false).hasVM());
        jnitest::takeHostCalls();
    }
};

// The whole record is compared with one call, so a wrapper that reached the host twice, or not at
// all, fails as well as one that mixes up its arguments.
TEST_F(HostCalls, EachWrapperCallsItsHostMethodWithItsArgumentsInOrder) {
    struct Case {
        // Held as a function so that building the table calls nothing; each entry runs inside its
        // own log capture.
        std::function<void()> call;
        // The Java name, which can differ from the wrapper's: showAd(2) must arrive as
        // "showDOZav(2)" and isVideoAdAvailable() as "isVideoAd()". Text arguments appear in
        // quotes, numbers without.
        const char* hostCall;
    };
    const Case cases[] = {
        {[] { javaInvoke::showAd(2); }, "showDOZav(2)"},
        {[] { javaInvoke::showAd(1); }, "showDOZav(1)"},
        {[] { javaInvoke::showAds(1); }, "showAds(1)"},
        {[] { javaInvoke::ShowConsent(); }, "ShowConsent()"},
        {[] { javaInvoke::showVideoAd(500); }, "showVideoAd(500)"},
        {[] { javaInvoke::showFB(); }, "showFB()"},
        {[] { javaInvoke::scheduleNotification(-1); }, "scheduledNotification(-1)"},
        {[] { javaInvoke::scheduleNotification(0); }, "scheduledNotification(0)"},
        {[] { javaInvoke::showAppSharing("Pemko's World", "var.ud.udivovivuz", 1); },
         "showAppSharing(\"Pemko's World\", \"var.ud.udivovivuz\", 1)"},
        {[] { javaInvoke::showAppRating("Pemko's World", "var.ud.udivovivuz", 1); },
         "showAppRating(\"Pemko's World\", \"var.ud.udivovivuz\", 1)"},
        {[] { javaInvoke::showAppDownload("var.ud.other", 1); }, "showAppDownload(\"var.ud.other\", 1)"},
        {[] { javaInvoke::isVideoAdAvailable(); }, "isVideoAd()"},
        {[] { javaInvoke::isAppOpenAdEnabled(); }, "isAppOpenAdEnabled()"},
        {[] { javaInvoke::isAppOpenAd(); }, "isAppOpenAd()"},
        {[] { javaInvoke::QueryConsent(); }, "QueryConsent()"},
        {[] { javaInvoke::getFileDir(); }, "getFileDir()"},
        {[] { javaInvoke::Encrypt("plain", "mod", "d"); }, "Encrypt(\"plain\", \"mod\", \"d\")"},
        {[] { javaInvoke::Decrypt("cipher", "mod", "d"); }, "Decrypt(\"cipher\", \"mod\", \"d\")"},
        // The body loses its line feeds; an escaped \n inside a JSON string stays; path, body, command.
        {[] { javaInvoke::executeHTTPRequest("login", "/users.svc/Rest/valid1", "{\"a\":\n\"x\\ny\"}\n"); },
         "ExecuteRequest(\"/users.svc/Rest/valid1\", \"{\"a\":\"x\\ny\"}\", \"login\")"},
        // The two referral requests: their commands, paths and bodies.
        {[] { gameData::getReferralKey("rizir"); },
         "ExecuteRequest(\"/users.svc/Rest/key\", \"{\"game\":\"rizir\"}\", \"referralKey\")"},
        {[] { gameData::getReferralBonus("rizir", "U9"); },
         "ExecuteRequest(\"/users.svc/Rest/bonus\", \"{\"game\":\"rizir\",\"key\":\"U9\"}\", "
         "\"referralbonus\")"},
        {[] {
             HostMethodInfo info;
             // The path for a host method that has no wrapper here: the look-up fills in env,
             // class and method, and the caller makes the call itself. The signature (II)V takes
             // two ints and returns nothing, so exactly two jints must follow.
             ASSERT_TRUE(javaInvoke::getStaticMethodInfo(info, "showCrossAd", "(II)V"));
             info.env->CallStaticVoidMethod(info.classID, info.methodID, 7, 1);
             // JNI allows few calls while an exception is pending, so this check comes before the
             // reference is deleted.
             EXPECT_FALSE(info.env->ExceptionCheck());
             // The class reference belongs to the caller. This thread does not return to Java,
             // where local references would be freed, so each look-up would otherwise leave one
             // behind.
             info.env->DeleteLocalRef(info.classID);
         },
         "showCrossAd(7, 1)"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that lines from one call are not counted against the
        // next.
        jnitest::LogCapture log;
        c.call();
        EXPECT_EQ(jnitest::takeHostCalls(), c.hostCall);
        // A call that reaches the host logs nothing, except that a request says it goes out.
        const auto lines = log.linesOf("JavaInvoke");
        // Searching backwards from position 0 can match only at the start, which makes this a test
        // for the prefix.
        if (std::string(c.hostCall).rfind("ExecuteRequest", 0) == 0)
            EXPECT_EQ(lines, std::vector<std::string>{"D/JavaInvoke: executeHTTPRequest"});
        else
            EXPECT_TRUE(lines.empty()) << c.hostCall << ": " << lines.front();
    }
}

// Answers are scripted as text and arrive in the wrapper's own type: "7" as the int 7, "true" as a
// bool. The two int methods get different values, so an exchange of the two would show, and -3
// shows that the sign survives.
TEST_F(HostCalls, ResultsComeBackUnchanged) {
    jnitest::scriptHost("isAppOpenAdEnabled", "7");
    jnitest::scriptHost("isAppOpenAd", "-3");
    jnitest::scriptHost("QueryConsent", "1");
    jnitest::scriptHost("getFileDir", "/data/files/");
    jnitest::scriptHost("isVideoAd", "true");
    EXPECT_EQ(javaInvoke::isAppOpenAdEnabled(), 7);
    EXPECT_EQ(javaInvoke::isAppOpenAd(), -3);
    EXPECT_EQ(javaInvoke::QueryConsent(), "1");
    EXPECT_EQ(javaInvoke::getFileDir(), "/data/files/");
    EXPECT_TRUE(javaInvoke::isVideoAdAvailable());
    // A later script replaces the earlier one, so both values of the bool are seen to come from
    // the host and not from a default.
    jnitest::scriptHost("isVideoAd", "false");
    EXPECT_FALSE(javaInvoke::isVideoAdAvailable());
    // Text beyond ASCII crosses both ways intact.
    EXPECT_EQ(javaInvoke::Encrypt("Pemko\xE2\x80\x99s W\xC3\xB6rld", "m", "d"),
              "E[Pemko\xE2\x80\x99s W\xC3\xB6rld|m|d]");
    // With no script the host builds its answer from the arguments, so this text proves their
    // order and, by its first letter, which method was reached.
    EXPECT_EQ(javaInvoke::Decrypt("c", "m", "d"), "D[c|m|d]");
}

TEST_F(HostCalls, NullTextFromTheHostIsTheEmptyString) {
    for (const char* method : {"QueryConsent", "getFileDir", "Encrypt", "Decrypt"})
        jnitest::scriptHost(method, "null");
    EXPECT_EQ(javaInvoke::QueryConsent(), "");
    EXPECT_EQ(javaInvoke::getFileDir(), "");
    EXPECT_EQ(javaInvoke::Encrypt("a", "b", "c"), "");
    EXPECT_EQ(javaInvoke::Decrypt("a", "b", "c"), "");
    // Drops the four calls made above, so that the next comparison sees showAppDownload alone.
    jnitest::takeHostCalls();
    // A null C string is passed as the empty text.
    javaInvoke::showAppDownload(nullptr, 1);
    EXPECT_EQ(jnitest::takeHostCalls(), "showAppDownload(\"\", 1)");
}

// The script "throw" makes the Java method throw. The wrapper has to print the trace, clear the
// exception and return its default, because a pending exception would spoil the next JNI call.
TEST_F(HostCalls, AHostExceptionIsClearedAndGivesTheDefault) {
    jnitest::scriptHost("QueryConsent", "throw");
    // 5 differs from the default 0, so getting it back shows that the second call really reached
    // the host.
    jnitest::scriptHost("isAppOpenAdEnabled", "5");
    jnitest::LogCapture log;
    // Descriptor 2 is standard error, where the trace is expected.
    jnitest::OutputCapture err(2);
    EXPECT_EQ(javaInvoke::QueryConsent(), "");
    // The next call works: no exception was left pending.
    EXPECT_EQ(javaInvoke::isAppOpenAdEnabled(), 5);
    const std::string trace = err.finish();
    EXPECT_NE(trace.find("scripted failure of QueryConsent"), std::string::npos) << trace;
    EXPECT_EQ(log.linesOf("JavaInvoke"),
              std::vector<std::string>{"D/JavaInvoke: Exception in host method QueryConsent"});
    // Puts an ordinary answer back, so that later calls of QueryConsent do not meet the throwing
    // script.
    jnitest::scriptHost("QueryConsent", "1");
}

// Ten calls in each of 200 rounds make 2000 calls, so even one local reference leaked per call
// would pile up far enough for the VM's checker to warn.
TEST_F(HostCalls, ManyCallsLeaveNoLocalReferencesAndNoJniWarnings) {
    jnitest::scriptHost("QueryConsent", "1");
    jnitest::scriptHost("getFileDir", "/x");
    jnitest::OutputCapture out(1);  // the VM's checker reports on standard output
    for (int i = 0; i < 200; ++i) {
        javaInvoke::isAppOpenAdEnabled();
        javaInvoke::QueryConsent();
        javaInvoke::getFileDir();
        javaInvoke::isVideoAdAvailable();
        javaInvoke::showAppSharing("t", "l", 10);
        javaInvoke::showAppRating("t", "p", 1);
        javaInvoke::showAppDownload("p", 1);
        javaInvoke::Encrypt("a", "b", "c");
        javaInvoke::Decrypt("a", "b", "c");
        javaInvoke::executeHTTPRequest("c", "/p", "{}");
    }
    const std::string report = out.finish();
    EXPECT_EQ(report.find("WARNING"), std::string::npos) << report.substr(0, 2000);
    jnitest::takeHostCalls();
}

// A std::thread is unknown to the VM until something attaches it, so an answer here proves that
// the wrapper did.
TEST_F(HostCalls, AnotherThreadIsAttachedOnItsFirstCallAndStaysAttached) {
    jnitest::scriptHost("QueryConsent", "2");
    std::string answer;
    // Starts as an error, so JNI_OK can come only from the worker's own GetEnv.
    jint stillAttached = JNI_ERR;
    std::thread worker([&] {
        answer = javaInvoke::QueryConsent();
        JNIEnv* env = nullptr;
        // GetEnv reports the thread's state without attaching it, so it cannot produce the result
        // being tested.
        stillAttached = engine::javaVM()->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4);
        // The wrapper never detaches; the test does, so that the thread ends cleanly.
        engine::javaVM()->DetachCurrentThread();
    });
    // Both results are written by the worker; they may be read only after the join.
    worker.join();
    EXPECT_EQ(answer, "2");
    EXPECT_EQ(stillAttached, JNI_OK);
}

}  // namespace
