#include <algorithm>
#include <cmath>

#include "app/gameData.h"
#include "app/gameSound.h"
#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/scene/Director.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"
#include "engine/tmx/TMXLayer.h"
#include "game/ExitLayer.h"
#include "game/HudLayer.h"
#include "game/MainScene1.h"
#include "game/MainScene1Parts.h"
#include "game/character.h"

using engine::Director;
using engine::Vec2;
using namespace levelscreen;

namespace {

// The hero's physics, counted in physics steps and level units per step. A jump rises for a number of
// steps at a take-off speed that every step slows; then he falls, faster every step.
// The jump button: 19 steps at 28; pressed again while held, the jump grows once by 4 steps and 5 in
// speed, if it has no more than 25 steps.
constexpr int kJumpSteps = 19;
constexpr float kJumpSpeed = 28.0f;
constexpr int kHeldJumpSteps = 4;
constexpr float kHeldJumpSpeed = 5.0f;
constexpr int kHeldJumpLongest = 25;
// The high jump: 25 steps at 30; pressed again while it starts, 7 steps longer.
constexpr int kHighJumpSteps = 25;
constexpr float kHighJumpSpeed = 30.0f;
constexpr int kHighJumpAgainSteps = 7;
// What each step takes from a rising hero's speed and adds to a falling one's.
constexpr double kRiseSlowdown = 1.45;
constexpr double kFallSpeedup = 1.4;

// Walking: the speed a walk starts at, its top, and what each step adds on the ground and in the air;
// every step moves baseStep plus the speed. Stopping leaves a little speed, a wall none.
constexpr float kWalkStartSpeed = 4.0f;
constexpr float kWalkTopSpeed = 9;
constexpr double kWalkSpeedupOnGround = 0.9;
constexpr double kWalkSpeedupInAir = 1.1;
constexpr float kWalkStopSpeed = 0.5f;
constexpr float kRestSpeed = 1.0f;

// A wall is looked for this far ahead of the hero's centre.
constexpr float kWallLookAhead = 40;
// Stopped at a wall, the hero's centre keeps his half-width from it: 143 units for each step of his
// picture's scale above 0.4, and 3 to spare.
float wallGap() {
    return (character::scaleX - 0.4f) * 143 + 3;
}
// Under a ceiling the hero drops two tiles and 15 units below the ceiling's row, clear of it.
float ceilingDrop(float tileH) {
    return 2 * tileH + 15;
}

}  // namespace

// --- movement ------------------------------------------------------------------------------------

void MainScene1::performOperation(engine::Ref* payload) {
    if (state != statePlaying || bDialogOpen) return;
    auto* text = dynamic_cast<engine::RefString*>(payload);
    if (!text) return;
    const std::string& command = text->getString();
    static const char* const known[] = {"left",       "right",         "walkstop", "shoot",
                                        "walksstart", "walksstartrev", "up",       "down"};
    // Any other accepted command cancels a pending jump extension; unknown texts change nothing.
    for (const char* name : known)
        if (command == name) jumpPressTime = -1.0;

    if (command == "jumpa") {
        if (jumpCount == 0) {
            jumpPressTime = Director::getInstance()->getTime();
            PK_LOGD(kTag, "jump a move");
            jumpCount = kJumpSteps;
            jumpStep = 0;
            vState = vStateTakingOff;
            jumpVel = kJumpSpeed;
            if (hud) hud->touchHeld = false;
            hero->setMood(Hero::moodJumping);
            gameSound::play(SoundEvent::Jump);
        }
        if (hud && hud->touchHeld && jumpPressTime > 0 && jumpCount <= kHeldJumpLongest) {
            jumpCount += kHeldJumpSteps;
            jumpVel += kHeldJumpSpeed;
            jumpPressTime = 0;
            gameSound::play(SoundEvent::LongJump);
            PK_LOGD(kTag, "jump a move: %d", jumpCount);
        }
    } else if (command == "jumpb") {
        if (jumpPressTime > 0) {
            jumpCount += kHighJumpAgainSteps;
            jumpPressTime = 0;
            gameSound::play(SoundEvent::LongJump);
        }
        if (jumpCount == 0) {
            jumpPressTime = std::floor(Director::getInstance()->getTime());
            PK_LOGD(kTag, "jump b move");
            jumpCount = kHighJumpSteps;
            jumpStep = 0;
            vState = vStateTakingOff;
            jumpVel = kHighJumpSpeed;
            hero->setMood(Hero::moodJumping);
            gameSound::play(SoundEvent::Jump);
        }
    } else if (command == "left" || command == "right") {
        const bool left = command == "left";
        PK_LOGD(kTag, left ? "left move" : "right move");
        const int wanted = left ? directionLeft : directionRight;
        if (direction == wanted) return;
        direction = wanted;
        speed = kWalkStartSpeed;
        const int pose = left ? Hero::moodWalkingLeft : Hero::moodWalkingRight;
        if (jumpCount != 0 || hero->mood == pose)
            hero->updateDirection(pose);
        else
            hero->setMood(pose);
    } else if (command == "walkstop") {
        direction = directionNone;
        speed = kWalkStopSpeed;
        if (jumpCount == 0) hero->setMood(Hero::moodStanding);
    } else if (command == "shoot") {
        shootBullet();
    } else if (command == "walksstart") {
        hero->setMood(Hero::moodWalkingRight);
    } else if (command == "walksstartrev") {
        hero->setMood(Hero::moodWalkingLeft);
    }
}

