/*
 * Settles what happens when the hero meets enemies and birds, moves the bullets, and takes a life
 * and starts the hero again. Much hangs on the shared state: heroLost acts only in statePlaying,
 * so a riding, already lost or finished hero loses nothing more. Enemies are met by tile, birds by
 * the box of their picture. moveAt calls processEnemy and processDragon after the hero's own move,
 * while updateEnemy makes its own check for a hit. A killed enemy is marked gone at once and
 * hidden later; a spent bullet is hidden at once and its record dropped later.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "app/gameData.h"
#include "app/gameSound.h"
#include "engine/base/Log.h"
#include "engine/scene/Sprite.h"
#include "engine/tmx/TMXLayer.h"
#include "game/ExitLayer.h"
#include "game/HudLayer.h"
#include "game/MainScene1.h"
#include "game/MainScene1Parts.h"
#include "game/character.h"

using engine::Vec2;
using namespace levelscreen;

// --- enemies, bullets, lives -----------------------------------------------------------------------

void MainScene1::updateEnemy(float /*dt*/) {
    if (gameData::getData()->bPaused) return;
    const Vec2 heroTile = tileCoordForPosition(heroSprite->getPosition());
    for (Enemy1* enemy : enemies) {
        if (enemy->mood == character::moodGone) continue;
        const Vec2 e = enemy->findNextPos();
        // onEnemyTile comes from the map marks under the hero's last move; while it is false, an
        // enemy on his tile does no harm.
        if (onEnemyTile && sameTile(tileCoordForPosition(e), heroTile)) {
            heroLost();
            return;
        }
    }
    const Vec2 h = heroSprite->getPosition();
    for (Dragon* bird : dragons) {
        if (bird->mood == character::moodGone) continue;
        // A bird being ridden may overlap the hero without harm, because heroLost returns at once
        // in stateRiding.
        if (touches(bird, h)) {
            heroLost();
            return;
        }
    }
}

// The hero counts as a single point and the box is centred on the bird, edges excluded. For a
// picture 80 by 60 at (500, 300), x must lie between 460 and 540 and y between 270 and 330.
bool MainScene1::touches(Dragon* bird, const Vec2& h) const {
    if (!bird->sprite) return false;
    const Vec2 b = bird->getPosition();
    const engine::Size& size = bird->sprite->getContentSize();
    return b.x - size.width / 2 < h.x && h.x < b.x + size.width / 2 && b.y - size.height / 2 < h.y &&
           h.y < b.y + size.height / 2;
}

// Returns true when a live enemy on the point's tile was dealt with, whether it died or the hero
// did; updateBullet then hides the shot.
bool MainScene1::processEnemy(const Vec2& point, bool byHero) {
    const Vec2 tile = tileCoordForPosition(point);
    for (Enemy1* enemy : enemies) {
        if (enemy->mood == character::moodGone) continue;
        const Vec2 e = enemy->getPosition();
        if (!sameTile(tileCoordForPosition(e), tile)) continue;
        // stepVState is vState as it was when the physics step began. vState itself will not do
        // here: moveAt can set it to vStateInAir just before this call, and a walking hero would
        // then count as stomping.
        if (byHero && stepVState != static_cast<float>(vStateInAir)) {
            heroLost();
            return true;
        }
        if (enemy->sprite) enemy->sprite->setRotation(-70);
        enemy->setMood(character::moodGone);
        gameSound::play(byHero ? SoundEvent::EnemyStomped : SoundEvent::EnemyShot);
        ++kills;
        // The growing kill count gives each timer its own key ("hide1", "hide2"), so timers for
        // separate kills stay distinct.
        scheduleOnce([this](float dt) { enemyHideCallback(dt); }, 2.0f, "hide" + std::to_string(kills));
        award(200, e);
        return true;
    }
    return false;
}

// Mounts the first live bird the hero's own move brings him to. From then on jumpHero hands each
// step to rideStep until the flight is over.
void MainScene1::processDragon() {
    const Vec2 h = heroSprite->getPosition();
    for (Dragon* bird : dragons) {
        if (bird->mood == character::moodGone || !touches(bird, h)) continue;
        state = stateRiding;
        bird->ridden = true;
        riddenBird = bird;
        gameSound::play(SoundEvent::BirdMounted);
        // rideStep measures the flight from zero, so the distance is cleared together with the
        // return to the bird's starting point.
        bird->flownDistance = 0;
        bird->sprite->stopAllActions();
        bird->setPosition(bird->startX, bird->startY);
        hero->setPosition(bird->startX + 5, bird->startY + 50);
        return;
    }
}

