/*
 * Turns a screen code into a running scene: the screen's node is made, put into a fresh scene and
 * handed to the director, either at once or behind a slide-in transition. Callers that already
 * hold a finished scene, such as a level, enter at the second step.
 */
#include "app/Screens.h"

#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transition.h"
#include "menus/CrossAds.h"
#include "menus/Levelscene.h"
#include "menus/MainmenuScene.h"
#include "menus/SplashScene.h"
#include "menus/themescene.h"

namespace {

engine::Node* makeScreen(Screen screen) {
    switch (screen) {
        case Screen::Splash:
            return SplashScene::create();
        case Screen::CrossAds:
            return CrossAds::create();
        case Screen::MainMenu:
            return MainmenuScene::create();
        case Screen::WorldSelection:
            return themescene::create();
        case Screen::LevelSelection:
            return Levelscene::create();
    }
    return nullptr;
}

}  // namespace

void goToScreen(Screen screen, Arrival arrival) {
    engine::Node* made = makeScreen(screen);
    // A screen that cannot be made leaves the current one running.
    if (!made) return;
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(made);
    showScene(scene, arrival);
}

void showScene(engine::Scene* scene, Arrival arrival) {
    engine::Director* director = engine::Director::getInstance();
    if (arrival == Arrival::SlideIn)
        director->replaceScene(engine::TransitionSlideInR::create(0.5f, scene));
    else
        director->replaceScene(scene);
}
