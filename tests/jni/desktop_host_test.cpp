// The desktop host com.zq.nw.DOZav in a real VM, started as the desktop program starts it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/javaInvoke.h"
#include "tests/jni/JniTestSupport.h"

namespace {

const std::vector<std::pair<std::string, std::string>> kSettings = {
    {"isAppOpenAdEnabled", "1"},  {"isAppOpenAd", "2,2,1"},
    {"QueryConsent", "1"},        {"isVideoAd", "true"},
    {"getFileDir", "/tmp/pemko"}, {"videoAdDelay", "0"},
    {"appOpenAdDelay", "0"},      {"responseDelay", "0"},
    {"ShowConsent", "2"},         {"response.login", "{\"status\":\"success\"}"},
};

class DesktopHost : public ::testing::Test {
protected:
    void SetUp() override {
        host::JavaHost& vm = jnitest::startVM(PEMKO_TEST_CLASSPATH, {"-Xcheck:jni"}, kSettings);
        ASSERT_TRUE(vm.hasHost()) << vm.error();
        vm_ = &vm;
    }
    int pendingInHost() {
        JNIEnv* env = jnitest::env();
        jclass cls = jnitest::hostClass();
        jmethodID method = env->GetStaticMethodID(cls, "pendingCallbacks", "()I");
        const jint n = method ? env->CallStaticIntMethod(cls, method) : -1;
        if (env->ExceptionCheck()) env->ExceptionClear();
        env->DeleteLocalRef(cls);
        return n;
    }
    // Waits until the host's worker has queued n callbacks.
    bool waitForPending(int n) {
        for (int i = 0; i < 500; ++i) {
            if (pendingInHost() >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    host::JavaHost* vm_ = nullptr;
};

TEST_F(DesktopHost, AnswersFromItsSettings) {
    EXPECT_EQ(javaInvoke::isAppOpenAdEnabled(), 1);
    EXPECT_EQ(javaInvoke::QueryConsent(), "1");
    EXPECT_TRUE(javaInvoke::isVideoAdAvailable());
    EXPECT_EQ(javaInvoke::getFileDir(), "/tmp/pemko");
    // Successive answers; the last one repeats.
    std::vector<int> answers;
    for (int i = 0; i < 5; ++i) answers.push_back(javaInvoke::isAppOpenAd());
    EXPECT_EQ(answers, (std::vector<int>{2, 2, 1, 1, 1}));
    // A key pair that is not two 64-byte Base64 values gives the empty answer, as without a host.
    EXPECT_EQ(javaInvoke::Encrypt("a", "b", "c"), "");
    // The consent form's answer becomes the consent answer.
    javaInvoke::ShowConsent();
    EXPECT_EQ(javaInvoke::QueryConsent(), "2");
    ASSERT_TRUE(vm_->configure("QueryConsent", "1"));
}

TEST_F(DesktopHost, PrintsEveryCallItReceives) {
    jnitest::OutputCapture err(2);
    javaInvoke::showAppSharing("Pemko's World", "var.ud.udivovivuz", 1);
    javaInvoke::scheduleNotification(-1);
    javaInvoke::showAds(1);
    HostMethodInfo info;
    ASSERT_TRUE(javaInvoke::getStaticMethodInfo(info, "showCrossAd", "(II)V"));
    info.env->CallStaticVoidMethod(info.classID, info.methodID, 4, 1);
    EXPECT_FALSE(info.env->ExceptionCheck());
    info.env->DeleteLocalRef(info.classID);
    javaInvoke::Decrypt("say \"hi\"", "m", "d");
    EXPECT_EQ(err.finish(),
              "I/Host: showAppSharing(\"Pemko's World\", \"var.ud.udivovivuz\", 1)\n"
              "I/Host: scheduledNotification(-1)\n"
              "I/Host: showAds(1)\n"
              "I/Host: showCrossAd(4, 1)\n"
              "I/Host: Decrypt(\"say \\\"hi\\\"\", \"***\", \"***\")\n");
}

TEST_F(DesktopHost, AReportFromTheHostsWorkerThreadReachesTheCoreOnTheMainThreadWhenPumped) {
    jnitest::Listener coins("assigninappads");
    vm_->pumpCallbacks();
    jnitest::OutputCapture out(1);  // the VM's JNI checker
    javaInvoke::showVideoAd(500);
    // The host's worker has made its report, but the core has not seen it: it waits in the queue.
    ASSERT_TRUE(waitForPending(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(coins.events().empty());
    EXPECT_EQ(vm_->pumpCallbacks(), 1);
    ASSERT_EQ(coins.events().size(), 1u);
    EXPECT_EQ(coins.events()[0].payload, "500");
    EXPECT_EQ(coins.events()[0].thread, std::this_thread::get_id());
    EXPECT_EQ(vm_->pumpCallbacks(), 0);
    const std::string report = out.finish();
    EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
}

TEST_F(DesktopHost, DelayedReportsComeWhenTheGameClockReachesThemWhateverTheWallClock) {
    jnitest::Listener coins("assigninappads");
    jnitest::Listener menu("gotoMenuScreen");
    vm_->pumpCallbacks();
    ASSERT_TRUE(vm_->configure("videoAdDelay", "2000"));
    ASSERT_TRUE(vm_->configure("appOpenAdDelay", "1500"));
    vm_->advanceClock(10.0);
    javaInvoke::showVideoAd(500);  // due at 12 s of game time
    javaInvoke::showAd(2);         // due at 11.5 s
    // Real time passing changes nothing: the worker has made both reports, the game clock decides.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    vm_->advanceClock(11.499);
    EXPECT_EQ(vm_->pumpCallbacks(), 0);
    vm_->advanceClock(11.5);
    EXPECT_EQ(vm_->pumpCallbacks(), 1);
    EXPECT_EQ(menu.events().size(), 1u);
    EXPECT_TRUE(coins.events().empty());
    vm_->advanceClock(11.0);  // the clock never goes back
    vm_->advanceClock(12.0);
    EXPECT_EQ(vm_->pumpCallbacks(), 1);
    ASSERT_EQ(coins.events().size(), 1u);
    EXPECT_EQ(coins.events()[0].thread, std::this_thread::get_id());
}

TEST_F(DesktopHost, TheAppOpenAdClosesIntoTheMenuAndARequestIsAnswered) {
    jnitest::Listener menu("gotoMenuScreen");
    jnitest::Listener response("httpresponse");
    vm_->pumpCallbacks();
    javaInvoke::showAd(1);  // an interstitial: nothing comes back
    javaInvoke::showAd(2);
    javaInvoke::executeHTTPRequest("login", "/users.svc/Rest/valid1", "{}");
    javaInvoke::executeHTTPRequest("profile", "/users.svc/Rest/profile", "{}");  // no scripted answer
    ASSERT_TRUE(waitForPending(3));
    EXPECT_EQ(vm_->pumpCallbacks(), 3);
    ASSERT_EQ(menu.events().size(), 1u);
    EXPECT_EQ(menu.events()[0].thread, std::this_thread::get_id());
    ASSERT_EQ(response.events().size(), 1u);
    EXPECT_EQ(response.events()[0].payload,
              "{\"data\":\"{\\\"status\\\":\\\"success\\\"}\",\"command\":\"login\"}");
}

TEST_F(DesktopHost, RefusesUnknownAndMalformedSettingsWithAWarning) {
    jnitest::OutputCapture err(2);
    ASSERT_TRUE(vm_->configure("noSuchSetting", "1"));
    ASSERT_TRUE(vm_->configure("isAppOpenAdEnabled", "yes"));
    const std::string text = err.finish();
    EXPECT_NE(text.find("W/Host: unknown setting noSuchSetting"), std::string::npos) << text;
    EXPECT_NE(text.find("W/Host: not a number: isAppOpenAdEnabled=yes"), std::string::npos) << text;
    EXPECT_EQ(javaInvoke::isAppOpenAdEnabled(), 1);
}

}  // namespace
