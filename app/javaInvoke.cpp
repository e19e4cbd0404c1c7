/*
 * Calls static methods of the host's Java class on behalf of the game. Each call builds a
 * HostCall, which gets the thread's JNI environment, looks up the class and the method afresh and
 * releases the class reference at the end. Helpers grouped by signature convert the arguments,
 * make the call and then clear any exception the host threw. A failed look-up or a throwing host
 * is logged and gives a neutral result (0, false or empty text) where one is returned.
 */
#include "app/javaInvoke.h"

#include "engine/base/Log.h"
#include "engine/jni/JavaVMHandle.h"

namespace {

const char* const kTag = "JavaInvoke";

// A failed FindClass or GetStaticMethodID leaves an exception pending; the game carries on after a
// failed look-up, and no further JNI call is allowed while an exception is pending, so drop it.
void clearLookupFailure(JNIEnv* env) {
    if (env->ExceptionCheck()) env->ExceptionClear();
}

// An exception thrown by the host method itself. On a thread that never returns to Java it would stay
// pending for good and break every later host call, so it is printed and cleared here.
bool hostThrew(JNIEnv* env, const char* methodName) {
    // Has to run straight after the host call and before its result is used: the result means
    // nothing when an exception is pending.
    if (!env->ExceptionCheck()) return false;
    PK_LOGD(kTag, "Exception in host method %s", methodName);
    // Describing needs the exception still pending, so it comes before the clearing.
    env->ExceptionDescribe();
    env->ExceptionClear();
    return true;
}

// A local reference to a Java string made from a C string (null taken as the empty text).
class JavaString {
public:
    JavaString(JNIEnv* env, const char* text) : env_(env), ref_(env->NewStringUTF(text ? text : "")) {}
    // A native thread attached to the VM does not return to Java, so its local references would
    // pile up if they were not deleted here.
    ~JavaString() {
        if (ref_) env_->DeleteLocalRef(ref_);
    }
    JavaString(const JavaString&) = delete;
    JavaString& operator=(const JavaString&) = delete;
    jstring get() const { return ref_; }

private:
    JNIEnv* env_;
    jstring ref_;
};

// The looked-up host method; deletes the class reference when the call is done.
class HostCall {
public:
    // Keeps the name pointer without copying the text, so the name must outlive this object; the
    // callers here pass literals.
    HostCall(const char* methodName, const char* signature) : name_(methodName) {
        ok_ = javaInvoke::getStaticMethodInfo(info_, methodName, signature);
    }
    ~HostCall() {
        if (info_.classID) info_.env->DeleteLocalRef(info_.classID);
    }
    HostCall(const HostCall&) = delete;
    HostCall& operator=(const HostCall&) = delete;

