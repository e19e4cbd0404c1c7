/*
 * Loads one level and hands it over ready to play. scene() stacks the background, the level layer
 * and the controls; the layer itself comes from create(), which finds the map through gameData, or
 * from createWithMap(), which is given one. Both paths end in initWithMap, which checks the map,
 * reads its figures, places the actors and starts the timers, in that order. Later steps lean on
 * earlier ones: tile sizes come before any placing, and checkpoints before the hero. A failure
 * leaves its reason in a text that outlives the deleted layer.
 */
#include "game/MainScene1.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "app/GameEvents.h"
#include "app/gameData.h"
#include "app/javaInvoke.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/base/Utf8.h"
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
#include "engine/tmx/TMXTiledMap.h"
#include "game/HudLayer.h"
#include "game/MainScene1Parts.h"
#include "game/character.h"
#include "ui/ParaLayer.h"

using engine::Director;
using engine::Vec2;

using namespace levelscreen;

namespace {

// Kept outside the class because a layer that fails is deleted before its caller can ask why.
// There is one text for all levels, emptied when scene() or initWithMap begins.
std::string lastFailure;

// A series that ends before its limit ends at a missing number.
void logSeriesEnd(const std::vector<LevelObject>& read, const ObjectSeries& series, const char* message) {
    // A series filled up to its limit says nothing; only a shorter one, an empty one included, is
    // logged.
    if (static_cast<int>(read.size()) < series.limit) PK_LOGD(kTag, "%s", message);
}

}  // namespace

// The result is autoreleased, so whoever keeps it must retain it, as placeMessages does.
contextHelp* contextHelp::create(const std::string& text, const Vec2& tile) {
    auto* help = new contextHelp();
    help->text = text;
    help->tile = tile;
    help->autorelease();
    return help;
}

// The numbers are joined without a separator: world 2, level 5 gives "level25.tmx", and world 4,
// level 3 gives "snow/snowlevel13.tmx". Even the longest int values fit the buffer with room to
// spare.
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
    // The level can be played without its background, so a null here is skipped, while a missing
    // level or control layer ends the whole scene.
    if (background) scene->addChild(background);
    MainScene1* level = MainScene1::create();
    if (!level) return nullptr;
    scene->addChild(level);
    HudLayer* controls = HudLayer::create();
    if (!controls) {
        lastFailure = "the control pad cannot be made";
        return nullptr;
    }
    // The link must be made before updateCoins, which builds the labels and buttons only when hud
    // is set and puts them on that layer.
    level->hud = controls;
    controls->levelScreen = level;
    level->updateCoins();
    scene->addChild(controls);
    return scene;
}

