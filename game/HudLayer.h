#pragma once
// The on-screen control pad of a level: walk left, walk right, jump and shoot. It hit-tests touches
// (and the desktop's keys, as virtual fingers on the same buttons) and posts "performaction" with a
// short command; the level layer acts on it.
#include <set>
#include <utility>
#include <vector>

#include "ui/GraphicsBase.h"

class MainScene1;

class HudLayer : public GraphicsBase {
public:
    static HudLayer* create();
    bool init() override;

    // 1 left, 2 right, 3 jump, 4 shoot, -1 none (or a direction already current).
    int checkButtonHit(const engine::Vec2& point);
    static bool isHit(engine::Node* button, const engine::Vec2& point);

    void onTouchesBegan(const std::vector<engine::Touch*>& touches, engine::Event* event) override;
    void onTouchesMoved(const std::vector<engine::Touch*>& touches, engine::Event* event) override;
    void onTouchesEnded(const std::vector<engine::Touch*>& touches, engine::Event* event) override;
    void onTouchesCancelled(const std::vector<engine::Touch*>& touches, engine::Event* event) override;
    void onKeyPressed(engine::KeyCode key, engine::Event* event) override;
    void onKeyReleased(engine::KeyCode key, engine::Event* event) override;

    // Posts the walk of the walk button pressed last among those a finger or key holds now; with none
    // held, "walkstop" when ORSTOP, else nothing.
    void walkByHeldButtons(bool orStop);

    float buttonScale = 1.0f;
    engine::MenuItemImage* leftButton = nullptr;
    engine::MenuItemImage* rightButton = nullptr;
    engine::MenuItemImage* shootButton = nullptr;
    engine::MenuItemImage* jumpButton = nullptr;
    bool shootLatch = false;
    int lastDirection = -1;
    bool jumpLatch = false;
    bool touchHeld = false;
    MainScene1* levelScreen = nullptr;

protected:
    HudLayer() = default;

private:
    // The press pulse: up by 0.1 around buttonScale and back, 0.1 s each way.
    void pulse(engine::Node* button);
    // The pad button a desktop key stands for, or null.
    engine::MenuItemImage* buttonForKey(engine::KeyCode key) const;
    // A key as a finger on its button's centre: pressed begins that touch, released ends it.
    void keyFinger(engine::KeyCode key, engine::MenuItemImage* button, bool pressed);

    // Follows which walk button (1 left, 2 right) a touch rests on, whether or not its press was
    // posted.
    void trackWalkFinger(engine::Touch* touch);
    // A touch has ended off the jump and shoot buttons: the walk follows the walk buttons still held.
    void walkAfterTouchEnded();

    std::set<engine::KeyCode> keysDown;
    // The touches that rest on a walk button, as (touch id, 1 left or 2 right), the last pressed last.
    std::vector<std::pair<int, int>> walkFingers;
};
