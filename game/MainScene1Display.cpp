#include <algorithm>
#include <cmath>
#include <string>

#include "app/gameData.h"
#include "engine/scene/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"
#include "game/HudLayer.h"
#include "game/MainScene1.h"
#include "game/MainScene1Parts.h"
#include "game/character.h"

using engine::Director;
using engine::Vec2;
using namespace levelscreen;

namespace {

// See buildDisplay.
constexpr float kDisplayTextScale = 0.75f;

}  // namespace

// --- drawing between physics steps -----------------------------------------------------------------

void MainScene1::rememberDrawnPositions() {
    for (const DrawnNode& node : drawn_) node.node->setDrawOffset(Vec2());
    drawn_.clear();
    drawn_.push_back({this, getPosition()});
    if (heroSprite) drawn_.push_back({heroSprite, heroSprite->getPosition()});
    if (state == stateRiding && riddenBird && riddenBird->sprite)
        drawn_.push_back({riddenBird->sprite, riddenBird->sprite->getPosition()});
    for (const bullet* shot : shots)
        if (shot->sprite && shot->sprite->isVisible())
            drawn_.push_back({shot->sprite, shot->sprite->getPosition()});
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
        if (std::fabs(back.x) > far || std::fabs(back.y) > far || state == stateLost) back = Vec2();
        node.node->setDrawOffset(back * (1.0f - ahead));
    }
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
    const float u = textUnit();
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

    readButton = addButton(
        static_cast<float>(w / 2 - 80), static_cast<float>(h - 150), "readbutton.png", "readbutton.png",
        "readbutton.png", [this](engine::Ref* s) { readCallback(s); }, on);
    if (readButton) {
        readButton->setScale(1.3f);
        readButton->setVisible(false);
    }
    pauseButton = addButton(
        static_cast<float>(w - 105), 3, "pause.png", "pause.png", "pause.png",
        [this](engine::Ref* s) { pauseCallback(s); }, on);
    if (pauseButton) pauseButton->setScale(0.9f);
    buyBulletButton = addButton(
        static_cast<float>(w / 5 + 160), 7, "addbutton.png", "addbutton.png", "addbutton.png",
        [this](engine::Ref* s) { addBulletCallback(s); }, on);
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
        const int size = static_cast<int>(textUnit() * 0.5f);
        showMessageBubbleBM(x, static_cast<float>(screenH) - y, format("+%d", points), size, 100);
        return;
    }
    if (xpShown >= xpTarget) return;
    xpShown = std::min(clampToInt(static_cast<double>(xpShown) + 10), xpTarget);
    if (xpLabel) xpLabel->setString(format(xpShown > 99999 ? "00%d" : "000%d", xpShown));
}

void MainScene1::videoRewardCredited(engine::Ref* /*payload*/) {
    if (coinsLabel) updateCoins();
}
