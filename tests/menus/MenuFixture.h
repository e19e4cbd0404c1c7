#pragma once
// The menus on the headless engine with the game's own pictures, a fresh settings store per test, and
// taps and keys delivered as the platform delivers them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/gameData.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/events/NotificationCenter.h"
#include "engine/scene/Director.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Scene.h"
#include "engine/store/SettingsStore.h"
#include "tests/support/TestFiles.h"
#include "ui/GraphicsBase.h"

namespace menutest {

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director* director = engine::Director::getInstance();
        director->reset();
        director->setTimeOfDay(kStart);
        folder = testsupport::makeTempFolder("pemko-menus");
        auto& files = engine::FileUtils::getInstance();
        files.setResourceRoot(PEMKO_RES_ROOT);
        files.setSearchPaths({"ads1", "gfx", "fonts"});
        engine::SettingsStore::getInstance().open(folder + "/settings.txt");
        engine::seedRandom(1);
        data = gameData::getData();
        data->theme = 1;
        data->curTheme = 1;
        data->level = 1;
        data->curLevel = 0;
        data->credits = 500;
        data->bonustime = kStart;
        data->sound = true;
        data->devid.clear();
        data->referralkey.clear();
        data->referraluid.clear();
        data->referralbonus = 0;
        data->bonustype = 1;
        data->bAppOpenAd = false;
        data->bPaused = false;
        engine::setLogSink([this](engine::LogPriority p, const std::string& tag, const std::string& message) {
            log.push_back(std::string(1, engine::logLetter(p)) + "/" + tag + ": " + message);
        });
    }
    void TearDown() override {
        engine::Director::getInstance()->reset();
        engine::setLogSink(nullptr);
        engine::SettingsStore::getInstance().open(folder + ".closed");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::remove(folder + ".closed", ignored);
    }

    // Runs SCREEN as the only screen of the running scene.
    template <typename Screen>
    Screen* show(Screen* screen) {
        if (!screen) return nullptr;
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(screen);
        engine::Director::getInstance()->runWithScene(scene);
        frames(1);
        return screen;
    }
    void frames(int n, float dt = 1.0f / 60) {
        for (int i = 0; i < n; ++i) engine::Director::getInstance()->mainLoop(dt);
    }
    // A finger down and up on the button's centre, as the platform reports it (design units from
    // the top-left), then a frame for what it asked.
    void tap(engine::Node* button) {
        ASSERT_NE(button, nullptr);
        const engine::Vec2 c = button->convertToWorldSpace(
            engine::Vec2(button->getContentSize().width / 2, button->getContentSize().height / 2));
        tapAt(c.x, 800 - c.y);
    }
    void tapAt(float x, float y) {
        engine::Director* director = engine::Director::getInstance();
        director->dispatchTouches(engine::TouchPhase::BEGAN, {{0, x, y}});
        director->dispatchTouches(engine::TouchPhase::ENDED, {{0, x, y}});
        frames(1);
    }
    void key(engine::KeyCode code) {
        engine::Director* director = engine::Director::getInstance();
        director->dispatchKeyPressed(code);
        director->dispatchKeyReleased(code);
        frames(1);
    }
    void back() {
        engine::Director::getInstance()->dispatchKeyReleased(engine::KeyCode::KEY_BACK);
        frames(1);
    }
    // The screen named by the last scene change.
    std::string lastScene() const {
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->rfind("I/Engine: scene ", 0) == 0) return it->substr(16);
        return "";
    }
    int scenesLogged() const {
        int n = 0;
        for (const auto& l : log) n += l.rfind("I/Engine: scene ", 0) == 0;
        return n;
    }
    // The texts of the labels now under NODE (bubbles included).
    static void labels(engine::Node* node, std::vector<std::string>& out) {
        if (auto* label = dynamic_cast<engine::Label*>(node)) out.push_back(label->getString());
        for (engine::Node* child : node->getChildren()) labels(child, out);
    }
    bool showsText(const std::string& text) const {
        std::vector<std::string> found;
        labels(engine::Director::getInstance()->getRunningScene(), found);
        for (const auto& t : found)
            if (t == text) return true;
        return false;
    }
    int stored(const std::string& key) const {
        return engine::SettingsStore::getInstance().getIntegerForKey(key, -999);
    }

    // 2026-01-01 00:00 UTC, the headless clock's default.
    static constexpr double kStart = 1767225600.0;
    std::string folder;
    gameData* data = nullptr;
    std::vector<std::string> log;
};

// Finds the first node of type T under ROOT.
template <typename T>
T* findNode(engine::Node* root) {
    if (!root) return nullptr;
    if (auto* found = dynamic_cast<T*>(root)) return found;
    for (engine::Node* child : root->getChildren())
        if (T* found = findNode<T>(child)) return found;
    return nullptr;
}

}  // namespace menutest
