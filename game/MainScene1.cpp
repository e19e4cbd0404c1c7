#include "game/MainScene1.h"

#include "engine/scene/Scene.h"

namespace {
std::string lastFailure;
}

engine::Scene* MainScene1::scene() {
    lastFailure = "levels are not playable yet";
    return nullptr;
}

const std::string& MainScene1::lastError() {
    return lastFailure;
}

