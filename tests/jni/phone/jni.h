// The JNI header as a phone's NDK declares the invocation interface: AttachCurrentThread and
// AttachCurrentThreadAsDaemon take JNIEnv** where the JDK's take void**. Everything else is the JDK's
// header; the core's JNI sources are compiled against this one once more, so that they build for both.
#ifndef PEMKO_PHONE_JNI_H
#define PEMKO_PHONE_JNI_H

#define JavaVM_ PemkoJdkJavaVM_
#define JavaVM PemkoJdkJavaVM
#define JNI_OnLoad PemkoJdk_JNI_OnLoad
#define JNI_OnUnload PemkoJdk_JNI_OnUnload
#define JNI_CreateJavaVM PemkoJdk_JNI_CreateJavaVM
#define JNI_GetCreatedJavaVMs PemkoJdk_JNI_GetCreatedJavaVMs
#include_next <jni.h>
#undef JavaVM_
#undef JavaVM
#undef JNI_OnLoad
#undef JNI_OnUnload
#undef JNI_CreateJavaVM
#undef JNI_GetCreatedJavaVMs

struct _JavaVM;
typedef _JavaVM JavaVM;

struct _JavaVM {
    const struct JNIInvokeInterface_* functions;

    jint DestroyJavaVM() { return functions->DestroyJavaVM(jdk()); }
    jint AttachCurrentThread(JNIEnv** env, void* args) {
        return functions->AttachCurrentThread(jdk(), reinterpret_cast<void**>(env), args);
    }
    jint DetachCurrentThread() { return functions->DetachCurrentThread(jdk()); }
    jint GetEnv(void** env, jint version) { return functions->GetEnv(jdk(), env, version); }
    jint AttachCurrentThreadAsDaemon(JNIEnv** env, void* args) {
        return functions->AttachCurrentThreadAsDaemon(jdk(), reinterpret_cast<void**>(env), args);
    }

private:
    PemkoJdkJavaVM* jdk() { return reinterpret_cast<PemkoJdkJavaVM*>(this); }
};

extern "C" {
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* reserved);
JNIEXPORT void JNICALL JNI_OnUnload(JavaVM* vm, void* reserved);
}

#endif
