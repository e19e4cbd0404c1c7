#include "entry/GameApp.h"

#include "app/gameData.h"
#include "app/javaInvoke.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/FileUtils.h"
#include "engine/scene/Director.h"
#include "engine/scene/GLView.h"
#include "engine/scene/Scene.h"
#include "menus/CrossAds.h"
#include "menus/SplashScene.h"
#include "online/OnlineSettings.h"

using engine::Director;

GameApp::~GameApp() {
    engine::AudioEngine::end();
}

void GameApp::initGLContextAttrs() {
    engine::GLContextAttrs attrs;
    attrs.redBits = 8;
    attrs.greenBits = 8;
    attrs.blueBits = 8;
    attrs.alphaBits = 8;
    attrs.depthBits = 24;
    attrs.stencilBits = 8;
    attrs.multisamplingCount = 0;
    engine::GLView::setGLContextAttrs(attrs);
}

GameApp::FirstScreen GameApp::chooseFirstScreen(bool adSupported,
                                                const std::function<std::string()>& queryConsent,
                                                bool appOpenAd) {
    if (!adSupported) return FirstScreen::Splash;
    // "0" needs no cross-promotion first; with app-open ads the splash screen decides later.
    if (queryConsent() == "0") return FirstScreen::Splash;
    return appOpenAd ? FirstScreen::Splash : FirstScreen::CrossAds;
}

bool GameApp::applicationDidFinishLaunching() {
    Director* director = Director::getInstance();
    engine::GLView* view = director->getOpenGLView();
    if (!view) {
        view = engine::GLView::create("My Game");
        view->setFrameSize(1280, 800);
        director->setOpenGLView(view);
    }
    // One set of pictures for every screen: the design area is stretched onto the whole screen.
    view->setDesignResolutionSize(1280, 800, engine::ResolutionPolicy::EXACT_FIT);

    // Files the host downloaded or wrote come before the packaged ones.
    engine::FileUtils::getInstance().setSearchPaths({javaInvoke::getFileDir(), "ads1", "gfx", "fonts"});

    director->setAnimationInterval(1.0 / 60.0);
    OnlineSettings::load();

    int appOpenAdEnabled = javaInvoke::isAppOpenAdEnabled();
    gameData* data = gameData::getData();
    data->bAppOpenAd = appOpenAdEnabled != 0;

    FirstScreen first = chooseFirstScreen(
        gameData::bAdSupported, [] { return javaInvoke::QueryConsent(); }, data->bAppOpenAd);

    engine::Scene* scene = engine::Scene::create();
    engine::Node* screen = nullptr;
    if (first == FirstScreen::Splash)
        screen = SplashScene::create();
    else
        screen = CrossAds::create();
    if (screen) scene->addChild(screen);
    director->runWithScene(scene);
    return true;
}

void GameApp::applicationDidEnterBackground() {
    Director::getInstance()->stopAnimation();
    gameData::getData()->bActive = false;
    auto& audio = engine::AudioEngine::getInstance();
    audio.pauseBackgroundMusic();
    audio.pauseAllEffects();
}

void GameApp::applicationWillEnterForeground() {
    Director::getInstance()->startAnimation();
    gameData::getData()->bActive = true;
    // Effects paused on leaving stay paused: they were short sounds of a moment that is gone.
    engine::AudioEngine::getInstance().resumeBackgroundMusic();
}
