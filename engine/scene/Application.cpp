/*
 * Tracks the live application in a file-local pointer; a destructor clears it only while it still
 * points to itself.
 */
#include "engine/scene/Application.h"

namespace engine {
namespace {
Application* liveInstance = nullptr;
}

Application::Application() {
    liveInstance = this;
}

Application::~Application() {
    if (liveInstance == this) liveInstance = nullptr;
}

Application* Application::getInstance() {
    return liveInstance;
}

}  // namespace engine
