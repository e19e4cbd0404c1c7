#pragma once
// A running scene on the headless engine with the game's built pictures, a fresh settings store, the
// game state reset to a level being played, and the log and "performaction" captured.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/GameEvents.h"
#include "app/gameData.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/events/NotificationCenter.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "game/MainScene1.h"
#include "tests/app/TestData.h"
#include "tests/game/LevelFixture.h"

namespace gametest {

// Records every "performaction" payload.
class ActionRecorder : public engine::Ref {
public:
    ActionRecorder() {
        engine::NotificationCenter::getInstance().addObserver(
            this, PK_NOTIFICATION_HANDLER(ActionRecorder::record), GameEvents::performAction);
    }
    ~ActionRecorder() override { engine::NotificationCenter::getInstance().removeAllObservers(this); }
    void record(engine::Ref* payload) {
        auto* text = dynamic_cast<engine::RefString*>(payload);
        actions.push_back(text ? text->getString() : std::string("<no string>"));
    }
    // The actions so far, space-separated, and forgets them.
    std::string take() {
        std::string all;
        for (const auto& a : actions) all += (all.empty() ? "" : " ") + a;
        actions.clear();
        return all;
    }
    std::vector<std::string> actions;
};

class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::getInstance()->reset();
        engine::AudioEngine::setDeviceEnabled(false);
        engine::FileUtils::getInstance().setResourceRoot(PEMKO_RES_ROOT);
        // The store's folder first: the tests' level maps are written there.
        engine::FileUtils::getInstance().setSearchPaths({store.folder(), "ads1", "gfx", "fonts"});
        engine::setLogSink(
            [this](engine::LogPriority priority, const std::string& tag, const std::string& message) {
                lines.push_back(std::string(1, engine::logLetter(priority)) + "/" + tag + ": " + message);
            });
        data = gameData::getData();
        data->bPaused = false;
        data->bullets = 1;
        data->lives = 2;
        data->checkPoint = -1;
        data->credits = 500;
        data->curTheme = 1;
        data->curLevel = 1;
        scene = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(scene);
        recorder = new ActionRecorder();
    }
    void TearDown() override {
        recorder->release();
        engine::Director::getInstance()->reset();
        engine::AutoreleasePool::current().drain();
        engine::setLogSink(nullptr);
    }
    void frames(int n, float dt = 1.0f / 60) {
        for (int i = 0; i < n; ++i) engine::Director::getInstance()->mainLoop(dt);
    }
    // Level 1-1 as a flat floor with the hero on it, running as the scene; null when it cannot be built.
    MainScene1* playLevel() {
        std::ofstream(store.folder() + "/level11.tmx") << leveltest::mapText(leveltest::flat(40));
        engine::Scene* levelScene = MainScene1::scene();
        if (!levelScene) return nullptr;
        MainScene1* level = nullptr;
        for (engine::Node* child : levelScene->getChildren())
            if (auto* found = dynamic_cast<MainScene1*>(child)) level = found;
        scene = levelScene;
        engine::Director::getInstance()->replaceScene(levelScene);
        frames(1);
        return level;
    }
    bool logged(const std::string& line) const {
        for (const auto& l : lines)
            if (l == line) return true;
        return false;
    }
    // The log lines that start with PREFIX.
    std::vector<std::string> loggedStarting(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) found.push_back(l);
        return found;
    }

    TempStore store;
    gameData* data = nullptr;
    engine::Scene* scene = nullptr;
    ActionRecorder* recorder = nullptr;
    std::vector<std::string> lines;
};

}  // namespace gametest
