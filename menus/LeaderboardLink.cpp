#include "menus/LeaderboardLink.h"

#include "app/gameData.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "ui/GraphicsBase.h"

namespace {
const char* const kTag = "Menus";

// Stands in for the leaderboard screen: a page that says so, closed by its button or Back.
class LeaderboardStandIn : public GraphicsBase {
public:
    static LeaderboardStandIn* create() {
        auto* layer = new LeaderboardStandIn();
        if (!layer->init()) {
            delete layer;
            return nullptr;
        }
        layer->autorelease();
        return layer;
    }
    bool init() override {
        if (!initBase()) return false;
        setFocusScope(true);
        addGraphics(0, 0, "bg14.png");
        const float u = designWidth() / 480 * 21;
        if (engine::Label* text =
                addLabel(static_cast<float>(screenW) / 2, 400, "The leaderboard opens with the online game",
                         static_cast<int>(u * 0.6f)))
            text->setColor(engine::Color3B::BLACK);
        if (auto* close = addButton(static_cast<float>(screenW - 177), 15, "leaderboard/btclose.png",
                                    "leaderboard/btclose.png", "leaderboard/btclose.png",
                                    [](engine::Ref*) { engine::Director::getInstance()->popScene(); }))
            close->setScale(1.3f);
        return true;
    }
    void onKeyReleased(engine::KeyCode key, engine::Event*) override {
        if (key == engine::KeyCode::KEY_BACK) engine::Director::getInstance()->popScene();
    }

protected:
    LeaderboardStandIn() = default;
};
}  // namespace

namespace LeaderboardLink {

void startBackground() {
    gameData* data = gameData::getData();
    PK_LOGI(kTag, "leaderboard not available: no background instance%s",
            data->devid.empty() ? ", no device key requested" : "");
}

void requestRank() {
    PK_LOGI(kTag, "leaderboard not available: rank not requested");
}

void requestDeviceKey() {
    PK_LOGI(kTag, "leaderboard not available: device key not requested");
}

void show() {
    engine::Scene* scene = engine::Scene::create();
    scene->setName("LeaderboardScene");
    if (LeaderboardStandIn* screen = LeaderboardStandIn::create()) scene->addChild(screen);
    engine::Director::getInstance()->pushScene(scene);
}

}  // namespace LeaderboardLink
