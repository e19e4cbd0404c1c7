#include "game/MainScene1.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "app/GameEvents.h"
#include "app/gameData.h"
#include "app/javaInvoke.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/events/NotificationCenter.h"
#include "engine/scene/Action.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/store/SettingsStore.h"
#include "engine/tmx/TMXLayer.h"
#include "engine/tmx/TMXObjectGroup.h"
#include "engine/tmx/TMXTiledMap.h"
#include "game/HudLayer.h"
#include "game/MainScene1Parts.h"
#include "game/character.h"
#include "ui/ParaLayer.h"

using engine::Director;
using engine::Vec2;

using namespace levelscreen;

namespace {

std::string lastFailure;

// The level map's object named FMT with I in it ("enemypos%d", 3), in OUT; false when there is none.
bool numberedObject(engine::TMXObjectGroup* objects, const char* fmt, int i, engine::ValueMap& out) {
    char name[32];
    std::snprintf(name, sizeof name, fmt, i);
    out = objects->getObject(name);
    return !out.empty();
}

Vec2 pointOf(const engine::ValueMap& object) {
    return Vec2(engine::valueOrEmpty(object, "x").asFloat(), engine::valueOrEmpty(object, "y").asFloat());
}

}  // namespace

contextHelp* contextHelp::create(const std::string& text, const Vec2& tile) {
    auto* help = new contextHelp();
    help->text = text;
    help->tile = tile;
    help->autorelease();
    return help;
}

std::string MainScene1::mapFileName(int world, int level) {
    char name[64];
    if (world == 4)
        std::snprintf(name, sizeof name, "snow/snowlevel1%d.tmx", level);
    else
        std::snprintf(name, sizeof name, "level%d%d.tmx", world, level);
    return name;
}

const std::string& MainScene1::lastError() {
    return lastFailure;
}

engine::Scene* MainScene1::scene() {
    lastFailure.clear();
    engine::Scene* scene = engine::Scene::create();
    // The scene is the level's, whatever layer comes first in it.
    scene->setName("MainScene1");
    ParaLayer* background = ParaLayer::create();
    if (background) scene->addChild(background);
    MainScene1* level = MainScene1::create();
    if (!level) return nullptr;
    scene->addChild(level);
    HudLayer* controls = HudLayer::create();
    if (!controls) {
        lastFailure = "the control pad cannot be made";
        return nullptr;
    }
    level->hud = controls;
    controls->levelScreen = level;
    level->updateCoins();
    scene->addChild(controls);
    return scene;
}

