// Host calls in a process without a Java VM, and getJNIEnv's answers to every result a VM can give.
#include <gtest/gtest.h>

#include <functional>

#include "app/javaInvoke.h"
#include "engine/jni/JavaVMHandle.h"
#include "tests/jni/JniTestSupport.h"

namespace {

// Checks what host calls do when no VM handle is set, then feeds getJNIEnv chosen results through
// a fake VM. In the first part each wrapper logs the same single line and returns its default. In
// the second, setJavaVM installs the fake, and a table covers an attached thread, a detached one,
// an unsupported version and a plain error. The handle is process-wide, so the second test sets it
// back to null when done.
const char* const kNoVm = "D/JavaInvoke: Cannot get the JNI environment: the Java VM handle is missing";

TEST(NoVm, EveryHostCallLogsOnceAndTakesItsDefault) {
    // The whole table rests on this: with a handle set, the calls would take another path.
    ASSERT_EQ(engine::javaVM(), nullptr);
    struct Case {
        const char* name;
        std::function<bool()> callIsDefault;
    };
    const Case cases[] = {
        {"isAppOpenAdEnabled", [] { return javaInvoke::isAppOpenAdEnabled() == 0; }},
        {"isAppOpenAd", [] { return javaInvoke::isAppOpenAd() == 0; }},
        {"QueryConsent", [] { return javaInvoke::QueryConsent().empty(); }},
        {"isVideoAdAvailable", [] { return !javaInvoke::isVideoAdAvailable(); }},
        {"getFileDir", [] { return javaInvoke::getFileDir().empty(); }},
        {"Encrypt", [] { return javaInvoke::Encrypt("text", "m", "d").empty(); }},
        {"Decrypt", [] { return javaInvoke::Decrypt("text", "m", "d").empty(); }},
        {"ShowConsent", [] { return javaInvoke::ShowConsent(), true; }},
        {"showAd", [] { return javaInvoke::showAd(2), true; }},
        {"showAds", [] { return javaInvoke::showAds(1), true; }},
        {"showVideoAd", [] { return javaInvoke::showVideoAd(500), true; }},
        {"showFB", [] { return javaInvoke::showFB(), true; }},
        {"showAppSharing",
         [] { return javaInvoke::showAppSharing("Pemko's World", "var.ud.udivovivuz", 1), true; }},
        {"showAppRating",
         [] { return javaInvoke::showAppRating("Pemko's World", "var.ud.udivovivuz", 1), true; }},
        {"showAppDownload", [] { return javaInvoke::showAppDownload("var.ud.other", 1), true; }},
        {"scheduleNotification", [] { return javaInvoke::scheduleNotification(-1), true; }},
        // No request goes out, so not even the request's own log line is written.
        {"executeHTTPRequest", [] { return javaInvoke::executeHTTPRequest("login", "/p", "{}"), true; }},
        {"getStaticMethodInfo",
         [] {
             HostMethodInfo info;
             // On failure all three fields must still be null, so a caller cannot mistake a
             // half-filled result for a usable one.
             return !javaInvoke::getStaticMethodInfo(info, "showCrossAd", "(II)V") && !info.env &&
                    !info.classID && !info.methodID;
         }},
    };
    for (const Case& c : cases) {
        jnitest::LogCapture log;
        EXPECT_TRUE(c.callIsDefault()) << c.name;
        EXPECT_EQ(log.lines(), std::vector<std::string>{kNoVm}) << c.name;
    }
    // A null environment gives a null class instead of a crash, so getJNIEnv's result can be
    // passed straight in.
    EXPECT_EQ(javaInvoke::getClassID(nullptr), nullptr);
}

// A stand-in VM whose GetEnv and AttachCurrentThread give chosen results.
struct FakeVm {
    // All entries start as null and only two are filled in, so the code under test may call no
    // other function of this VM.
    JNIInvokeInterface_ functions{};
    JavaVM vm{};
    // Static because the function table holds plain C function pointers: the lambdas that fill it
    // cannot capture an object.
    static jint getEnvResult;
    static jint attachResult;
    static int attachCalls;
    static JNIEnv* const fakeEnv;
    FakeVm() {
        functions.GetEnv = [](JavaVM*, void** env, jint version) -> jint {
            EXPECT_EQ(version, JNI_VERSION_1_4);
            *env = getEnvResult == JNI_OK ? fakeEnv : nullptr;
            return getEnvResult;
        };
        functions.AttachCurrentThread = [](JavaVM*, void** env, void* args) -> jint {
            EXPECT_EQ(args, nullptr);  // no name, no group
            ++attachCalls;
            *env = attachResult == JNI_OK ? fakeEnv : nullptr;
            return attachResult;
        };
        // Points into this same object, so a FakeVm must stay where it is while the engine holds
        // its address; a copy would still use the first one's table.
        vm.functions = &functions;
    }
};
jint FakeVm::getEnvResult = JNI_OK;
jint FakeVm::attachResult = JNI_OK;
int FakeVm::attachCalls = 0;
// A recognisable address with no environment behind it. The test only compares it and must not
// call through it.
JNIEnv* const FakeVm::fakeEnv = reinterpret_cast<JNIEnv*>(0x1000);

TEST(GetJniEnv, AnswersEveryResultOfTheVm) {
    struct Case {
        jint getEnv;
        // Counts only when GetEnv says the thread is detached. Other rows hold the opposite of
        // their expected outcome: with JNI_OK and JNI_ERR, an attach attempted by mistake would
        // lose the environment.
        jint attach;
        bool gotEnv;
        int attachCalls;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {JNI_OK, JNI_ERR, true, 0, {}},
        {JNI_EDETACHED, JNI_OK, true, 1, {}},
        {JNI_EDETACHED,
         JNI_ERR,
         false,
         1,
         {"D/JavaInvoke: Failed to get the environment using AttachCurrentThread()"}},
        {JNI_EVERSION,
         JNI_OK,
         false,
         0,
         {"D/JavaInvoke: JNI interface version 1.4 not supported",
          "D/JavaInvoke: Failed to get the environment using GetEnv()"}},
        {JNI_ERR, JNI_OK, false, 0, {"D/JavaInvoke: Failed to get the environment using GetEnv()"}},
    };
    FakeVm fake;
    engine::setJavaVM(&fake.vm);
    for (const Case& c : cases) {
        FakeVm::getEnvResult = c.getEnv;
        FakeVm::attachResult = c.attach;
        // The counter is static and would otherwise carry over from the row before.
        FakeVm::attachCalls = 0;
        jnitest::LogCapture log;
        JNIEnv* env = javaInvoke::getJNIEnv();
        EXPECT_EQ(env, c.gotEnv ? FakeVm::fakeEnv : nullptr) << "GetEnv " << c.getEnv;
        EXPECT_EQ(FakeVm::attachCalls, c.attachCalls) << "GetEnv " << c.getEnv;
        EXPECT_EQ(log.lines(), c.log) << "GetEnv " << c.getEnv;
    }
    // The fake lives on this test's stack, so the handle must be cleared before it goes out of
    // scope.
    engine::setJavaVM(nullptr);
}

}  // namespace
