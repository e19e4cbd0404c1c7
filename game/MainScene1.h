#pragma once
// The level screen: one level of the game on the level layer. It loads the level's tile map, turns the
// map's objects into actors, checkpoints and messages, and runs play: the fixed-step physics of the
// hero, the enemies, bullets and lives, collectibles, the level clock, scoring and the level's end.
//
// A level's scene holds three layers, drawn bottom to top: the still background (ParaLayer), this
// layer, and the touch controls with the in-level display (HudLayer).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"
#include "engine/base/Value.h"
#include "game/LevelData.h"
#include "ui/GraphicsBase.h"

namespace engine {
class Label;
class MenuItemImage;
class Scene;
class Sprite;
class TMXLayer;
class TMXTiledMap;
}  // namespace engine

class Dragon;
class Enemy1;
class Hero;
class HudLayer;

// What the hero picks up: a coin, bullet or star lying on a tile, or what an opened hidden block lets
// fall (those also a life). The values are the tags of the fallen reward's sprite.
enum class Pickup : int { bullet = 1, star = 2, coin = 3, life = 4 };

// A message of the level: its text and the tile (column, row from the top) it lies on.
class contextHelp : public engine::Ref {
public:
    static contextHelp* create(const std::string& text, const engine::Vec2& tile);
    std::string text;
    engine::Vec2 tile;
};

// A bullet in flight.
class bullet : public engine::Ref {
public:
    engine::Sprite* sprite = nullptr;
    bool facingRight = false;
    float range = 0.0f;
};

class MainScene1 : public GraphicsBase {
public:
    // What the level is doing (state). Only a level in play (or ridden through) runs its rules.
    static constexpr int statePlaying = 1;
    static constexpr int stateLost = 3;  // the hero has lost a life: play waits for the restart or the dialog
    static constexpr int stateComplete = 5;
    static constexpr int stateTimeOut = 6;
    static constexpr int stateRiding = 7;  // the hero rides a bird, which steps in place of the physics
    // Where the hero is walking (direction).
    static constexpr int directionNone = 0;
    static constexpr int directionLeft = 1;
    static constexpr int directionRight = 2;
    // The hero's footing (vState): standing on something, taking off in this step, or in the air.
    static constexpr int vStateStanding = -1;
    static constexpr int vStateTakingOff = 0;
    static constexpr int vStateInAir = 1;

    // A new scene for the level named by gameData's curTheme and curLevel; null when the level's map
    // cannot be played (the reason is logged).
    static engine::Scene* scene();
    // The level layer alone; null when initialisation fails.
    static MainScene1* create();
    bool init() override;
    // The level layer of an already loaded map (tools, tests); FILE names it in messages.
    static MainScene1* createWithMap(engine::TMXTiledMap* map, const std::string& file);

    // The map file of a level: "snow/snowlevel1%d.tmx" in world 4, else "level%d%d.tmx".
    static std::string mapFileName(int world, int level);
    // Why the last scene() or create() failed ("" when it did not): names the map file.
    static const std::string& lastError();
    // The stars a level of a world has earned, 1 to 3: its best experience against its maximum, above
    // 0.9 of it three, above 0.6 two.
    static int starsEarned(int world, int level);

    // --- tile queries ---------------------------------------------------------------------------
    engine::Vec2 tileCoordForPosition(const engine::Vec2& position) const;
    bool isPropertyAt(float x, float y, const std::string& name) const;
    bool isEnemyMoveTile(float x, float y) const;
    bool isSwingMoveTile(float x, float y) const;
    bool canMove(float x, float y);

    // --- movement -------------------------------------------------------------------------------
    void performOperation(engine::Ref* payload);
    void update(float dt) override;
    void jumpHero();
    bool moveAt(const engine::Vec2& point);
    // What setPlayerPosition did: the point is solid (the hero stays), play stopped there (a star that
    // ends the level, deadly ground, a reward that ends it), or the hero moved there.
    static constexpr int placeSolid = 1;
    static constexpr int placeStopped = 0;
    static constexpr int placeMoved = 2;
    int setPlayerPosition(const engine::Vec2& point);
    void setViewPointCenter(const engine::Vec2& point);
    void update1(float dt);
    void onKeyReleased(engine::KeyCode key, engine::Event* event) override;

    // --- enemies, bullets, lives ----------------------------------------------------------------
    void updateEnemy(float dt);
    bool processEnemy(const engine::Vec2& point, bool byHero);
    void processDragon();
    void enemyHideCallback(float dt);
    void heroLost();
    void restartGame(float dt);
    void resetCheckPoint();
    // A dialog that paused play has closed: the hero walks for the walk buttons held now, else stands.
    void resumePlay();
    void shootBullet();
    void updateBullet();
    void showGameOver(int type);
    void pauseCallback(engine::Ref* sender);
    void addBulletCallback(engine::Ref* sender);

