#pragma once
// The actors of a level: the hero, walking enemies and birds. An actor is a plain counted object that
// owns the names of its pictures and shows itself through one sprite, which it makes and adds to the
// level layer (the layer owns the sprite). The level screen drives the actors: the animation tick calls
// update, the enemy tick findNextPos, and the controls and physics set the hero's mood.
#include <string>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"

namespace engine {
class Node;
class Sprite;
}  // namespace engine

class character : public engine::Ref {
public:
    character();
    ~character() override;

    virtual void updateDirection(int direction);
    virtual engine::Sprite* create(engine::Node* node);
    // One step of the walking (or flying) cycle; the elapsed time is not used.
    virtual void update(float dt);
    // The two walking moods: the sprite's picture mirrored, and as drawn.
    static constexpr int moodMirrored = 0;
    static constexpr int moodAsDrawn = 1;
    // Gone: every loop of the level skips such an actor.
    static constexpr int moodGone = -2;

    // moodMirrored mirrors the sprite, moodAsDrawn un-mirrors it, other values leave it; then the
    // mood is stored.
    virtual void setMood(int mood);
    virtual engine::Vec2 findNextPos();
    virtual void setPosition(float x, float y);
    virtual engine::Vec2 getPosition();

    // Shared by every actor: the hero's sprite scale, and the map's tile size (set by the level
    // loader before any actor is made; actors step by tileW on both axes).
    static float scaleX;
    static float scaleY;
    static float tileW;
    static float tileH;

    int frameIndex = 0;
    std::vector<std::string> walkFrames;
    std::vector<std::string> jumpFrames;
    std::vector<std::string> dieFrames;
    int mood = -1;
    engine::Sprite* sprite = nullptr;
    int pathLength = 0;
    int pathIndex = 0;

protected:
    // Advances frameIndex through walkFrames and shows that picture.
    void stepCycle();
    // Makes the sprite from the first picture, scaled and mirrored, on NODE.
    engine::Sprite* makeSprite(engine::Node* node, const std::string& picture, float sx, float sy);
};

class Hero : public character {
public:
    static constexpr int moodStanding = -1;
    static constexpr int moodWalkingRight = moodMirrored;
    static constexpr int moodWalkingLeft = moodAsDrawn;
    static constexpr int moodJumping = 2;
    static constexpr int moodDead = 3;
    static constexpr int moodFalling = 4;

    void updateDirection(int direction) override;
    engine::Sprite* create(engine::Node* node) override;
    void setMood(int mood) override;
    float getScaleOffset() const { return scaleOffset; }

    // How far the hero's resting height lies above the tile centre.
    float scaleOffset = 0.0f;
};

// Killed, an enemy is moodGone.
class Enemy1 : public character {
public:
    static constexpr int moodWalkingLeft = moodMirrored;
    static constexpr int moodWalkingRight = moodAsDrawn;

    engine::Sprite* create(engine::Node* node) override;
    // One tile along the path, turning on its end tiles.
    engine::Vec2 findNextPos() override;
};

// Flown away, a bird is moodGone.
class Dragon : public character {
public:
    static constexpr int moodFlying = 0;

    engine::Sprite* create(engine::Node* node) override;
    // Birds flap in every mood.
    void update(float dt) override;
    engine::Vec2 findNextPos() override;

    // The endless up-and-down flight over the bird's range.
    void animate();
    // The turning points of the flight.
    void checkPoint();
    // Flies off the top of the screen, then hides.
    void disAppear();
    void destinationPoint();

    float startX = 0.0f;
    float startY = 0.0f;
    int orientation = 0;
    // 1 or another type; must be set before create.
    int type = 0;
    int reachTiles = 0;
    bool ridden = false;
    float flownDistance = 0.0f;
};
