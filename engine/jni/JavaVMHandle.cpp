/*
 * Keeps the VM pointer in an atomic, so threads can share it without a lock.
 */
#include "engine/jni/JavaVMHandle.h"

#include <atomic>

namespace engine {
namespace {
std::atomic<JavaVM*> g_vm{nullptr};
}

JavaVM* javaVM() {
    return g_vm.load(std::memory_order_acquire);
}

void setJavaVM(JavaVM* vm) {
    g_vm.store(vm, std::memory_order_release);
}

}  // namespace engine