MainScene1* MainScene1::create() {
    auto* layer = new MainScene1();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

MainScene1::~MainScene1() {
    engine::NotificationCenter::getInstance().removeObserver(this, GameEvents::performAction);
    // The birds' flight loops call back into their actors: stop them before the actors go.
    for (Dragon* bird : dragons) {
        if (bird->sprite) bird->sprite->stopAllActions();
        bird->release();
    }
    for (Enemy1* enemy : enemies) enemy->release();
    for (contextHelp* message : messages) message->release();
    clearShots();
    if (hero) hero->release();
}

void MainScene1::clearShots() {
    for (bullet* shot : shots) shot->release();
    shots.clear();
}

bool MainScene1::init() {
    if (!initBase(1280, 800)) return false;

    startValues();
    gameData* data = gameData::getData();
    PK_LOGD(kTag, "mainscene1");

    const std::string file = mapFileName(data->curTheme, data->curLevel);
    PK_LOGD(kTag, "tmx file: %s", file.c_str());

    engine::TMXTiledMap* map = engine::TMXTiledMap::create(file);
    if (!map) {
        lastFailure = "the level map " + file + " is missing or cannot be read";
        return false;
    }
    return initWithMap(map, file);
}

void MainScene1::startValues() {
    vState = vStateStanding;
    state = statePlaying;
    gameData* data = gameData::getData();
    data->bullets = 1;
    data->bPaused = false;
    onEnemyTile = false;
    stepTime = animTime = 0.0f;
    jumpCount = 0;
    jumpVel = 32.0f;
    speed = 1.0f;
    baseStep = 5.0f;
    direction = directionNone;
    levelCoins = 0;
    kills = 0;
    starsCollected = 0;
    xpTarget = xpShown = 0;
    reward = nullptr;
}

MainScene1* MainScene1::createWithMap(engine::TMXTiledMap* map, const std::string& file) {
    auto* layer = new MainScene1();
    if (!layer->initBase(1280, 800)) {
        delete layer;
        return nullptr;
    }
    layer->startValues();
    if (!layer->initWithMap(map, file)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool MainScene1::initWithMap(engine::TMXTiledMap* map, const std::string& file) {
    lastFailure.clear();
    if (!takeMap(map, file)) return false;
    engine::TMXObjectGroup* objects = tileMap->getObjectGroup("objects");
    readLevelFigures(objects);
    enemyCount = 0;
    placeEnemies(objects);
    placeMessages(objects);
    placeCheckPoints(objects);
    placeBirds(objects);
    placeHero();
    startPlay();
    return true;
}

bool MainScene1::takeMap(engine::TMXTiledMap* map, const std::string& file) {
    if (!map) {
        lastFailure = "the level map " + file + " is missing or cannot be read";
        return false;
    }
    tileMap = map;
    addChild(tileMap);
    tileMap->setPosition(Vec2(0.0f, 0.0f));

    foregroundLayer = tileMap->getLayer("foreground");
    metaLayer = tileMap->getLayer("meta");
    // Without its tiles or its marks a map cannot be played at all.
    if (!foregroundLayer || !metaLayer) {
        lastFailure =
            "the level map " + file + " has no \"" + (foregroundLayer ? "meta" : "foreground") + "\" layer";
        PK_LOGE(kTag, "%s", lastFailure.c_str());
        return false;
    }
    metaLayer->setVisible(false);
    tileMarks_ = TileMarks(tileMap->getMapData());

    if (!tileMap->getObjectGroup("objects")) {
        PK_LOGD(kTag, "tile map has no objects object layer");
        lastFailure = "the level map " + file + " has no \"objects\" object layer";
        return false;
    }
    const engine::Size tileSize = tileMap->getTileSize();
    tileW = tileSize.width;
    tileH = tileSize.height;
    mapSize = tileMap->getMapSize();
    if (tileW <= 0.0f || tileH <= 0.0f || mapSize.width < 1.0f || mapSize.height < 1.0f) {
        lastFailure = "the level map " + file + " has no tiles to stand on";
        PK_LOGE(kTag, "%s", lastFailure.c_str());
        return false;
    }
    character::tileW = tileW;
    character::tileH = tileH;
    return true;
}

void MainScene1::readLevelFigures(engine::TMXObjectGroup* objects) {
    const engine::ValueMap stars = objects->getObject("numstars");
    starsTotal = engine::valueOrEmpty(stars, "count").asInt();
    duration = timeLeft = engine::valueOrEmpty(stars, "duration").asInt();
    coinsTotal = engine::valueOrEmpty(stars, "coins").asInt();
    PK_LOGD(kTag, "mainscene2");
}

void MainScene1::placeEnemies(engine::TMXObjectGroup* objects) {
    engine::ValueMap object;
    for (int i = 1; i <= 69; ++i) {
        if (!numberedObject(objects, "enemypos%d", i, object)) {
            PK_LOGD(kTag, "no more enemy pos");
            break;
        }
        ++enemyCount;
        Vec2 at = tileCentre(objectTile(pointOf(object)));
        at.y -= 8;
        auto* enemy = new Enemy1();
        enemy->create(this);
        enemy->setPosition(at.x, at.y);
        enemies.push_back(enemy);
        int left = 0;
        while (isEnemyMoveTile(at.x - static_cast<float>(left + 1) * tileW, at.y)) ++left;
        int right = 0;
        while (isEnemyMoveTile(at.x + static_cast<float>(right + 1) * tileW, at.y)) ++right;
        enemy->mood = Enemy1::moodWalkingLeft;
        enemy->pathIndex = left;
        enemy->pathLength = left + right + 1;
    }
}

void MainScene1::placeMessages(engine::TMXObjectGroup* objects) {
    engine::ValueMap object;
    for (int j = 1; j <= 49; ++j) {
        if (!numberedObject(objects, "msg%d", j, object)) {
            PK_LOGD(kTag, "no more messages");
            break;
        }
        contextHelp* help =
            contextHelp::create(engine::valueOrEmpty(object, "txt").asString(), objectTile(pointOf(object)));
        help->retain();
        messages.push_back(help);
    }
}

void MainScene1::placeCheckPoints(engine::TMXObjectGroup* objects) {
    engine::ValueMap object;
    for (int k = 1; k <= 49; ++k) {
        if (!numberedObject(objects, "checkpt%d", k, object)) {
            PK_LOGD(kTag, "no more check pos");
            break;
        }
        checkPoints.push_back(tileCentre(objectTile(pointOf(object))));
    }
}

void MainScene1::placeBirds(engine::TMXObjectGroup* objects) {
    engine::ValueMap object;
    for (int m = 1; m <= 49; ++m) {
        if (!numberedObject(objects, "dragon%d", m, object)) {
            PK_LOGD(kTag, "no more dragon pos");
            break;
        }
        ++enemyCount;
        const Vec2 p = pointOf(object);
        const Vec2 centre = tileCentre(objectTile(p));
        auto* bird = new Dragon();
        bird->startX = centre.x;
        bird->startY = centre.y;
        bird->orientation = engine::valueOrEmpty(object, "orientation").asInt();
        bird->type = engine::valueOrEmpty(object, "type").asInt();
        dragons.push_back(bird);
        bird->create(this);
        const float px = p.x + tileW / 2;
        const float py = p.y + tileH / 2;
        bird->setPosition(px, py);
        int below = 0;
        while (isSwingMoveTile(px, py - static_cast<float>(below + 1) * tileW)) ++below;
        int above = 0;
        while (isSwingMoveTile(px, py + static_cast<float>(above + 1) * tileW)) ++above;
        bird->pathIndex = below;
        bird->pathLength = above + below + 1;
        bird->reachTiles = 0;
        if (bird->type == 2) {
            while (isSwingMoveTile(px + static_cast<float>(bird->reachTiles + 1) * tileW, py))
                ++bird->reachTiles;
        }
        bird->animate();
    }
}

void MainScene1::placeHero() {
    hero = new Hero();
    heroSprite = hero->create(this);
    // The hero is drawn over the birds and enemies he meets.
    heroSprite->setLocalZOrder(1);
    placeHeroForLife();
}

void MainScene1::startPlay() {
    gameData* data = gameData::getData();
    engine::SettingsStore::getInstance().setIntegerForKey(
        gameData::levelKey("txplvl", data->curTheme, data->curLevel), getMaxScore());

    schedule(PK_SCHEDULE_SELECTOR(MainScene1::update1), 0.12f);
    schedule(PK_SCHEDULE_SELECTOR(MainScene1::updateEnemy), 0.8f);
    schedule(PK_SCHEDULE_SELECTOR(MainScene1::gameTimeUpdate), 1.0f);
    scheduleUpdate();
    engine::NotificationCenter::getInstance().addObserver(
        this, PK_NOTIFICATION_HANDLER(MainScene1::performOperation), GameEvents::performAction);
    rememberDrawnPositions();
}

void MainScene1::placeHeroForLife() {
    const int checkPoint = gameData::getData()->checkPoint;
    Vec2 at;
    if (checkPoint >= 0 && checkPoint < static_cast<int>(checkPoints.size())) {
        const Vec2& c = checkPoints[static_cast<size_t>(checkPoint)];
        at = Vec2(c.x - tileW / 2, c.y);
    } else {
        at = startPosition();
    }
    hero->setPosition(at.x, at.y);
    setViewPointCenter(at);
}

Vec2 MainScene1::startPosition() {
    const engine::ValueMap start = tileMap->getObjectGroup("objects")->getObject("start");
    const Vec2 tile = objectTile(
        Vec2(engine::valueOrEmpty(start, "x").asFloat(), engine::valueOrEmpty(start, "y").asFloat()));
    const Vec2 centre = tileCentre(tile);
    const float y = centre.y + hero->getScaleOffset();
    // The probe below reaches 5 units under the start tile's bottom edge.
    restOffset = y - (centre.y - tileH / 2) + 5;
    return Vec2(centre.x, y);
}

Vec2 MainScene1::objectTile(const Vec2& p) const {
    return Vec2(std::trunc((p.x + tileW / 2) / tileW),
                std::trunc((mapSize.height * tileH - (p.y + tileH / 2)) / tileH));
}

Vec2 MainScene1::tileCentre(const Vec2& tile) const {
    return Vec2(tile.x * tileW + tileW / 2, (mapSize.height - tile.y) * tileH - tileH + tileH / 2);
}

void MainScene1::onEnterTransitionDidFinish() {
    GraphicsBase::onEnterTransitionDidFinish();
    javaInvoke::showAds(1);
}