void MainScene1::enemyHideCallback(float /*dt*/) {
    for (Enemy1* enemy : enemies)
        if (enemy->mood == character::moodGone && enemy->sprite && enemy->sprite->isVisible())
            enemy->sprite->setVisible(false);
    for (Dragon* bird : dragons)
        if (bird->mood == character::moodGone && bird->sprite && bird->sprite->isVisible())
            bird->sprite->setVisible(false);
}

// The state check makes one death cost one life, even if several checks report it in turn.
void MainScene1::heroLost() {
    if (state != statePlaying) return;
    state = stateLost;
    hero->setMood(Hero::moodDead);
    gameData* data = gameData::getData();
    // With lives at 1 the hero still starts again, now with 0 left; the next loss opens the
    // level-failed dialog.
    if (data->lives >= 1) {
        // The last life lost is heard as the level-failed dialog opens.
        gameSound::play(SoundEvent::HeroHurt);
        data->lives -= 1;
        updateCoins();
        scheduleOnce(PK_SCHEDULE_SELECTOR(MainScene1::restartGame), 2.5f);
    } else {
        showGameOver(ExitLayer::dialogLevelFailed);
        hero->setMood(Hero::moodDead);
    }
}

void MainScene1::restartGame(float /*dt*/) {
    resetCheckPoint();
    // A walk key or finger still down walks the hero on from where he starts again.
    if (hud) hud->walkByHeldButtons(false);
}

void MainScene1::resumePlay() {
    if (hud) hud->walkByHeldButtons(true);
}

void MainScene1::resetCheckPoint() {
    speed = 1.0f;
    direction = directionNone;
    // update goes on adding time while the hero is lost. Without this, the 2.5 seconds of waiting
    // would be played back as some 71 extra steps of 0.035, one each frame.
    stepTime = 0;
    baseStep = 5.0f;
    vState = vStateStanding;
    state = statePlaying;
    onEnemyTile = false;
    // With no reward held, openHidden makes a new sprite for the next one.
    reward = nullptr;
    hero->setMood(Hero::moodStanding);
    placeHeroForLife();
    updateCoins();
}

// Check points are taken in list order, at most one per move, once the hero is to the right of the
// next one; his height does not matter. A negative checkPoint means none yet, so the first is
// index 0.
void MainScene1::checkNextCheckPoint(const Vec2& p) {
    if (checkPoints.empty()) return;
    gameData* data = gameData::getData();
    const int next = data->checkPoint < 0 ? 0 : data->checkPoint + 1;
    if (next >= static_cast<int>(checkPoints.size())) return;
    const Vec2& c = checkPoints[static_cast<size_t>(next)];
    if (!(c.x < p.x)) return;
    data->checkPoint = next;
    gameSound::play(SoundEvent::Checkpoint);
    award(50, c);
    const Vec2 tile = tileCoordForPosition(c);
    const uint32_t flag = foregroundLayer->getTileGIDAt(tile);
    // The passed flag's picture must follow the unpassed one in the tile set. An empty tile is
    // left alone, as 0 + 1 would draw tile 1 there.
    if (flag != 0) foregroundLayer->setTileGID(flag + 1, tile);
}

void MainScene1::shootBullet() {
    PK_LOGD(kTag, "shoot");
    gameData* data = gameData::getData();
    if (data->bullets < 1) return;
    engine::Sprite* sprite = addGraphics(0, 0, "bullet1.png");
    // Leaving here costs no bullet, since the count drops only once the shot is in the list.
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
    gameSound::play(SoundEvent::Shoot);
    updateCoins();
}

void MainScene1::updateBullet() {
    PK_LOGD(kTag, "shoot update");
    bool anyFlying = false;
    // Counting down with the test before the decrement keeps the unsigned index from wrapping
    // below zero.
    for (size_t i = shots.size(); i-- > 0;) {
        bullet& shot = *shots[i];
        if (!shot.sprite || !shot.sprite->isVisible()) continue;
        anyFlying = true;
        const Vec2 p = shot.sprite->getPosition();
        const float nx = shot.facingRight ? p.x + tileW / 4 : p.x - tileW / 4;
        if (canMove(nx, p.y)) {
            shot.sprite->setPosition(Vec2(nx, p.y));
            if (processEnemy(Vec2(nx, p.y), false)) shot.sprite->setVisible(false);
            // The range shrinks twice as fast as the bullet moves: with tiles 40 wide, a range of
            // 480 lasts 24 steps and covers 240 units.
            shot.range -= tileW / 2;
            if (shot.range <= 0) shot.sprite->setVisible(false);
        } else {
            shot.sprite->setVisible(false);
        }
    }
    // Records are kept until a whole pass finds no bullet in flight, then all are cleared
    // together.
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
    showGameOver(ExitLayer::dialogPaused);
}

void MainScene1::addBulletCallback(engine::Ref* /*sender*/) {
    if (gameData::getData()->bPaused) return;
    showGameOver(ExitLayer::dialogBuyBullet);
}