    bool ok() const { return ok_; }
    JNIEnv* env() const { return info_.env; }
    jclass cls() const { return info_.classID; }
    jmethodID method() const { return info_.methodID; }
    const char* name() const { return name_; }

private:
    HostMethodInfo info_;
    const char* name_;
    bool ok_ = false;
};

template <typename... Args>
void callVoid(const char* methodName, const char* signature, Args... args) {
    HostCall call(methodName, signature);
    if (!call.ok()) return;
    call.env()->CallStaticVoidMethod(call.cls(), call.method(), args...);
    hostThrew(call.env(), methodName);
}

// Copies a Java string result into a standard string and deletes the reference; null gives "".
std::string takeString(JNIEnv* env, jobject result) {
    std::string text;
    if (!result) return text;
    auto str = static_cast<jstring>(result);
    if (const char* chars = env->GetStringUTFChars(str, nullptr)) {
        text.assign(chars, static_cast<size_t>(env->GetStringUTFLength(str)));
        env->ReleaseStringUTFChars(str, chars);
    }
    env->DeleteLocalRef(result);
    return text;
}

std::string callString3(const char* methodName, const char* a, const char* b, const char* c) {
    HostCall call(methodName, "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
    if (!call.ok()) return std::string();
    JNIEnv* env = call.env();
    JavaString ja(env, a), jb(env, b), jc(env, c);
    jobject result = env->CallStaticObjectMethod(call.cls(), call.method(), ja.get(), jb.get(), jc.get());
    // takeString() makes further JNI calls, which are not allowed while an exception is pending,
    // so this test comes first.
    if (hostThrew(env, methodName)) return std::string();
    return takeString(env, result);
}

void callVoidStrings2Int(const char* methodName, const char* a, const char* b, int n) {
    HostCall call(methodName, "(Ljava/lang/String;Ljava/lang/String;I)V");
    if (!call.ok()) return;
    JavaString ja(call.env(), a), jb(call.env(), b);
    call.env()->CallStaticVoidMethod(call.cls(), call.method(), ja.get(), jb.get(), static_cast<jint>(n));
    hostThrew(call.env(), methodName);
}

std::string callString0(const char* methodName) {
    HostCall call(methodName, "()Ljava/lang/String;");
    if (!call.ok()) return std::string();
    jobject result = call.env()->CallStaticObjectMethod(call.cls(), call.method());
    if (hostThrew(call.env(), methodName)) return std::string();
    return takeString(call.env(), result);
}

// A failed call gives 0, which the caller cannot tell from a host that answered 0.
int callInt0(const char* methodName) {
    HostCall call(methodName, "()I");
    if (!call.ok()) return 0;
    jint result = call.env()->CallStaticIntMethod(call.cls(), call.method());
    if (hostThrew(call.env(), methodName)) return 0;
    return result;
}

}  // namespace

const char* const javaInvoke::hostClassPath = "com/zq/nw/DOZav";

namespace {

// Android's jni.h declares AttachCurrentThread(JNIEnv**, void*), the JDK's (void**, void*); the first
// overload is taken where the phone's form exists, the second elsewhere.
template <typename VM>
auto attachCurrentThread(VM* vm, JNIEnv** env, int) -> decltype(vm->AttachCurrentThread(env, nullptr)) {
    return vm->AttachCurrentThread(env, nullptr);
}

// The caller passes the int 0: it fits the int overload exactly and needs a conversion for this
// one, so this is chosen only where the first does not compile.
template <typename VM>
jint attachCurrentThread(VM* vm, JNIEnv** env, long) {
    return vm->AttachCurrentThread(reinterpret_cast<void**>(env), nullptr);
}

}  // namespace

// An environment is valid only on its own thread, so it is asked for on every call and not kept. A
// thread unknown to the VM is attached here and stays attached, so its next call takes the JNI_OK
// branch.
JNIEnv* javaInvoke::getJNIEnv() {
    JavaVM* vm = engine::javaVM();
    if (!vm) {
        PK_LOGD(kTag, "Cannot get the JNI environment: the Java VM handle is missing");
        return nullptr;
    }
    JNIEnv* env = nullptr;
    switch (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4)) {
        case JNI_OK:
            return env;
        case JNI_EDETACHED:
            if (attachCurrentThread(vm, &env, 0) < 0) {
                PK_LOGD(kTag, "Failed to get the environment using AttachCurrentThread()");
                return nullptr;
            }
            return env;
        case JNI_EVERSION:
            PK_LOGD(kTag, "JNI interface version 1.4 not supported");
            [[fallthrough]];
        default:
            PK_LOGD(kTag, "Failed to get the environment using GetEnv()");
            return nullptr;
    }
}

// Gives a local reference that the caller must delete, or null with the exception cleared.
jclass javaInvoke::getClassID(JNIEnv* env) {
    if (!env) return nullptr;
    jclass cls = env->FindClass(hostClassPath);
    if (!cls) {
        clearLookupFailure(env);
        PK_LOGD(kTag, "Failed to find class of %s", hostClassPath);
    }
    return cls;
}

// On success the caller owns info.classID. On failure INFO is left untouched.
bool javaInvoke::getStaticMethodInfo(HostMethodInfo& info, const char* methodName, const char* signature) {
    JNIEnv* env = getJNIEnv();
    if (!env) return false;
    jclass cls = getClassID(env);
    if (!cls) return false;
    jmethodID method = env->GetStaticMethodID(cls, methodName, signature);
    if (!method) {
        clearLookupFailure(env);
        PK_LOGD(kTag, "Failed to find static method id of %s", methodName);
        // INFO has not received the class yet, so no one else would release it.
        env->DeleteLocalRef(cls);
        return false;
    }
    info.env = env;
    info.classID = cls;
    info.methodID = method;
    return true;
}