MainScene1* MainScene1::create() {
    auto* layer = new MainScene1();
    if (!layer->init()) {
        // Deleted directly, since the layer is not yet in the autorelease pool. The destructor
        // therefore also meets layers that were only partly set up.
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

// Gives back the one reference held for each actor, message and shot. After a failed load the
// lists may be empty and hero still null, hence the check on hero.
MainScene1::~MainScene1() {
    engine::NotificationCenter::getInstance().removeObserver(this, GameEvents::performAction);
    engine::NotificationCenter::getInstance().removeObserver(this, GameEvents::assignInAppAds);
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
    // Emptied along with the releases, so no released shot stays reachable and a second call does
    // nothing.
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

// Besides the layer's own fields this resets two values in the shared gameData, bullets and the
// pause flag, so neither carries over from the level before. The checkpoint there is left alone,
// and placeHeroForLife reads it later.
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
    // updateXP raises xpTarget at once and lets xpShown catch up by 10 a call: an award of 5 adds
    // 50, which takes five calls without a bubble to show.
    xpTarget = xpShown = 0;
    reward = nullptr;
}

MainScene1* MainScene1::createWithMap(engine::TMXTiledMap* map, const std::string& file) {
    auto* layer = new MainScene1();
    if (!layer->initBase(1280, 800)) {
        delete layer;
        return nullptr;
    }
    // init() is not run on this path, so the starting values have to be set here before the map is
    // taken. A null map is turned down by takeMap.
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
    readLevelFigures();
    // Walking enemies and birds both add to this count, so it is zeroed once before either is
    // placed.
    enemyCount = 0;
    placeEnemies();
    placeMessages();
    placeCheckPoints();
    placeBirds();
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
    // The map joins the layer before it is checked; when a check fails, the callers delete the
    // layer and the map's place in it goes too.
    addChild(tileMap);
    tileMap->setPosition(Vec2(0.0f, 0.0f));
    level_ = std::make_unique<LevelData>(tileMap->getMapData());

    foregroundLayer = tileMap->getLayer("foreground");
    metaLayer = tileMap->getLayer("meta");
    // Without its tiles or its marks a map cannot be played at all.
    if (!foregroundLayer || !metaLayer) {
        // When both layers are missing, the message names only "foreground".
        lastFailure =
            "the level map " + file + " has no \"" + (foregroundLayer ? "meta" : "foreground") + "\" layer";
        PK_LOGE(kTag, "%s", lastFailure.c_str());
        return false;
    }
    // This layer carries marks for the rules, not scenery, so it is hidden but kept for lookups.
    metaLayer->setVisible(false);

    if (!level_->objects) {
        PK_LOGD(kTag, "tile map has no objects object layer");
        lastFailure = "the level map " + file + " has no \"objects\" object layer";
        return false;
    }
    tileW = level_->tileW;
    tileH = level_->tileH;
    mapSize = level_->mapSize;
    if (tileW <= 0.0f || tileH <= 0.0f || mapSize.width < 1.0f || mapSize.height < 1.0f) {
        lastFailure = "the level map " + file + " has no tiles to stand on";
        PK_LOGE(kTag, "%s", lastFailure.c_str());
        return false;
    }
    // Shared by all characters, so these must hold this map's sizes before the first actor is
    // created.
    character::tileW = tileW;
    character::tileH = tileH;
    return true;
}

void MainScene1::readLevelFigures() {
    // The map checker refuses figures out of range; a map that has them anyway is played within
    // range: some time to play, and no more stars or coins than the map has tiles for (more stars
    // would leave the level unfinishable).
    auto clamped = [](const char* name, int value, int low, int high) {
        const int within = std::clamp(value, low, high);
        if (within != value)
            PK_LOGW(kTag, "object \"numstars\": \"%s\" is %d; taken as %d", name, value, within);
        return within;
    };
    // With 8 star marks on the map, a count of 12 becomes 8 and a count of -1 becomes 0.
    starsTotal = clamped("count", level_->starsTotal, 0, level_->countMarked(markStar));
    // The clock starts full, and a duration of 0 or less becomes 1.
    duration = timeLeft = clamped("duration", level_->duration, 1, kMaxLevelSeconds);
    coinsTotal = clamped("coins", level_->coinsTotal, 0, level_->countMarked(markCoin));
    PK_LOGD(kTag, "mainscene2");
}

void MainScene1::placeEnemies() {
    for (const LevelObject& object : level_->enemies) {
        ++enemyCount;
        const Vec2 at = level_->enemyPlace(object);
        auto* enemy = new Enemy1();
        enemy->create(this);
        enemy->setPosition(at.x, at.y);
        enemies.push_back(enemy);
        const EnemyPath path = level_->enemyPath(object);
        enemy->mood = Enemy1::moodWalkingLeft;
        enemy->pathIndex = path.left;
        // The path is the tiles to the left, those to the right and the enemy's own. With 2 left
        // and 3 right it is 6 long and the enemy starts at index 2, counted from the left end.
        enemy->pathLength = path.left + path.right + 1;
    }
    logSeriesEnd(level_->enemies, kEnemySeries, "no more enemy pos");
}

void MainScene1::placeMessages() {
    for (const LevelObject& object : level_->messages) {
        std::string text = object.value("txt").asString();
        // The limit counts characters but end is a byte position, so cutting there does not split
        // a multi-byte character.
        if (const size_t end = engine::utf8Prefix(text, kMaxSignTextChars); end < text.size()) {
            PK_LOGW(kTag, "sign %s: its text has %zu characters; showing its first %zu",
                    object.object->name.c_str(), engine::utf8Length(text), kMaxSignTextChars);
            text.resize(end);
        }
        contextHelp* help = contextHelp::create(text, level_->objectTile(object.point()));
        // create() returned an autoreleased object; this reference keeps it until the destructor
        // releases it.
        help->retain();
        messages.push_back(help);
    }
    logSeriesEnd(level_->messages, kMessageSeries, "no more messages");
}

void MainScene1::placeCheckPoints() {
    // gameData's checkPoint is an index into this list, so the order of the map's series must be
    // kept. The tile's centre is stored, wherever in the tile the object lies.
    for (const LevelObject& object : level_->checkPoints)
        checkPoints.push_back(level_->tileCentre(level_->objectTile(object.point())));
    logSeriesEnd(level_->checkPoints, kCheckPointSeries, "no more check pos");
}

void MainScene1::placeBirds() {
    for (const LevelObject& object : level_->birds) {
        ++enemyCount;
        const Vec2 p = object.point();
        const Vec2 centre = level_->tileCentre(level_->objectTile(p));
        auto* bird = new Dragon();
        // The start point is the centre of the tile under the object, while the position set below
        // is the object's own point moved by half a tile.
        bird->startX = centre.x;
        bird->startY = centre.y;
        bird->orientation = object.value("orientation").asInt();
        bird->type = object.value("type").asInt();
        dragons.push_back(bird);
        bird->create(this);
        bird->setPosition(p.x + tileW / 2, p.y + tileH / 2);
        const BirdFlight flight = level_->birdFlight(object);
        bird->pathIndex = flight.below;
        // Counted upwards from the lowest tile: 1 below and 4 above give a length of 6 with the
        // bird at index 1.
        bird->pathLength = flight.above + flight.below + 1;
        // Only a carrying bird takes the hero along its row.
        bird->reachTiles = bird->type == 2 ? flight.reach : 0;
        // Started last, once the start point, path and reach are all set.
        bird->animate();
    }
    logSeriesEnd(level_->birds, kBirdSeries, "no more dragon pos");
}

void MainScene1::placeHero() {
    hero = new Hero();
    heroSprite = hero->create(this);
    // The hero is drawn over the birds and enemies he meets.
    heroSprite->setLocalZOrder(1);
    // Needs the hero created above, as startPosition asks him for his scale offset, and the
    // checkpoints already read.
    placeHeroForLife();
}

void MainScene1::startPlay() {
    gameData* data = gameData::getData();
    // Written at every load, so the stored maximum follows the map as it is now.
    engine::SettingsStore::getInstance().setIntegerForKey(
        gameData::levelKey("txplvl", data->curTheme, data->curLevel), getMaxScore());

    schedule(PK_SCHEDULE_SELECTOR(MainScene1::update1), 0.12f);
    schedule(PK_SCHEDULE_SELECTOR(MainScene1::updateEnemy), 0.8f);
    schedule(PK_SCHEDULE_SELECTOR(MainScene1::gameTimeUpdate), 1.0f);
    scheduleUpdate();
    // Both observers are removed by name in the destructor; one added here needs its removal
    // there, or the centre would call a deleted layer.
    engine::NotificationCenter::getInstance().addObserver(
        this, PK_NOTIFICATION_HANDLER(MainScene1::performOperation), GameEvents::performAction);
    engine::NotificationCenter::getInstance().addObserver(
        this, PK_NOTIFICATION_HANDLER(MainScene1::videoRewardCredited), GameEvents::assignInAppAds);
    // Taken after the hero is placed, so the remembered and current positions agree and the first
    // frame is not drawn sliding in from elsewhere.
    rememberDrawnPositions();
}

void MainScene1::placeHeroForLife() {
    const int checkPoint = gameData::getData()->checkPoint;
    Vec2 at;
    // An index outside the list, negative or left over from a level with more checkpoints, falls
    // back to the start.
    if (checkPoint >= 0 && checkPoint < static_cast<int>(checkPoints.size())) {
        const Vec2& c = checkPoints[static_cast<size_t>(checkPoint)];
        // Half a tile left of the centre: with tiles 64 wide, a checkpoint at x 352 puts the hero
        // at 320.
        at = Vec2(c.x - tileW / 2, c.y);
    } else {
        at = startPosition();
    }
    hero->setPosition(at.x, at.y);
    setViewPointCenter(at);
}

Vec2 MainScene1::startPosition() {
    const engine::TmxObject* start = level_->start;
    // A map without a "start" object uses the tile at point (0, 0).
    const Vec2 centre = level_->tileCentre(level_->objectTile(start ? Vec2(start->x, start->y) : Vec2()));
    const float y = centre.y + hero->getScaleOffset();
    // The probe below reaches 5 units under the start tile's bottom edge.
    restOffset = y - (centre.y - tileH / 2) + 5;
    return Vec2(centre.x, y);
}

void MainScene1::onEnterTransitionDidFinish() {
    GraphicsBase::onEnterTransitionDidFinish();
    // Asked for only once the scene change has ended, not while the level is still coming into
    // view.
    javaInvoke::showAds(1);
}
