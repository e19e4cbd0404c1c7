#pragma once
// Shared set-up of the scene tests: a fresh director per test, a running scene, frame stepping and
// a log capture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Engine.h"

namespace scenetest {

constexpr float kFrame = 1.0f / 60.0f;

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::getInstance()->reset();
        engine::setLogSink([this](engine::LogPriority p, const std::string& tag, const std::string& message) {
            log.push_back(std::string(1, engine::logLetter(p)) + "/" + tag + ": " + message);
        });
    }
    void TearDown() override {
        engine::Director::getInstance()->reset();
        engine::setLogSink(nullptr);
    }

    // A running scene the test can add nodes to.
    engine::Scene* runScene() {
        engine::Scene* scene = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(scene);
        return scene;
    }
    void frames(int n, float dt = kFrame) {
        for (int i = 0; i < n; ++i) engine::Director::getInstance()->mainLoop(dt);
    }
    int countLog(const std::string& line) const {
        int n = 0;
        for (const auto& l : log) n += l == line;
        return n;
    }

    std::vector<std::string> log;
};

}  // namespace scenetest