int javaInvoke::isAppOpenAdEnabled() {
    return callInt0("isAppOpenAdEnabled");
}

int javaInvoke::isAppOpenAd() {
    return callInt0("isAppOpenAd");
}

std::string javaInvoke::QueryConsent() {
    return callString0("QueryConsent");
}

void javaInvoke::ShowConsent() {
    callVoid("ShowConsent", "()V");
}

// The host's method has another name than this one; the string must match the Java side.
void javaInvoke::showAd(int kind) {
    callVoid("showDOZav", "(I)V", static_cast<jint>(kind));
}

void javaInvoke::showAds(int kind) {
    callVoid("showAds", "(I)V", static_cast<jint>(kind));
}

// The Z result has no helper of its own, so the steps are written out. False also covers a missing
// method and an exception.
bool javaInvoke::isVideoAdAvailable() {
    HostCall call("isVideoAd", "()Z");
    if (!call.ok()) return false;
    jboolean result = call.env()->CallStaticBooleanMethod(call.cls(), call.method());
    if (hostThrew(call.env(), call.name())) return false;
    return result == JNI_TRUE;
}

// Credits nothing itself: coins are added when the host reports them and
// gameData::creditVideoReward() runs.
void javaInvoke::showVideoAd(int coins) {
    callVoid("showVideoAd", "(I)V", static_cast<jint>(coins));
}

void javaInvoke::showCrossAd(int tag, int market) {
    callVoid("showCrossAd", "(II)V", static_cast<jint>(tag), static_cast<jint>(market));
}

void javaInvoke::showFB() {
    callVoid("showFB", "()V");
}

void javaInvoke::showAppSharing(const char* title, const char* text, int number) {
    callVoidStrings2Int("showAppSharing", title, text, number);
}

void javaInvoke::showAppRating(const char* title, const char* packageId, int market) {
    callVoidStrings2Int("showAppRating", title, packageId, market);
}

void javaInvoke::showAppDownload(const char* packageId, int market) {
    HostCall call("showAppDownload", "(Ljava/lang/String;I)V");
    if (!call.ok()) return;
    JavaString jpackage(call.env(), packageId);
    call.env()->CallStaticVoidMethod(call.cls(), call.method(), jpackage.get(), static_cast<jint>(market));
    hostThrew(call.env(), call.name());
}

void javaInvoke::scheduleNotification(int state) {
    callVoid("scheduledNotification", "(I)V", static_cast<jint>(state));
}

std::string javaInvoke::getFileDir() {
    return callString0("getFileDir");
}

std::string javaInvoke::Encrypt(const char* text, const char* modulus, const char* dElement) {
    return callString3("Encrypt", text, modulus, dElement);
}

std::string javaInvoke::Decrypt(const char* text, const char* modulus, const char* dElement) {
    return callString3("Decrypt", text, modulus, dElement);
}

// The host takes path, body, command, which is not the order of the parameters here. Nothing is
// returned: an answer arrives separately as an httpresponse event. If the look-up fails, no
// request goes out.
void javaInvoke::executeHTTPRequest(const char* command, const char* path, const char* body) {
    std::string cleaned = body ? body : "";
    replaceAll(cleaned, "\n", "");
    HostCall call("ExecuteRequest", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
    if (!call.ok()) return;
    PK_LOGD(kTag, "executeHTTPRequest");
    JNIEnv* env = call.env();
    JavaString jpath(env, path), jbody(env, cleaned.c_str()), jcommand(env, command);
    env->CallStaticVoidMethod(call.cls(), call.method(), jpath.get(), jbody.get(), jcommand.get());
    hostThrew(env, call.name());
}

// Works in place from left to right: "a\nb\n" with its newlines removed becomes "ab\n" and then
// "ab".
void javaInvoke::replaceAll(std::string& s, const std::string& from, const std::string& to) {
    // An empty FROM matches at every position, so the loop would never end.
    if (from.empty()) return;
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        // Skips the text just inserted, so replacing "a" with "aa" does not find its own output
        // again.
        pos += to.size();
    }
}