void MainScene1::update(float dt) {
    // Under a dialog the level stands still, drawn where it stopped: no step, no bullet, no jump goes
    // on, and no time is saved up for later.
    if (gameData::getData()->bPaused) return;
    stepTime += dt;
    if ((state == statePlaying || state == stateRiding) && static_cast<double>(stepTime) - kStep > 0) {
        stepTime = static_cast<float>(static_cast<double>(stepTime) - kStep);
        rememberDrawnPositions();
        jumpHero();
        if (!shots.empty()) updateBullet();
    }
    if (xpShown < xpTarget) updateXP(0, 0, 0, false);
    placeDrawnPositions();
}

void MainScene1::poseByDirection() {
    if (direction == directionRight)
        hero->setMood(Hero::moodWalkingRight);
    else if (direction == directionLeft)
        hero->setMood(Hero::moodWalkingLeft);
    else
        hero->setMood(Hero::moodStanding);
}

void MainScene1::jumpHero() {
    if (state == stateRiding) {
        rideStep();
        return;
    }
    if (state != statePlaying) return;
    stepVState = static_cast<float>(vState);

    if (direction == directionLeft || direction == directionRight) {
        const Vec2 p = heroSprite->getPosition();
        const bool left = direction == directionLeft;
        const float px = left ? p.x - kWallLookAhead : p.x + kWallLookAhead;
        if (canMove(px, p.y)) {
            if (speed < kWalkTopSpeed)
                speed =
                    static_cast<float>(static_cast<double>(speed) +
                                       (vState == vStateStanding ? kWalkSpeedupOnGround : kWalkSpeedupInAir));
            const float step = baseStep + speed;
            moveAt(Vec2(left ? p.x - step : p.x + step, p.y));
        } else {
            // Stopped at the wall, a hero's half-width away from it.
            const float c = std::trunc(px / tileW);
            const float gap = wallGap();
            const float x = left ? c * tileW + tileW + gap : c * tileW - gap;
            hero->setPosition(x, p.y);
            speed = kRestSpeed;
            if (jumpCount != 0) {
                hero->setMood(Hero::moodJumping);
            } else {
                direction = directionNone;
                hero->setMood(Hero::moodStanding);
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
            jumpVel = static_cast<float>(static_cast<double>(jumpVel) - kRiseSlowdown);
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
        if (hero->mood != Hero::moodFalling) hero->setMood(Hero::moodFalling);
        if (vState == vStateStanding) vState = vStateInAir;
        jumpVel = static_cast<float>(static_cast<double>(jumpVel) + kFallSpeedup);
        moveAt(Vec2(p.x, jumpVel > 0 ? p.y - jumpVel : p.y));
    } else {
        const int wasState = vState;
        vState = vStateStanding;
        const float row = tileCoordForPosition(Vec2(p.x, py)).y;
        const float top = (mapSize.height - row) * tileH;
        const float y1 = top + tileH / 2 + hero->getScaleOffset();
        if (jumpCount >= 1) {
            // A ceiling: the jump ends at once and the hero drops from under it.
            restOffset = std::fabs(top - y1 + 3);
            hero->setPosition(p.x, y1 - ceilingDrop(tileH));
        } else {
            restOffset = y1 - top;
            hero->setPosition(p.x, y1);
            if (wasState == vStateInAir) gameSound::play(SoundEvent::Land);
        }
        jumpStep = 0;
        jumpCount = 0;
        if (wasState == vStateInAir) poseByDirection();
    }
    if (vState == vStateTakingOff) vState = vStateInAir;
}

void MainScene1::rideStep() {
    Dragon* bird = riddenBird;
    if (!bird) {
        state = statePlaying;
        return;
    }
    const Vec2 b = bird->getPosition();
    const float nx = b.x + tileW / 4;
    if (bird->flownDistance + tileW / 2 >= tileW * static_cast<float>(bird->reachTiles)) {
        hero->setPosition(nx + tileW, b.y);
        bird->mood = character::moodGone;
        bird->disAppear();
        state = statePlaying;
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
            direction = directionNone;
            speed = kRestSpeed;
            hero->setMood(Hero::moodStanding);
        }
        return false;
    }
    const int result = setPlayerPosition(p);
    if (result == placeSolid) {
        PK_LOGD(kTag, "platform1");
        if (jumpCount == 0) {
            PK_LOGD(kTag, "platform2");
            vState = vStateInAir;
            if (direction == directionNone) speed = kRestSpeed;
            poseByDirection();
        }
    }
    if (onEnemyTile && processEnemy(heroSprite->getPosition(), true)) return true;
    if (state == statePlaying) processDragon();
    return false;
}

int MainScene1::setPlayerPosition(const Vec2& p) {
    const Vec2 tile = tileCoordForPosition(p);
    const uint32_t marks = marksAt(tile);
    bool onMessage = false;
    if (marks) {
        if (marks & (markPlatform | markHidden)) return placeSolid;
        if (marks & markMessage) {
            if (readButton) readButton->setVisible(true);
            msgTile = tile;
            onMessage = true;
        } else if (marks & markCoin) {
            collectTile(tile, p, Pickup::coin);
        } else if (marks & markBullet) {
            collectTile(tile, p, Pickup::bullet);
        } else if (marks & markStar) {
            if (collectTile(tile, p, Pickup::star)) return placeStopped;
        } else if (marks & markGround) {
            heroLost();
            return placeStopped;
        } else if (marks & markEnemy) {
            onEnemyTile = true;
        } else {
            onEnemyTile = false;
        }
    }
    if (!onMessage && readButton) readButton->setVisible(false);
    if (reward && reward->isVisible() && sameTile(tileCoordForPosition(reward->getPosition()), tile)) {
        if (collectReward()) return placeStopped;
    }
    hero->setPosition(p.x, p.y);
    setViewPointCenter(p);
    checkNextCheckPoint(p);
    return placeMoved;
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
        if (enemy->mood != character::moodGone) enemy->update(dt);
    for (Dragon* bird : dragons)
        if (bird->mood != character::moodGone) bird->update(dt);
    moveReward();
}

void MainScene1::onKeyReleased(engine::KeyCode key, engine::Event* /*event*/) {
    if (key != engine::KeyCode::KEY_BACK) return;
    // One play dialog at a time: a second one over the first would leave play paused under a dialog
    // once the top one closes.
    if (gameData::getData()->bPaused) return;
    showGameOver(ExitLayer::dialogQuit);
}
