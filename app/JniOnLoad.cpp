// Entry point of the core when a Java VM loads it as a native library.
#include <jni.h>

#include "engine/jni/JavaVMHandle.h"

extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
    engine::setJavaVM(vm);
    return JNI_VERSION_1_4;
}
