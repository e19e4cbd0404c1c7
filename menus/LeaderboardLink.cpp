#include "menus/LeaderboardLink.h"

#include "app/gameData.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

namespace {
const char* const kTag = "Menus";

// Stands in for the leaderboard screen: a dark page that Back takes away again.
class LeaderboardStandIn : public engine::Layer {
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
        if (!Layer::init()) return false;
        setKeypadEnabled(true);
        setFocusScope(true);
        addChild(engine::LayerColor::create(engine::Color4B(20, 30, 50, 255)));
        return true;
    }
    void onKeyReleased(engine::KeyCode key, engine::Event*) override {
        if (key == engine::KeyCode::KEY_BACK) engine::Director::getInstance()->popScene();
    }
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