    // --- collectibles and scoring ---------------------------------------------------------------
    void updateCoins();
    // "assigninappads": the game state has credited a video's coins; the balance on show follows.
    void videoRewardCredited(engine::Ref* payload);
    void updateXP(float x, float y, int n, bool bubble);
    void gameTimeUpdate(float dt);
    void openHidden(float x, float y);
    void readCallback(engine::Ref* sender);
    void updateScore();
    int getMaxScore() const;

    void onEnterTransitionDidFinish() override;

    // --- fields ---------------------------------------------------------------------------------
    double jumpPressTime = 0.0;
    engine::Sprite* heroSprite = nullptr;
    engine::TMXTiledMap* tileMap = nullptr;
    engine::TMXLayer* metaLayer = nullptr;
    engine::TMXLayer* foregroundLayer = nullptr;
    int vState = 0;
    Hero* hero = nullptr;
    std::vector<Enemy1*> enemies;  // retained
    std::vector<engine::Vec2> checkPoints;
    std::vector<contextHelp*> messages;  // retained
    std::vector<Dragon*> dragons;        // retained
    engine::Vec2 msgTile;
    float stepTime = 0.0f;
    float animTime = 0.0f;
    float tileW = 0.0f;
    float tileH = 0.0f;
    engine::Size mapSize;
    HudLayer* hud = nullptr;
    engine::Label* coinsLabel = nullptr;
    engine::Label* starsLabel = nullptr;
    engine::Label* timeLabel = nullptr;
    engine::Label* bulletsLabel = nullptr;
    engine::Label* xpLabel = nullptr;
    engine::Label* livesLabel = nullptr;
    bool onEnemyTile = false;
    int starsTotal = 0;
    int starsCollected = 0;
    int timeLeft = 0;
    int state = 0;
    int direction = 0;
    int enemyCount = 0;
    int levelCoins = 0;
    int duration = 0;
    int kills = 0;
    int jumpStep = 0;
    float baseStep = 0.0f;
    float jumpVel = 0.0f;
    float speed = 0.0f;
    float stepVState = 0.0f;
    float restOffset = 0.0f;
    int coinsTotal = 0;
    int xpTarget = 0;
    int xpShown = 0;
    engine::MenuItemImage* readButton = nullptr;
    engine::MenuItemImage* pauseButton = nullptr;
    engine::MenuItemImage* buyBulletButton = nullptr;
    engine::Sprite* reward = nullptr;
    std::vector<bullet*> shots;  // retained
    Dragon* riddenBird = nullptr;
    int jumpCount = 0;

protected:
    MainScene1() = default;
    ~MainScene1() override;

private:
    void startValues();
    bool initWithMap(engine::TMXTiledMap* map, const std::string& file);
    // The steps of initWithMap, in order. Taking the map fails (lastError says why) when it lacks the
    // layers, the objects or the tiles play needs.
    bool takeMap(engine::TMXTiledMap* map, const std::string& file);
    void readLevelFigures();
    void placeEnemies();
    void placeMessages();
    void placeCheckPoints();
    void placeBirds();
    void placeHero();
    void startPlay();
    // The hero's starting point at the "start" object (restOffset set for it).
    engine::Vec2 startPosition();
    // Puts the hero where a life starts, beside the last checkpoint passed or at the start, and the
    // view on him.
    void placeHeroForLife();
    // The marks (TileMark bits) of the "meta" tile; 0 for no tile, no properties or outside the map.
    uint32_t marksAt(const engine::Vec2& tile) const;
    void poseByDirection();
    void rideStep();
    bool touches(Dragon* bird, const engine::Vec2& heroPosition) const;
    void checkNextCheckPoint(const engine::Vec2& p);
    // Experience with its rising bubble at a level point.
    void award(int points, const engine::Vec2& at);
    // Takes the coin, bullet or star on TILE; true when the star completed the level.
    bool collectTile(const engine::Vec2& tile, const engine::Vec2& p, Pickup kind);
    bool collectReward();
    void moveReward();
    void buildDisplay();
    void levelComplete();
    void clearShots();

    struct DrawnNode {
        engine::Node* node;
        engine::Vec2 before;
    };
    void rememberDrawnPositions();
    void placeDrawnPositions();
    std::vector<DrawnNode> drawn_;
    // The map as plain data, read once at load.
    std::unique_ptr<LevelData> level_;
};
