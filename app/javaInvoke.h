#pragma once
// Calls into the Java host class com/zq/nw/DOZav. Each wrapper looks the class and the static method up
// again, converts its arguments, calls, converts the result and deletes every local reference it made.
// A call that cannot be made (no VM, no class, no method) is logged under "JavaInvoke" and returns the
// wrapper's default: 0, false, the empty string, or nothing.
#include <jni.h>

#include <string>

#include "engine/base/Ref.h"

// What getStaticMethodInfo finds for a caller that makes the call itself. The caller owns classID (a
// local reference) and must delete it after its call.
struct HostMethodInfo {
    JNIEnv* env = nullptr;
    jclass classID = nullptr;
    jmethodID methodID = nullptr;
};

class javaInvoke {
public:
    // The host class's path, as FindClass takes it.
    static const char* const hostClassPath;

    // The JNI environment of the calling thread (attached on first use, never detached), or null.
    static JNIEnv* getJNIEnv();
    // A local reference to the host class, or null after logging.
    static jclass getClassID(JNIEnv* env);
    // Fills info and returns true when the environment, the class and the static method were found.
    static bool getStaticMethodInfo(HostMethodInfo& info, const char* methodName, const char* signature);

    // Host calls. Each comment names the host method where it differs from the wrapper.
    static int isAppOpenAdEnabled();
    static int isAppOpenAd();
    static std::string QueryConsent();
    static void ShowConsent();
    static void showAd(int kind);  // "showDOZav"
    static void showAds(int kind);
    static bool isVideoAdAvailable();  // "isVideoAd"
    static void showVideoAd(int coins);
    static void showFB();
    static void showAppSharing(const char* title, const char* text, int number);
    static void showAppRating(const char* title, const char* packageId, int market);
    static void showAppDownload(const char* packageId, int market);
    // The cross-promotion screen's button TAG was tapped.
    static void showCrossAd(int tag, int market);
    static void scheduleNotification(int state);  // "scheduledNotification"
    static std::string getFileDir();
    static std::string Encrypt(const char* text, const char* modulus, const char* dElement);
    static std::string Decrypt(const char* text, const char* modulus, const char* dElement);
    // "ExecuteRequest", called with (path, body without line feeds, command).
    static void executeHTTPRequest(const char* command, const char* path, const char* body);

    // A complete HTTP/1.1 POST of BODY (line feeds and spaces removed) to PATH on the configured service
    // host, with the service credential; and the body of a raw HTTP response, by its Content-Length.
    static engine::RefString* getHTTPRequestData(const std::string& path, const std::string& body);
    static engine::RefString* parseHTTPData(const std::string& raw);

    // Replaces every occurrence of from (not empty) in s; replaced text is never searched again.
    static void replaceAll(std::string& s, const std::string& from, const std::string& to);
};
