/*
 * Turns what the hero picks up into coins, bullets, stars and lives, runs the level clock, and
 * works out and stores the result of a finished level. Pickups lying on the map go through
 * collectTile; those from hidden blocks are made by openHidden, moved by moveReward and taken by
 * collectReward. Either way the last star leads to levelComplete, which stores the score, moves
 * progress on and opens the dialog. The stored score is worked out afresh from the counts of
 * coins, kills and stars, not from the points passed to award.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "app/gameData.h"
#include "app/gameSound.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/scene/Sprite.h"
#include "engine/store/SettingsStore.h"
#include "engine/tmx/TMXLayer.h"
#include "game/ExitLayer.h"
#include "game/HudLayer.h"
#include "game/MainScene1.h"
#include "game/MainScene1Parts.h"
#include "game/character.h"

using engine::Vec2;
using namespace levelscreen;

namespace {

// An extra life out of a hidden block sounds as precious as a star.
SoundEvent pickupSound(Pickup kind) {
    switch (kind) {
        case Pickup::coin:
            return SoundEvent::Coin;
        case Pickup::bullet:
            return SoundEvent::BulletPickup;
        default:
            return SoundEvent::Star;
    }
}

}  // namespace

// --- collectibles and scoring ----------------------------------------------------------------------

bool MainScene1::collectTile(const Vec2& tile, const Vec2& p, Pickup kind) {
    // Clearing the meta tile removes its mark, so marksAt no longer reports it and the same pickup
    // cannot be taken twice.
    metaLayer->removeTileAt(tile);
    foregroundLayer->removeTileAt(tile);
    gameData* data = gameData::getData();
    int points = 50;
    if (kind == Pickup::coin) {
        data->credits += 5;
        levelCoins += 5;
        data->save();
    } else if (kind == Pickup::bullet) {
        data->bullets += 1;
    } else {
        starsCollected += 1;
        points = 200;
    }
    gameSound::play(pickupSound(kind));
    updateCoins();
    award(points, p);
    if (kind == Pickup::star && starsCollected >= starsTotal) {
        levelComplete();
        // True tells setPlayerPosition that the level is over, and it leaves the hero where he
        // was.
        return true;
    }
    return false;
}

bool MainScene1::collectReward() {
    // Hiding is what marks the reward as taken: setPlayerPosition and moveReward both pass over an
    // invisible one.
    reward->setVisible(false);
    gameSound::play(pickupSound(static_cast<Pickup>(reward->getTag())));
    gameData* data = gameData::getData();
    switch (static_cast<Pickup>(reward->getTag())) {
        case Pickup::coin:
            levelCoins += 10;
            break;
        case Pickup::bullet:
            data->bullets += 1;
            break;
        case Pickup::star:
            starsCollected += 1;
            // A star from a block counts towards the same total as those on the map: with 2 of 3
            // collected, it finishes the level.
            if (starsCollected == starsTotal) {
                levelComplete();
                return true;
            }
            break;
        case Pickup::life:
            data->lives += 1;
            break;
    }
    updateCoins();
    award(100, reward->getPosition());
    return false;
}

// Called by canMove when the hero opens a hidden block. One sprite serves all rewards, so a new
// one takes the place of a reward still lying about.
void MainScene1::openHidden(float x, float y) {
    gameSound::play(SoundEvent::HiddenBlock);
    if (!reward) {
        reward = addGraphics(0, 0, "bullet2.png");
        if (!reward) return;
        reward->setVisible(false);
    }
    // Of the 100 equally likely rolls, 20 give a coin and 9 each a bullet, a star or a life. The
    // other 53 give nothing and leave an earlier reward as it was.
    const int r = static_cast<int>(engine::randomUInt32() % 100);
    const char* picture = nullptr;
    Pickup kind = Pickup::coin;
    if (r <= 19) {
        picture = "coin2.png";
        kind = Pickup::coin;
    } else if (r >= 31 && r <= 39) {
        picture = "bullet2.png";
        kind = Pickup::bullet;
    } else if (r >= 61 && r <= 69) {
        picture = "star2.png";
        kind = Pickup::star;
    } else if (r >= 81 && r <= 89) {
        picture = "life2.png";
        kind = Pickup::life;
    }
    if (!picture) return;
    reward->setTexture(picture);
    reward->setTag(static_cast<int>(kind));
    reward->setScale(1.3f);
    // The reward starts 1.6 tile heights above the block, 64 units for tiles 40 high, and
    // moveReward lets it fall from there.
    reward->setPosition(
        Vec2(x, static_cast<float>(static_cast<double>(y) + static_cast<double>(tileH) * 1.6)));
    reward->setVisible(true);
    gameSound::play(SoundEvent::RewardAppears);
}

// Runs from update1. The reward falls while the way below is free, otherwise slides left by 5, and
// vanishes when both ways are shut or it meets ground that would kill the hero.
void MainScene1::moveReward() {
    if (!reward || !reward->isVisible()) return;
    const Vec2 p = reward->getPosition();
    bool deadly = false;
    // The look-ahead is longer than the drop: with tiles 40 high it tests 25 units below but moves
    // about 18.
    if (canMove(p.x, p.y - 5 - tileH / 2)) {
        reward->setPosition(Vec2(p.x, p.y - 5 - tileH / 3));
        deadly = (marksAt(tileCoordForPosition(Vec2(p.x, p.y - 5))) & markGround) != 0;
    } else if (canMove(p.x - 5, p.y)) {
        reward->setPosition(Vec2(p.x - 5, p.y));
        deadly = (marksAt(tileCoordForPosition(Vec2(p.x, p.y - 5))) & markGround) != 0;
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
        // msgTile is the last message tile the hero moved onto. If no message belongs to it, the
        // level's first one is shown.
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
    // Play is paused only after this check, so a dialog that could not be made does not leave the
    // level standing still.
    if (!dialog) return;
    dialog->showMessageLayer(text);
    // The level stands still while the message is read, as under any play dialog.
    gameData::getData()->bPaused = true;
    dialog->ownerScreen = this;
    dialog->open(this);
}

void MainScene1::award(int points, const Vec2& at) {
    // Whole-number division: 50 points pass on 5 and 200 pass on 20, while anything under 10 would
    // pass on nothing.
    updateXP(at.x, at.y, points / 10, true);
}

// Rates the stored best score against the level's stored total: 2800 of 3000 gives 3, 2000 gives
// 2, 1000 gives 1. With neither stored, 0 / 0 is not a number, both comparisons fail and the
// result is 1.
int MainScene1::starsEarned(int world, int level) {
    const auto& store = engine::SettingsStore::getInstance();
    const float obtained =
        static_cast<float>(store.getIntegerForKey(gameData::levelKey("obtnxplvl", world, level), 0));
    const float total =
        static_cast<float>(store.getIntegerForKey(gameData::levelKey("txplvl", world, level), 0));
    const double ratio = obtained / total;
    if (ratio > 0.9) return 3;
    if (ratio > 0.6) return 2;
    return 1;
}

// The weights match updateScore at its best: full time left, no check point deduction, and 50 for
// each map coin, which adds 5 to levelCoins at 10 apiece.
int MainScene1::getMaxScore() const {
    const double score = static_cast<double>(mapSize.width) * 10 + 50.0 * coinsTotal + 100.0 * enemyCount +
                         200.0 * starsTotal + 2500;
    return clampToInt(std::trunc(score));
}

void MainScene1::gameTimeUpdate(float /*dt*/) {
    if (state != statePlaying && state != stateRiding) return;
    if (gameData::getData()->bPaused) return;
    const int t = timeLeft;
    timeLeft = t - 1;
    if (timeLeft >= 0 && timeLeft < 10) gameSound::play(SoundEvent::ClockTick);
    // The old value is tested, so the level ends on the call after the clock has shown 0. During a
    // ride or under a HUD dialog the count runs on below zero, and time-out waits for the first
    // call after that.
    if (t > 0 || (hud && hud->bDialogOpen) || state == stateRiding) {
        if (timeLabel) timeLabel->setString(format("Time: %d", timeLeft));
        return;
    }
    state = stateTimeOut;
    showGameOver(ExitLayer::dialogTimeOut);
}

