#pragma once
// The process-wide Java VM handle. Set when a JVM loads the core (JNI_OnLoad) or when the desktop
// program creates a JVM itself; null when the game runs without a VM.
#include <jni.h>

namespace engine {

JavaVM* javaVM();
void setJavaVM(JavaVM* vm);

}  // namespace engine
