#include "menus/Levelscene.h"

#include "app/gameData.h"
#include "engine/store/SettingsStore.h"

Levelscene* Levelscene::create() {
    auto* screen = new Levelscene();
    if (!screen->init()) {
        delete screen;
        return nullptr;
    }
    screen->autorelease();
    return screen;
}

bool Levelscene::init() {
    if (!initBase(1280, 800)) return false;
    addGraphics(0, 0, "bg14.png");
    addLabel(static_cast<float>(screenW) / 2, 400, "Level selection", static_cast<int>(designWidth() / 480 * 21));
    return true;
}

int Levelscene::getStars(int n) {
    const auto& store = engine::SettingsStore::getInstance();
    const int world = gameData::getData()->curTheme;
    const float obtained = static_cast<float>(store.getIntegerForKey(gameData::levelKey("obtnxplvl", world, n), 0));
    const float total = static_cast<float>(store.getIntegerForKey(gameData::levelKey("txplvl", world, n), 0));
    const double ratio = obtained / total;
    if (ratio > 0.9) return 3;
    if (ratio > 0.6) return 2;
    return 1;
}