void MainScene1::levelComplete() {
    state = stateComplete;
    // The score must be stored before progress moves on, because its keys use curLevel, which may
    // be set to 1 below.
    updateScore();
    gameData* data = gameData::getData();
    auto& store = engine::SettingsStore::getInstance();
    store.setIntegerForKey(gameData::levelKey("flaglvl", data->curTheme, data->curLevel), 1);
    // Only finishing the furthest level reached moves progress; replaying an earlier one leaves it
    // alone.
    if (data->curLevel == data->level && data->curTheme == data->theme) {
        // The last level of worlds 1 to 5 opens the next world; the last world keeps its last level.
        const int theme = data->theme;
        const int last = gameData::levelsIn(theme);
        if (theme >= 1 && theme < gameData::worldCount && data->level >= last) {
            data->theme += 1;
            data->level = 1;
            data->curLevel = 1;
        } else {
            data->level = std::min(data->level + 1, last);
        }
        data->save();
    }
    hero->setMood(Hero::moodStanding);
    showGameOver(ExitLayer::dialogLevelComplete);
}

// Time left, coins, kills and stars make up x, and up to 2500 is added for check points. Half the
// time left on a map 200 wide gives 1000; 50 levelCoins, 4 kills and 3 stars add 500, 400 and 600,
// so x is 2500.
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
        // The first check point, index 0, costs nothing and each later one takes an equal share.
        // With 4 check points and index 1, 3/4 of 2500 is 1875, so an x of 2500 becomes 4375.
        e = std::trunc(static_cast<float>(n - checkPoint) / static_cast<float>(n) * 2500.0f + x);
    }
    int xp = clampToInt(e);
    PK_LOGD(kTag, "Obtain xp: %d", xp);
    // Capped at the level's stored total; if none is stored the cap is 0 and no score is written.
    xp = std::min(xp, store.getIntegerForKey(gameData::levelKey("txplvl", world, level), 0));
    const std::string obtainedKey = gameData::levelKey("obtnxplvl", world, level);
    // Only a better score replaces the stored one, whereas the coins and time are those of the
    // latest finish.
    if (xp > store.getIntegerForKey(obtainedKey, 0)) store.setIntegerForKey(obtainedKey, xp);
    store.setIntegerForKey(gameData::levelKey("timelvl", world, level), d - f);
}
