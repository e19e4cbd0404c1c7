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
#include "game/ExitLayer.h"
#include "game/HudLayer.h"
#include "game/character.h"
#include "ui/ParaLayer.h"

using engine::Director;
using engine::Vec2;

namespace {

const char* const kTag = "Game";

// The fixed physics step: the game runs at the same speed whatever the frame rate.
constexpr double kStep = 0.035;

std::string lastFailure;

// See buildDisplay.
constexpr float kDisplayTextScale = 0.75f;

std::string format(const char* fmt, int a) {
    char text[64];
    std::snprintf(text, sizeof text, fmt, a);
    return text;
}

std::string format(const char* fmt, int a, int b) {
    char text[64];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

int clampToInt(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(value);
}

bool sameTile(const Vec2& a, const Vec2& b) {
    return a.x == b.x && a.y == b.y;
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
    vState = -1;
    state = 1;
    gameData* data = gameData::getData();
    data->bullets = 1;
    data->bPaused = false;
    onEnemyTile = false;
    stepTime = animTime = 0.0f;
    jumpCount = 0;
    jumpVel = 32.0f;
    speed = 1.0f;
    baseStep = 5.0f;
    direction = 0;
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
    gameData* data = gameData::getData();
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
        lastFailure = "the level map " + file + " has no \"" + (foregroundLayer ? "meta" : "foreground") +
                      "\" layer";
        PK_LOGE(kTag, "%s", lastFailure.c_str());
        return false;
    }
    metaLayer->setVisible(false);

    engine::TMXObjectGroup* objects = tileMap->getObjectGroup("objects");
    if (!objects) {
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

    const engine::ValueMap stars = objects->getObject("numstars");
    starsTotal = engine::valueOrEmpty(stars, "count").asInt();
    duration = timeLeft = engine::valueOrEmpty(stars, "duration").asInt();
    coinsTotal = engine::valueOrEmpty(stars, "coins").asInt();
    PK_LOGD(kTag, "mainscene2");
    enemyCount = 0;

    auto named = [objects](const char* fmt, int i, engine::ValueMap& out) {
        char name[32];
        std::snprintf(name, sizeof name, fmt, i);
        out = objects->getObject(name);
        return !out.empty();
    };
    auto pointOf = [](const engine::ValueMap& object) {
        return Vec2(engine::valueOrEmpty(object, "x").asFloat(), engine::valueOrEmpty(object, "y").asFloat());
    };

    engine::ValueMap object;
    for (int i = 1; i <= 69; ++i) {
        if (!named("enemypos%d", i, object)) {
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
        enemy->mood = 0;
        enemy->pathIndex = left;
        enemy->pathLength = left + right + 1;
    }
    for (int j = 1; j <= 49; ++j) {
        if (!named("msg%d", j, object)) {
            PK_LOGD(kTag, "no more messages");
            break;
        }
        contextHelp* help =
            contextHelp::create(engine::valueOrEmpty(object, "txt").asString(), objectTile(pointOf(object)));
        help->retain();
        messages.push_back(help);
    }
    for (int k = 1; k <= 49; ++k) {
        if (!named("checkpt%d", k, object)) {
            PK_LOGD(kTag, "no more check pos");
            break;
        }
        checkPoints.push_back(tileCentre(objectTile(pointOf(object))));
    }
    for (int m = 1; m <= 49; ++m) {
        if (!named("dragon%d", m, object)) {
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
            while (isSwingMoveTile(px + static_cast<float>(bird->reachTiles + 1) * tileW, py)) ++bird->reachTiles;
        }
        bird->animate();
    }

    hero = new Hero();
    heroSprite = hero->create(this);
    // The hero is drawn over the birds and enemies he meets.
    heroSprite->setLocalZOrder(1);
    const int checkPoint = data->checkPoint;
    Vec2 startAt;
    if (checkPoint >= 0 && checkPoint < static_cast<int>(checkPoints.size())) {
        const Vec2& c = checkPoints[static_cast<size_t>(checkPoint)];
        startAt = Vec2(c.x - tileW / 2, c.y);
    } else {
        startAt = startPosition();
    }
    hero->setPosition(startAt.x, startAt.y);
    setViewPointCenter(startAt);

    engine::SettingsStore::getInstance().setIntegerForKey(
        gameData::levelKey("txplvl", data->curTheme, data->curLevel), getMaxScore());

    schedule(PK_SCHEDULE_SELECTOR(MainScene1::update1), 0.12f);
    schedule(PK_SCHEDULE_SELECTOR(MainScene1::updateEnemy), 0.8f);
    schedule(PK_SCHEDULE_SELECTOR(MainScene1::gameTimeUpdate), 1.0f);
    scheduleUpdate();
    engine::NotificationCenter::getInstance().addObserver(this, PK_NOTIFICATION_HANDLER(MainScene1::performOperation),
                                                          GameEvents::performAction);
    rememberDrawnPositions();
    return true;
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

int MainScene1::getMaxScore() const {
    const double score = static_cast<double>(mapSize.width) * 10 + 50.0 * coinsTotal + 100.0 * enemyCount +
                         200.0 * starsTotal + 2500;
    return clampToInt(std::trunc(score));
}

void MainScene1::onEnterTransitionDidFinish() {
    GraphicsBase::onEnterTransitionDidFinish();
    javaInvoke::showAds(1);
}

// --- tile queries --------------------------------------------------------------------------------

Vec2 MainScene1::tileCoordForPosition(const Vec2& position) const {
    const float x = std::trunc(position.x / tileW);
    const float y = std::trunc((mapSize.height * tileH - position.y) / tileH);
    return Vec2(x, y);
}

bool MainScene1::insideMap(const Vec2& tile) const {
    return tile.x >= 0 && tile.y >= 0 && tile.x < mapSize.width && tile.y < mapSize.height;
}

const engine::ValueMap* MainScene1::marksAt(const Vec2& tile) const {
    if (!metaLayer || !insideMap(tile)) return nullptr;
    const uint32_t gid = metaLayer->getTileGIDAt(tile);
    if (gid == 0) return nullptr;
    const engine::ValueMap* marks = nullptr;
    if (!tileMap->getPropertiesForGID(static_cast<int>(gid), &marks) || !marks || marks->empty()) return nullptr;
    return marks;
}

bool MainScene1::marked(const engine::ValueMap* marks, const char* name) {
    return marks && engine::valueOrEmpty(*marks, name).asString() == "true";
}

bool MainScene1::isPropertyAt(float x, float y, const std::string& name) const {
    return marked(marksAt(tileCoordForPosition(Vec2(x, y))), name.c_str());
}

bool MainScene1::isEnemyMoveTile(float x, float y) const {
    if (x > mapSize.width * tileW || y > mapSize.height * tileH) return false;
    return isPropertyAt(x, y, "enemy");
}

bool MainScene1::isSwingMoveTile(float x, float y) const {
    const engine::ValueMap* marks = marksAt(tileCoordForPosition(Vec2(x, y)));
    return marked(marks, "swing") || marked(marks, "dragon");
}

bool MainScene1::canMove(float x, float y) {
    const Vec2 tile = tileCoordForPosition(Vec2(x, y));
    if (x < 0 || x >= mapSize.width * tileW || !insideMap(tile)) return false;
    const engine::ValueMap* marks = marksAt(tile);
    if (!marks) return true;
    if (marked(marks, "platform")) return false;
    if (marked(marks, "hidden")) {
        // Only a hit from below opens the block; it stays solid once opened (its mark remains).
        if (foregroundLayer->getTileGIDAt(tile) == 9 && heroSprite && y > heroSprite->getPositionY()) {
            foregroundLayer->setTileGID(8, tile);
            if (engine::Sprite* block = foregroundLayer->getTileAt(tile)) {
                const Vec2 at = block->getPosition();
                block->runAction(engine::Sequence::create(engine::MoveTo::create(0.2f, Vec2(at.x, at.y + 40)),
                                                          engine::MoveTo::create(0.2f, at), nullptr));
                openHidden(at.x, at.y);
            }
        }
        return false;
    }
    return true;
}

// --- movement ------------------------------------------------------------------------------------

void MainScene1::performOperation(engine::Ref* payload) {
    if (state != 1 || bDialogOpen) return;
    auto* text = dynamic_cast<engine::RefString*>(payload);
    if (!text) return;
    const std::string& command = text->getString();
    static const char* const known[] = {"left", "right", "walkstop", "shoot", "walksstart", "walksstartrev", "up",
                                        "down"};
    // Any other accepted command cancels a pending jump extension; unknown texts change nothing.
    for (const char* name : known)
        if (command == name) jumpPressTime = -1.0;

    if (command == "jumpa") {
        if (jumpCount == 0) {
            jumpPressTime = Director::getInstance()->getTime();
            PK_LOGD(kTag, "jump a move");
            jumpCount = 19;
            jumpStep = 0;
            vState = 0;
            jumpVel = 28.0f;
            if (hud) hud->touchHeld = false;
            hero->setMood(2);
        }
        if (hud && hud->touchHeld && jumpPressTime > 0 && jumpCount <= 25) {
            jumpCount += 4;
            jumpVel += 5.0f;
            jumpPressTime = 0;
            PK_LOGD(kTag, "jump a move: %d", jumpCount);
        }
    } else if (command == "jumpb") {
        if (jumpPressTime > 0) {
            jumpCount += 7;
            jumpPressTime = 0;
        }
        if (jumpCount == 0) {
            jumpPressTime = std::floor(Director::getInstance()->getTime());
            PK_LOGD(kTag, "jump b move");
            jumpCount = 25;
            jumpStep = 0;
            vState = 0;
            jumpVel = 30.0f;
            hero->setMood(2);
        }
    } else if (command == "left" || command == "right") {
        const bool left = command == "left";
        PK_LOGD(kTag, left ? "left move" : "right move");
        const int wanted = left ? 1 : 2;
        if (direction == wanted) return;
        direction = wanted;
        speed = 4.0f;
        const int pose = left ? 1 : 0;
        if (jumpCount != 0 || hero->mood == pose)
            hero->updateDirection(pose);
        else
            hero->setMood(pose);
    } else if (command == "walkstop") {
        direction = 0;
        speed = 0.5f;
        if (jumpCount == 0) hero->setMood(-1);
    } else if (command == "shoot") {
        shootBullet();
    } else if (command == "walksstart") {
        hero->setMood(0);
    } else if (command == "walksstartrev") {
        hero->setMood(1);
    }
}

void MainScene1::update(float dt) {
    stepTime += dt;
    if ((state == 1 || state == 7) && static_cast<double>(stepTime) - kStep > 0) {
        stepTime = static_cast<float>(static_cast<double>(stepTime) - kStep);
        rememberDrawnPositions();
        jumpHero();
        if (!shots.empty()) updateBullet();
    }
    if (xpShown < xpTarget) updateXP(0, 0, 0, false);
    placeDrawnPositions();
}

void MainScene1::poseByDirection() {
    if (direction == 2)
        hero->setMood(0);
    else if (direction == 1)
        hero->setMood(1);
    else
        hero->setMood(-1);
}

void MainScene1::jumpHero() {
    if (state == 7) {
        rideStep();
        return;
    }
    if (state != 1) return;
    stepVState = static_cast<float>(vState);

    if (direction == 1 || direction == 2) {
        const Vec2 p = heroSprite->getPosition();
        const bool left = direction == 1;
        const float px = left ? p.x - 40 : p.x + 40;
        if (canMove(px, p.y)) {
            if (speed < 9) speed = static_cast<float>(static_cast<double>(speed) + (vState == -1 ? 0.9 : 1.1));
            const float step = baseStep + speed;
            moveAt(Vec2(left ? p.x - step : p.x + step, p.y));
        } else {
            // Stopped at the wall, a hero's half-width away from it.
            const float c = std::trunc(px / tileW);
            const float gap = (character::scaleX - 0.4f) * 143 + 3;
            const float x = left ? c * tileW + tileW + gap : c * tileW - gap;
            hero->setPosition(x, p.y);
            speed = 1.0f;
            if (jumpCount != 0) {
                hero->setMood(2);
            } else {
                direction = 0;
                hero->setMood(-1);
            }
        }
    }

    const Vec2 p = heroSprite->getPosition();
    const float r = restOffset;
    const float py = jumpCount > 0 ? p.y + r : p.y - r;
    const bool free = canMove(p.x, py);
    if (free && py > p.y) {
        const int s = jumpStep;
        ++jumpStep;
        float y = p.y;
        if (jumpVel > 0) {
            y = p.y + jumpVel;
            jumpVel = static_cast<float>(static_cast<double>(jumpVel) - 1.45);
        } else {
            jumpVel = 0;
        }
        if (jumpCount != -1 && jumpCount <= s) {
            jumpStep = 0;
            jumpCount = -jumpCount;
            jumpVel = 0;
        }
        moveAt(Vec2(p.x, y));
    } else if (free) {
        --jumpStep;
        if (hero->mood != 4) hero->setMood(4);
        if (vState == -1) vState = 1;
        jumpVel = static_cast<float>(static_cast<double>(jumpVel) + 1.4);
        moveAt(Vec2(p.x, jumpVel > 0 ? p.y - jumpVel : p.y));
    } else {
        const int wasState = vState;
        vState = -1;
        const float row = tileCoordForPosition(Vec2(p.x, py)).y;
        const float top = (mapSize.height - row) * tileH;
        const float y1 = top + tileH / 2 + hero->getScaleOffset();
        if (jumpCount >= 1) {
            // A ceiling: the jump ends at once and the hero drops from under it.
            restOffset = std::fabs(top - y1 + 3);
            hero->setPosition(p.x, y1 - (2 * tileH + 15));
        } else {
            restOffset = y1 - top;
            hero->setPosition(p.x, y1);
        }
        jumpStep = 0;
        jumpCount = 0;
        if (wasState == 1) poseByDirection();
    }
    if (vState == 0) vState = 1;
}

void MainScene1::rideStep() {
    Dragon* bird = riddenBird;
    if (!bird) {
        state = 1;
        return;
    }
    const Vec2 b = bird->getPosition();
    const float nx = b.x + tileW / 4;
    if (bird->flownDistance + tileW / 2 >= tileW * static_cast<float>(bird->reachTiles)) {
        hero->setPosition(nx + tileW, b.y);
        bird->mood = -2;
        bird->disAppear();
        state = 1;
    } else {
        bird->setPosition(nx, b.y);
        hero->setPosition(nx, b.y);
        setViewPointCenter(Vec2(nx, b.y));
    }
    bird->flownDistance += tileW / 4;
}

bool MainScene1::moveAt(const Vec2& p) {
    const float w = mapSize.width * tileW;
    const float h = mapSize.height * tileH;
    if (p.x > w || p.x < 0 || p.y < 0 || p.y > h) {
        if (p.x < tileW / 2 || p.x + tileW / 2 > w) {
            direction = 0;
            speed = 1.0f;
            hero->setMood(-1);
        }
        return false;
    }
    const int result = setPlayerPosition(p);
    if (result == 1) {
        PK_LOGD(kTag, "platform1");
        if (jumpCount == 0) {
            PK_LOGD(kTag, "platform2");
            vState = 1;
            if (direction == 0) speed = 1.0f;
            poseByDirection();
        }
    }
    if (onEnemyTile && processEnemy(heroSprite->getPosition(), true)) return true;
    if (state == 1) processDragon();
    return false;
}

int MainScene1::setPlayerPosition(const Vec2& p) {
    const Vec2 tile = tileCoordForPosition(p);
    const engine::ValueMap* marks = marksAt(tile);
    bool onMessage = false;
    if (marks) {
        if (marked(marks, "platform") || marked(marks, "hidden")) return 1;
        if (marked(marks, "msg")) {
            if (readButton) readButton->setVisible(true);
            msgTile = tile;
            onMessage = true;
        } else if (marked(marks, "collectible")) {
            collectTile(tile, p, 1);
        } else if (marked(marks, "bullet")) {
            collectTile(tile, p, 2);
        } else if (marked(marks, "star")) {
            if (collectTile(tile, p, 3)) return 0;
        } else if (marked(marks, "ground")) {
            heroLost();
            return 0;
        } else if (marked(marks, "enemy")) {
            onEnemyTile = true;
        } else {
            onEnemyTile = false;
        }
    }
    if (!onMessage && readButton) readButton->setVisible(false);
    if (reward && reward->isVisible() && sameTile(tileCoordForPosition(reward->getPosition()), tile)) {
        if (collectReward()) return 0;
    }
    hero->setPosition(p.x, p.y);
    setViewPointCenter(p);
    checkNextCheckPoint(p);
    return 2;
}

void MainScene1::setViewPointCenter(const Vec2& p) {
    const float hw = visibleSize.width / 2;
    const float hh = visibleSize.height / 2;
    auto axis = [](float at, float half, float extent) {
        float q = std::trunc(std::max(at, half));
        q = std::trunc(std::min(q, extent - half));
        return half - q;
    };
    setPosition(Vec2(axis(p.x, hw, mapSize.width * tileW), axis(p.y, hh, mapSize.height * tileH)));
}

void MainScene1::update1(float dt) {
    if (gameData::getData()->bPaused) return;
    animTime += dt;
    if (!(static_cast<double>(animTime) - 0.05 > 0)) return;
    animTime = static_cast<float>(static_cast<double>(animTime) - 0.05);
    hero->update(dt);
    for (Enemy1* enemy : enemies)
        if (enemy->mood != -2) enemy->update(dt);
    for (Dragon* bird : dragons)
        if (bird->mood != -2) bird->update(dt);
    moveReward();
}

void MainScene1::onKeyReleased(engine::KeyCode key, engine::Event* /*event*/) {
    if (key != engine::KeyCode::KEY_BACK) return;
    // One play dialog at a time: a second one over the first would leave play paused under a dialog
    // once the top one closes.
    if (gameData::getData()->bPaused) return;
    showGameOver(2);
}

// --- drawing between physics steps -----------------------------------------------------------------

void MainScene1::rememberDrawnPositions() {
    for (const DrawnNode& node : drawn_) node.node->setDrawOffset(Vec2());
    drawn_.clear();
    drawn_.push_back({this, getPosition()});
    if (heroSprite) drawn_.push_back({heroSprite, heroSprite->getPosition()});
    if (state == 7 && riddenBird && riddenBird->sprite)
        drawn_.push_back({riddenBird->sprite, riddenBird->sprite->getPosition()});
    for (const bullet* shot : shots)
        if (shot->sprite && shot->sprite->isVisible()) drawn_.push_back({shot->sprite, shot->sprite->getPosition()});
}

void MainScene1::placeDrawnPositions() {
    // The rules move things once per 0.035 s step; drawn as is that looks jerky at 60 Hz and more.
    // What is drawn lies between the last two steps, by the share of the next step already gathered
    // (plus the time the platform has measured but not yet run). Rules never see it.
    const double gathered = static_cast<double>(stepTime) + Director::getInstance()->getFrameLag();
    const float ahead = static_cast<float>(std::min(1.0, std::max(0.0, gathered / kStep)));
    const float far = 2 * tileW;
    for (const DrawnNode& node : drawn_) {
        const Vec2 now = node.node->getPosition();
        Vec2 back = node.before - now;
        // A jump across the level (a restart, a landing placement) is drawn where it lands.
        if (std::fabs(back.x) > far || std::fabs(back.y) > far || state == 3) back = Vec2();
        node.node->setDrawOffset(back * (1.0f - ahead));
    }
}

// --- enemies, bullets, lives -----------------------------------------------------------------------

void MainScene1::award(int points, const Vec2& at) {
    updateXP(at.x, at.y, points / 10, true);
}

void MainScene1::updateEnemy(float /*dt*/) {
    if (gameData::getData()->bPaused) return;
    const Vec2 heroTile = tileCoordForPosition(heroSprite->getPosition());
    for (Enemy1* enemy : enemies) {
        if (enemy->mood == -2) continue;
        const Vec2 e = enemy->findNextPos();
        if (onEnemyTile && sameTile(tileCoordForPosition(e), heroTile)) {
            heroLost();
            return;
        }
    }
    const Vec2 h = heroSprite->getPosition();
    for (Dragon* bird : dragons) {
        if (bird->mood == -2) continue;
        if (touches(bird, h)) {
            heroLost();
            return;
        }
    }
}

bool MainScene1::touches(Dragon* bird, const Vec2& h) const {
    if (!bird->sprite) return false;
    const Vec2 b = bird->getPosition();
    const engine::Size& size = bird->sprite->getContentSize();
    return b.x - size.width / 2 < h.x && h.x < b.x + size.width / 2 && b.y - size.height / 2 < h.y &&
           h.y < b.y + size.height / 2;
}

bool MainScene1::processEnemy(const Vec2& point, bool byHero) {
    const Vec2 tile = tileCoordForPosition(point);
    for (Enemy1* enemy : enemies) {
        if (enemy->mood == -2) continue;
        const Vec2 e = enemy->getPosition();
        if (!sameTile(tileCoordForPosition(e), tile)) continue;
        if (byHero && stepVState != 1.0f) {
            heroLost();
            return true;
        }
        if (enemy->sprite) enemy->sprite->setRotation(-70);
        enemy->setMood(-2);
        ++kills;
        scheduleOnce([this](float dt) { enemyHideCallback(dt); }, 2.0f, "hide" + std::to_string(kills));
        award(200, e);
        return true;
    }
    return false;
}

void MainScene1::processDragon() {
    const Vec2 h = heroSprite->getPosition();
    for (Dragon* bird : dragons) {
        if (bird->mood == -2 || !touches(bird, h)) continue;
        state = 7;
        bird->ridden = true;
        riddenBird = bird;
        bird->flownDistance = 0;
        bird->sprite->stopAllActions();
        bird->setPosition(bird->startX, bird->startY);
        hero->setPosition(bird->startX + 5, bird->startY + 50);
        return;
    }
}

void MainScene1::enemyHideCallback(float /*dt*/) {
    for (Enemy1* enemy : enemies)
        if (enemy->mood == -2 && enemy->sprite && enemy->sprite->isVisible()) enemy->sprite->setVisible(false);
    for (Dragon* bird : dragons)
        if (bird->mood == -2 && bird->sprite && bird->sprite->isVisible()) bird->sprite->setVisible(false);
}

void MainScene1::heroLost() {
    if (state != 1) return;
    state = 3;
    hero->setMood(3);
    gameData* data = gameData::getData();
    if (data->lives >= 1) {
        data->lives -= 1;
        scheduleOnce(PK_SCHEDULE_SELECTOR(MainScene1::restartGame), 2.5f);
    } else {
        showGameOver(1);
        hero->setMood(3);
    }
}

void MainScene1::restartGame(float /*dt*/) {
    resetCheckPoint();
}

void MainScene1::resetCheckPoint() {
    speed = 1.0f;
    direction = 0;
    stepTime = 0;
    baseStep = 5.0f;
    vState = -1;
    state = 1;
    onEnemyTile = false;
    reward = nullptr;
    hero->setMood(-1);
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
    updateCoins();
}

void MainScene1::checkNextCheckPoint(const Vec2& p) {
    if (checkPoints.empty()) return;
    gameData* data = gameData::getData();
    const int next = data->checkPoint < 0 ? 0 : data->checkPoint + 1;
    if (next >= static_cast<int>(checkPoints.size())) return;
    const Vec2& c = checkPoints[static_cast<size_t>(next)];
    if (!(c.x < p.x)) return;
    data->checkPoint = next;
    award(50, c);
    const Vec2 tile = tileCoordForPosition(c);
    const uint32_t flag = foregroundLayer->getTileGIDAt(tile);
    if (flag != 0) foregroundLayer->setTileGID(flag + 1, tile);
}

void MainScene1::shootBullet() {
    PK_LOGD(kTag, "shoot");
    gameData* data = gameData::getData();
    if (data->bullets < 1) return;
    engine::Sprite* sprite = addGraphics(0, 0, "bullet1.png");
    if (!sprite) return;
    auto* record = new bullet();
    bullet& shot = *record;
    shot.sprite = sprite;
    shot.facingRight = heroSprite->isFlippedX();
    sprite->setFlippedX(shot.facingRight);
    const Vec2 h = heroSprite->getPosition();
    const float x = shot.facingRight ? h.x + tileW / 2 : h.x - tileW / 2;
    sprite->setPosition(Vec2(x, h.y));
    const float view = visibleSize.width;
    const float half = view / 2;
    const float mapW = mapSize.width * tileW;
    const float s = std::trunc(std::max(x, half));
    if (s == half) {
        shot.range = shot.facingRight ? view - s : s;
    } else if (std::trunc(std::min(s, mapW)) == mapW) {
        shot.range = shot.facingRight ? mapW - x : view - (mapW - x);
    } else {
        shot.range = half;
    }
    shots.push_back(record);
    data->bullets -= 1;
    updateCoins();
}

void MainScene1::updateBullet() {
    PK_LOGD(kTag, "shoot update");
    bool anyFlying = false;
    for (size_t i = shots.size(); i-- > 0;) {
        bullet& shot = *shots[i];
        if (!shot.sprite || !shot.sprite->isVisible()) continue;
        anyFlying = true;
        const Vec2 p = shot.sprite->getPosition();
        const float nx = shot.facingRight ? p.x + tileW / 4 : p.x - tileW / 4;
        if (canMove(nx, p.y)) {
            shot.sprite->setPosition(Vec2(nx, p.y));
            if (processEnemy(Vec2(nx, p.y), false)) shot.sprite->setVisible(false);
            shot.range -= tileW / 2;
            if (shot.range <= 0) shot.sprite->setVisible(false);
        } else {
            shot.sprite->setVisible(false);
        }
    }
    if (!anyFlying) clearShots();
}

void MainScene1::showGameOver(int type) {
    ExitLayer* dialog = ExitLayer::create();
    if (!dialog) return;
    dialog->starsCollected = starsCollected;
    dialog->starsTotal = starsTotal;
    dialog->getGameOverLayer(type, this);
    dialog->open(this);
}

void MainScene1::pauseCallback(engine::Ref* /*sender*/) {
    gameData* data = gameData::getData();
    if (data->bPaused) return;
    data->bPaused = true;
    showGameOver(7);
}

void MainScene1::addBulletCallback(engine::Ref* /*sender*/) {
    if (gameData::getData()->bPaused) return;
    showGameOver(8);
}

// --- collectibles and scoring ----------------------------------------------------------------------

bool MainScene1::collectTile(const Vec2& tile, const Vec2& p, int kind) {
    metaLayer->removeTileAt(tile);
    foregroundLayer->removeTileAt(tile);
    gameData* data = gameData::getData();
    int points = 50;
    if (kind == 1) {
        data->credits += 5;
        levelCoins += 5;
        data->save();
    } else if (kind == 2) {
        data->bullets += 1;
    } else {
        starsCollected += 1;
        points = 200;
    }
    updateCoins();
    award(points, p);
    if (kind == 3 && starsCollected >= starsTotal) {
        levelComplete();
        return true;
    }
    return false;
}

bool MainScene1::collectReward() {
    reward->setVisible(false);
    gameData* data = gameData::getData();
    switch (reward->getTag()) {
        case 3:
            levelCoins += 10;
            break;
        case 1:
            data->bullets += 1;
            break;
        case 2:
            starsCollected += 1;
            if (starsCollected == starsTotal) {
                levelComplete();
                return true;
            }
            break;
        case 4:
            data->lives += 1;
            break;
        default:
            break;
    }
    updateCoins();
    award(100, reward->getPosition());
    return false;
}

void MainScene1::openHidden(float x, float y) {
    if (!reward) {
        reward = addGraphics(0, 0, "bullet2.png");
        if (!reward) return;
        reward->setVisible(false);
    }
    const int r = static_cast<int>(engine::randomUInt32() % 100);
    const char* picture = nullptr;
    int tag = 0;
    if (r <= 19) {
        picture = "coin2.png";
        tag = 3;
    } else if (r >= 31 && r <= 39) {
        picture = "bullet2.png";
        tag = 1;
    } else if (r >= 61 && r <= 69) {
        picture = "star2.png";
        tag = 2;
    } else if (r >= 81 && r <= 89) {
        picture = "life2.png";
        tag = 4;
    }
    if (!picture) return;
    reward->setTexture(picture);
    reward->setTag(tag);
    reward->setScale(1.3f);
    reward->setPosition(Vec2(x, static_cast<float>(static_cast<double>(y) + static_cast<double>(tileH) * 1.6)));
    reward->setVisible(true);
}

void MainScene1::moveReward() {
    if (!reward || !reward->isVisible()) return;
    const Vec2 p = reward->getPosition();
    bool deadly = false;
    if (canMove(p.x, p.y - 5 - tileH / 2)) {
        reward->setPosition(Vec2(p.x, p.y - 5 - tileH / 3));
        deadly = isPropertyAt(p.x, p.y - 5, "ground");
    } else if (canMove(p.x - 5, p.y)) {
        reward->setPosition(Vec2(p.x - 5, p.y));
        deadly = isPropertyAt(p.x, p.y - 5, "ground");
    } else {
        reward->setVisible(false);
        return;
    }
    if (deadly) reward->setVisible(false);
}

void MainScene1::readCallback(engine::Ref* /*sender*/) {
    if (gameData::getData()->bPaused) return;
    std::string text;
    bool found = false;
    for (contextHelp* message : messages) {
        if (sameTile(message->tile, msgTile)) {
            text = message->text;
            found = true;
            break;
        }
    }
    if (!found) {
        // A level without messages still answers the read button, rather than showing an empty panel.
        text = messages.empty() ? "Collect every star to finish the level!" : messages.front()->text;
    }
    ExitLayer* dialog = ExitLayer::create();
    if (!dialog) return;
    dialog->showMessageLayer(text);
    dialog->open(this);
}

void MainScene1::updateCoins() {
    gameData* data = gameData::getData();
    if (!coinsLabel && hud) buildDisplay();
    if (coinsLabel) coinsLabel->setString(format("%d", data->credits));
    if (starsLabel) starsLabel->setString(format("%d/%d", starsCollected, starsTotal));
    if (bulletsLabel) bulletsLabel->setString(format("x%d", data->bullets));
    if (livesLabel) livesLabel->setString(format("x%d", data->lives));
    if (buyBulletButton) buyBulletButton->setVisible(data->bullets < 1);
}

void MainScene1::buildDisplay() {
    gameData* data = gameData::getData();
    const int w = screenW;
    const int h = screenH;
    const float u = designWidth() / 480 * 21;
    const int small = static_cast<int>(u * 0.7f);
    const int large = static_cast<int>(u * 0.9f);
    engine::Node* on = hud;

    engine::Sprite* coinIcon = addGraphics(10, 7, "coin.png", on);
    if (coinIcon) coinIcon->setScale(1.2f);
    coinsLabel = addBMLabel(140, 40, format("%d", data->credits), small, on);
    engine::Sprite* starIcon = addGraphics(-9, 57, "star.png", on);
    if (starIcon) starIcon->setScale(0.57f);
    starsLabel = addBMLabel(130, 110, format("%d/%d", starsCollected, starsTotal), small, on);
    timeLabel = addBMLabel(static_cast<float>(w - 242), 40, format("Time: %d", timeLeft), small, on);
    engine::Sprite* bulletIcon = addGraphics(static_cast<float>(w / 5 + 25), 10, "bullet1.png", on);
    if (bulletIcon) {
        bulletIcon->setScale(1.4f);
        bulletIcon->setRotation(90);
    }
    bulletsLabel = addBMLabel(static_cast<float>(w / 5 + 115), 40, format("x%d", data->bullets), small, on);
    if (bulletsLabel) bulletsLabel->setScaleX(1.3f);
    xpLabel = addBMLabel(static_cast<float>(w / 2), 40, format("00000%d", xpTarget), large, on);
    if (xpLabel) xpLabel->setScaleX(1.5f);
    engine::Sprite* lifeIcon = addGraphics(static_cast<float>(w / 5 - 13), 40, "life.png", on);
    if (lifeIcon) lifeIcon->setScale(0.5f);
    livesLabel = addBMLabel(static_cast<float>(w / 5 + 115), 100, format("x%d", data->lives), small, on);
    if (livesLabel) livesLabel->setScaleX(1.3f);

    readButton = addButton(static_cast<float>(w / 2 - 80), static_cast<float>(h - 150), "readbutton.png",
                           "readbutton.png", "readbutton.png", [this](engine::Ref* s) { readCallback(s); }, on);
    if (readButton) {
        readButton->setScale(1.3f);
        readButton->setVisible(false);
    }
    pauseButton = addButton(static_cast<float>(w - 105), 3, "pause.png", "pause.png", "pause.png",
                            [this](engine::Ref* s) { pauseCallback(s); }, on);
    if (pauseButton) pauseButton->setScale(0.9f);
    buyBulletButton = addButton(static_cast<float>(w / 5 + 160), 7, "addbutton.png", "addbutton.png",
                                "addbutton.png", [this](engine::Ref* s) { addBulletCallback(s); }, on);
    if (buyBulletButton) buyBulletButton->setVisible(false);

    // Our bitmap font is drawn larger than these sizes were laid out for: at full size the rows run
    // into each other. Three quarters keeps every count apart. The top row is centred on the screen's
    // edge: the labels move down together until it is wholly on screen, keeping the rows' spacing.
    float drop = 0;
    for (engine::Label* label : {coinsLabel, starsLabel, timeLabel, bulletsLabel, xpLabel, livesLabel}) {
        if (!label) continue;
        label->setScale(label->getScaleX() * kDisplayTextScale, label->getScaleY() * kDisplayTextScale);
        const float top = label->getPositionY() + label->getContentSize().height * label->getScaleY() / 2;
        drop = std::max(drop, top - static_cast<float>(h) + 2);
    }
    for (engine::Label* label : {coinsLabel, starsLabel, timeLabel, bulletsLabel, xpLabel, livesLabel})
        if (label) label->setPositionY(label->getPositionY() - drop);

    if (std::string(gameData::packageID) == "com.zq.pebbledash") {
        if (bulletIcon) bulletIcon->setPosition(Vec2(40, static_cast<float>(h - 180)));
        if (lifeIcon) lifeIcon->setPosition(Vec2(40, static_cast<float>(h - 240)));
        if (bulletsLabel) bulletsLabel->setPosition(Vec2(110, static_cast<float>(h - 140)));
        if (livesLabel) livesLabel->setPosition(Vec2(110, static_cast<float>(h - 200)));
        if (xpLabel) xpLabel->setPosition(Vec2(static_cast<float>(w - 230), static_cast<float>(h - 90)));
    }
}

void MainScene1::updateXP(float x, float y, int n, bool bubble) {
    if (bubble) {
        const int points = clampToInt(10.0 * n);
        xpTarget = clampToInt(static_cast<double>(xpTarget) + points);
        const int size = static_cast<int>(designWidth() / 480 * 21 * 0.5f);
        showMessageBubbleBM(x, static_cast<float>(screenH) - y, format("+%d", points), size, 100);
        return;
    }
    if (xpShown >= xpTarget) return;
    xpShown = std::min(clampToInt(static_cast<double>(xpShown) + 10), xpTarget);
    if (xpLabel) xpLabel->setString(format(xpShown > 99999 ? "00%d" : "000%d", xpShown));
}

void MainScene1::gameTimeUpdate(float /*dt*/) {
    if (state != 1 && state != 7) return;
    if (gameData::getData()->bPaused) return;
    const int t = timeLeft;
    timeLeft = t - 1;
    if (t > 0 || (hud && hud->bDialogOpen) || state == 7) {
        if (timeLabel) timeLabel->setString(format("Time: %d", timeLeft));
        return;
    }
    state = 6;
    showGameOver(3);
}

void MainScene1::levelComplete() {
    state = 5;
    updateScore();
    gameData* data = gameData::getData();
    auto& store = engine::SettingsStore::getInstance();
    store.setIntegerForKey(gameData::levelKey("flaglvl", data->curTheme, data->curLevel), 1);
    if (data->curLevel == data->level && data->curTheme == data->theme) {
        const int theme = data->theme;
        if (theme >= 1 && theme <= 3) {
            if (data->level >= 16) {
                data->theme += 1;
                data->level = 1;
                data->curLevel = 1;
            } else {
                data->level = std::min(data->level + 1, 16);
            }
        } else if (theme == 4) {
            if (data->level >= 24) {
                data->theme = 5;
                data->level = 1;
                data->curLevel = 1;
            } else {
                data->level += 1;
            }
        } else {
            data->level = std::min(data->level + 1, theme >= 5 ? 24 : 16);
        }
        data->save();
    }
    hero->setMood(-1);
    showGameOver(4);
}

void MainScene1::updateScore() {
    gameData* data = gameData::getData();
    auto& store = engine::SettingsStore::getInstance();
    const int world = data->curTheme;
    const int level = data->curLevel;
    store.setIntegerForKey(gameData::levelKey("coinslvl", world, level), levelCoins);
    const int d = duration;
    const int f = timeLeft;
    PK_LOGD(kTag, "duration: %d, remaining: %d", d, f);
    // A level without a time limit has no time term (rather than a division by zero).
    const float share = d > 0 ? 1.0f - static_cast<float>(d - f) / static_cast<float>(d) : 0.0f;
    const float x = std::trunc(share * mapSize.width * 10 +
                               (10.0f * levelCoins + 100.0f * kills + 200.0f * starsCollected));
    const int checkPoint = data->checkPoint;
    const int n = static_cast<int>(checkPoints.size());
    double e = 0;
    if (checkPoint < 0 || n == 0) {
        e = static_cast<double>(x) + 2500;
    } else {
        e = std::trunc(static_cast<float>(n - checkPoint) / static_cast<float>(n) * 2500.0f + x);
    }
    int xp = clampToInt(e);
    PK_LOGD(kTag, "Obtain xp: %d", xp);
    xp = std::min(xp, store.getIntegerForKey(gameData::levelKey("txplvl", world, level), 0));
    const std::string obtainedKey = gameData::levelKey("obtnxplvl", world, level);
    if (xp > store.getIntegerForKey(obtainedKey, 0)) store.setIntegerForKey(obtainedKey, xp);
    store.setIntegerForKey(gameData::levelKey("timelvl", world, level), d - f);
}
