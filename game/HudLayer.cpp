#include "game/HudLayer.h"

#include <cmath>

#include "app/GameEvents.h"
#include "app/gameData.h"
#include "engine/base/Log.h"
#include "engine/events/NotificationCenter.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Director.h"
#include "game/MainScene1.h"

using engine::KeyCode;
using engine::Touch;
using engine::Vec2;

namespace {

// The buttons rest slightly see-through so the level shows beneath them; a pressed one is opaque.
constexpr uint8_t restingOpacity = 210;
constexpr uint8_t pressedOpacity = 255;

void post(const char* action) {
    engine::NotificationCenter::getInstance().postNotification(GameEvents::performAction,
                                                               engine::RefString::create(action));
}

}  // namespace

HudLayer* HudLayer::create() {
    auto* layer = new HudLayer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool HudLayer::init() {
    if (!initBase()) return false;
    setTouchEnabled(true);

    const float w = static_cast<float>(screenW);
    const float h = static_cast<float>(screenH);
    auto button = [this](float x, float y, const char* picture) {
        return addButton(x, y, picture, picture, picture, nullptr);
    };
    shootButton = button(w - 540, h - 270, "a.png");
    jumpButton = button(w - 293, h - 270, "b.png");
    leftButton = button(0, h - 260, "left21.png");
    rightButton = button(225, h - 260, "right22.png");
    if (!shootButton || !jumpButton || !leftButton || !rightButton) return false;
    // Disabled, the buttons never act as menu items: they are pictures this layer hit-tests itself.
    for (engine::MenuItemImage* b : {shootButton, jumpButton, leftButton, rightButton}) {
        b->setOpacity(restingOpacity);
        b->setEnabled(false);
    }

    buttonScale = 1.0f;
    lastDirection = -1;
    shootLatch = false;
    jumpLatch = false;
    touchHeld = false;
    return true;
}

bool HudLayer::isHit(engine::Node* button, const Vec2& point) {
    if (!button) return false;
    const Vec2& centre = button->getPosition();
    const engine::Size& size = button->getContentSize();
    return std::abs(point.x - centre.x) < size.width / 2 && std::abs(point.y - centre.y) < size.height / 2;
}

void HudLayer::pulse(engine::Node* button) {
    button->runAction(engine::Sequence::create(engine::ScaleTo::create(0.1f, buttonScale + 0.1f),
                                               engine::ScaleTo::create(0.1f, buttonScale), nullptr));
}

int HudLayer::checkButtonHit(const Vec2& point) {
    gameData* data = gameData::getData();
    if (data->bPaused) return -1;

    if (isHit(leftButton, point)) {
        if (lastDirection == 1) return -1;
        lastDirection = 1;
        post("left");
        return 1;
    }
    if (isHit(rightButton, point)) {
        if (lastDirection == 2) return -1;
        lastDirection = 2;
        post("right");
        return 2;
    }
    if (isHit(jumpButton, point)) {
        // While the level still counts a jump press (a held jump being extended), every hit jumps.
        const double pressTime = levelScreen ? levelScreen->jumpPressTime : 0.0;
        if (jumpLatch && !(pressTime > 0)) return 3;
        jumpLatch = true;
        pulse(jumpButton);
        post("jumpa");
        return 3;
    }
    if (isHit(shootButton, point)) {
        if (data->bullets < 1 || shootLatch) return 4;
        pulse(shootButton);
        post("shoot");
        shootLatch = true;
        return 4;
    }
    // Off every button: the next press of any button counts again.
    shootLatch = false;
    lastDirection = -1;
    jumpLatch = false;
    return -1;
}

void HudLayer::trackWalkFinger(Touch* touch) {
    const Vec2 location = touch->getLocation();
    const int id = touch->getID();
    const int on = isHit(leftButton, location) ? 1 : isHit(rightButton, location) ? 2 : 0;
    for (auto it = walkFingers.begin(); it != walkFingers.end(); ++it) {
        if (it->first != id) continue;
        if (it->second == on) return;
        walkFingers.erase(it);
        break;
    }
    if (on) walkFingers.emplace_back(id, on);
}

void HudLayer::walkByHeldButtons(bool orStop) {
    if (walkFingers.empty()) {
        if (!orStop) return;
        post("walkstop");
        lastDirection = -1;
        return;
    }
    lastDirection = walkFingers.back().second;
    post(lastDirection == 1 ? "left" : "right");
}

void HudLayer::walkAfterTouchEnded() {
    if (walkFingers.empty()) {
        walkByHeldButtons(true);
        return;
    }
    // Another finger or key still on a walk button walks on its way. Under a dialog the level takes
    // the walk when the dialog closes.
    if (gameData::getData()->bPaused || walkFingers.back().second == lastDirection) return;
    walkByHeldButtons(true);
}

void HudLayer::onTouchesBegan(const std::vector<Touch*>& touches, engine::Event*) {
    touchHeld = true;
    for (Touch* touch : touches) {
        trackWalkFinger(touch);
        const Vec2 location = touch->getLocation();
        PK_LOGD("HudLayer", "touch began: %f, %f", location.x, location.y);
        switch (checkButtonHit(location)) {
            case 1:
                leftButton->setOpacity(pressedOpacity);
                break;
            case 2:
                rightButton->setOpacity(pressedOpacity);
                break;
            case 3:
                jumpButton->setOpacity(pressedOpacity);
                break;
            case 4:
                shootButton->setOpacity(pressedOpacity);
                break;
            default:
                break;
        }
    }
}

void HudLayer::onTouchesMoved(const std::vector<Touch*>& touches, engine::Event*) {
    for (Touch* touch : touches) {
        trackWalkFinger(touch);
        checkButtonHit(touch->getLocation());
    }
}

void HudLayer::onTouchesEnded(const std::vector<Touch*>& touches, engine::Event*) {
    for (engine::MenuItemImage* b : {leftButton, rightButton, jumpButton, shootButton})
        b->setOpacity(restingOpacity);
    touchHeld = false;
    for (Touch* touch : touches) {
        const Vec2 location = touch->getLocation();
        PK_LOGD("HudLayer", "touch end: %f, %f", location.x, location.y);
        for (auto it = walkFingers.begin(); it != walkFingers.end(); ++it) {
            if (it->first == touch->getID()) {
                walkFingers.erase(it);
                break;
            }
        }
        // A finger lifted from a walk button only ends its walk: it does not turn the hero its way
        // first, which would cost the walk its speed when another walk button is held.
        const bool onWalkButton = isHit(leftButton, location) || isHit(rightButton, location);
        switch (onWalkButton ? -1 : checkButtonHit(location)) {
            case 3:
                jumpLatch = false;
                break;
            case 4:
                shootLatch = false;
                break;
            default:
                walkAfterTouchEnded();
                break;
        }
    }
}

void HudLayer::onTouchesCancelled(const std::vector<Touch*>& touches, engine::Event* event) {
    onTouchesEnded(touches, event);
}

// --- keys ---------------------------------------------------------------------------------------

engine::MenuItemImage* HudLayer::buttonForKey(KeyCode key) const {
    switch (key) {
        case KeyCode::KEY_LEFT_ARROW:
        case KeyCode::KEY_A:
            return leftButton;
        case KeyCode::KEY_RIGHT_ARROW:
        case KeyCode::KEY_D:
            return rightButton;
        case KeyCode::KEY_SPACE:
        case KeyCode::KEY_UP_ARROW:
        case KeyCode::KEY_W:
            return jumpButton;
        case KeyCode::KEY_X:
        case KeyCode::KEY_CTRL:
            return shootButton;
        default:
            return nullptr;
    }
}

void HudLayer::keyFinger(KeyCode key, engine::MenuItemImage* button, bool pressed) {
    // A key is a finger of its own resting on its button's centre, so keys and touches share every
    // rule of the pad. Touch ids from the platform are never negative.
    const Vec2& centre = button->getPosition();
    const float winH = engine::Director::getInstance()->getWinSize().height;
    auto* touch = new Touch();
    touch->setTouchInfo(-1 - static_cast<int>(key), Vec2(centre.x, winH - centre.y), true);
    std::vector<Touch*> touches{touch};
    if (pressed)
        onTouchesBegan(touches, nullptr);
    else
        onTouchesEnded(touches, nullptr);
    touch->release();
}

void HudLayer::onKeyPressed(KeyCode key, engine::Event*) {
    const bool pause = key == KeyCode::KEY_P;
    engine::MenuItemImage* button = buttonForKey(key);
    if (!button && !pause) return;
    // Auto-repeat delivers presses of a key that is already down: one press is one finger.
    if (!keysDown.insert(key).second) return;
    if (pause) {
        // As the level's own pause button, but only while the hero plays (walking or riding).
        const bool playing = levelScreen && (levelScreen->state == MainScene1::statePlaying ||
                                             levelScreen->state == MainScene1::stateRiding);
        if (playing && !gameData::getData()->bPaused && !levelScreen->bDialogOpen)
            levelScreen->pauseCallback(nullptr);
        return;
    }
    keyFinger(key, button, true);
}

void HudLayer::onKeyReleased(KeyCode key, engine::Event*) {
    if (keysDown.erase(key) == 0) return;
    if (engine::MenuItemImage* button = buttonForKey(key)) keyFinger(key, button, false);
}
