/*
 * Keeps the position, facing and picture of a level's actors. A create method fills the picture
 * lists and calls makeSprite, and until then the methods that need a sprite do nothing or report
 * the origin. After that update steps the picture cycle through stepCycle, while findNextPos moves
 * a walking enemy and animate starts a bird's flight as sprite actions. The mood number ties these
 * together: it decides whether the base update steps the cycle, which way an enemy walks and which
 * pose the hero holds.
 */
#include "game/character.h"

#include "engine/base/Log.h"
#include "engine/scene/Action.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Sprite.h"

using engine::Vec2;

float character::scaleX = 0.55f;
float character::scaleY = 0.7f;
float character::tileW = 0.0f;
float character::tileH = 0.0f;

character::character() = default;
character::~character() = default;

void character::updateDirection(int /*direction*/) {}

engine::Sprite* character::create(engine::Node* /*node*/) {
    return nullptr;
}

// Steps before it shows, so the first call after makeSprite shows entry 1, not 0. The range check
// also covers an index left by a pose: the dead pose leaves 2, and with three walking pictures the
// next step gives 3 and wraps to 0.
void character::stepCycle() {
    if (walkFrames.empty() || !sprite) return;
    ++frameIndex;
    if (frameIndex >= static_cast<int>(walkFrames.size()) || frameIndex < 0) frameIndex = 0;
    sprite->setTexture(walkFrames[static_cast<size_t>(frameIndex)]);
}

void character::update(float /*dt*/) {
    // Only the two walking moods animate. In other moods, such as the hero's jump, the picture
    // chosen by setMood stays on screen.
    if (mood != moodMirrored && mood != moodAsDrawn) return;
    stepCycle();
}

void character::setMood(int value) {
    if (sprite) {
        if (value == moodMirrored) sprite->setFlippedX(true);
        if (value == moodAsDrawn) sprite->setFlippedX(false);
    }
    mood = value;
}

Vec2 character::findNextPos() {
    return getPosition();
}

void character::setPosition(float x, float y) {
    // The position is stored in the sprite alone, so one set before create is lost.
    if (sprite) sprite->setPosition(Vec2(x, y));
}

Vec2 character::getPosition() {
    return sprite ? sprite->getPosition() : Vec2();
}

engine::Sprite* character::makeSprite(engine::Node* node, const std::string& picture, float sx, float sy) {
    frameIndex = 0;
    sprite = engine::Sprite::create(picture);
    sprite->setScaleX(sx);
    sprite->setScaleY(sy);
    // Mirrored is the picture for mood 0, so a new Enemy1, which starts in that mood, already
    // faces the right way.
    sprite->setFlippedX(true);
    if (node) node->addChild(sprite);
    return sprite;
}

// --- Hero --------------------------------------------------------------------------------------

void Hero::updateDirection(int direction) {
    if (!sprite) return;
    if (direction == moodWalkingRight) sprite->setFlippedX(true);
    if (direction == moodWalkingLeft) sprite->setFlippedX(false);
}

engine::Sprite* Hero::create(engine::Node* node) {
    mood = moodStanding;
    // With scaleY at 0.7 this gives (0.7 - 0.4) * 26 = 7.8. It is worked out once, so a later
    // change of scaleY does not reach it.
    scaleOffset = (scaleY - 0.4f) * 26;
    walkFrames = {"boy1.png", "boy2.png", "boy3.png"};
    jumpFrames = {"boy_jump1.png", "boy_jump2.png", "boy_jump3.png"};
    dieFrames = {"chardie11.png", "chardie12.png", "chardie13.png"};
    return makeSprite(node, "boy1.png", scaleX, scaleY);
}

// The mood is stored even without a sprite. The walking cases only turn the picture and let update
// go on from the current frameIndex, while the pose cases set one picture that update then leaves
// alone. The fixed indexes rely on the lists filled by create.
void Hero::setMood(int value) {
    mood = value;
    if (!sprite) return;
    switch (value) {
        case moodStanding:
            frameIndex = 0;
            sprite->setTexture(walkFrames[0]);
            break;
        case moodWalkingRight:
            sprite->setFlippedX(true);
            break;
        case moodWalkingLeft:
            sprite->setFlippedX(false);
            break;
        case moodJumping:
            frameIndex = 1;
            sprite->setTexture(jumpFrames[1]);
            break;
        case moodDead:
            frameIndex = 2;
            sprite->setTexture(dieFrames[2]);
            break;
        case moodFalling:
            frameIndex = 1;
            sprite->setTexture(walkFrames[1]);
            break;
        default:
            break;
    }
}

// --- Enemy1 ------------------------------------------------------------------------------------

engine::Sprite* Enemy1::create(engine::Node* node) {
    // Repeating a picture slows the cycle: each one stays for three of the six steps, with no
    // timer needed.
    walkFrames = {"enemy21.png", "enemy21.png", "enemy21.png", "enemy22.png", "enemy22.png", "enemy22.png"};
    engine::Sprite* made = makeSprite(node, "enemy21.png", 0.78f, 0.78f);
    mood = moodWalkingLeft;
    return made;
}

// Moves the sprite at once and returns its new place. pathIndex stays within 0 to n - 1 by turning
// and stepping in the same call: with n = 3 and pathIndex 2, an enemy walking right turns left and
// goes to index 1, so he does not wait a turn on the end tile.
Vec2 Enemy1::findNextPos() {
    Vec2 p = getPosition();
    const int n = pathLength;
    const float w = tileW;
    if (n <= 1 && (mood == moodWalkingRight || mood == moodWalkingLeft)) {
        // A path of one tile: he turns where he stands rather than step off it, over a gap or into a
        // wall.
        mood = mood == moodWalkingRight ? moodWalkingLeft : moodWalkingRight;
        // The mood is written directly here, not through setMood, so the picture has to be turned
        // by hand at each change of direction.
        if (sprite) sprite->setFlippedX(mood == moodWalkingLeft);
        return p;
    }
    if (mood == moodWalkingRight) {
        if (pathIndex < n - 1) {
            ++pathIndex;
            p.x += w;
        } else {
            mood = moodWalkingLeft;
            pathIndex = n - 2;
            if (sprite) sprite->setFlippedX(true);
            p.x -= w;
        }
    } else if (mood == moodWalkingLeft) {
        if (pathIndex > 0) {
            --pathIndex;
            p.x -= w;
        } else {
            mood = moodWalkingRight;
            pathIndex = 1;
            if (sprite) sprite->setFlippedX(false);
            p.x += w;
        }
    } else {
        // In a mood that is not walking, such as moodGone, the enemy stays where he is.
        return p;
    }
    setPosition(p.x, p.y);
    return p;
}

// --- Dragon ------------------------------------------------------------------------------------

engine::Sprite* Dragon::create(engine::Node* node) {
    if (type == 1)
        walkFrames = {"bird21.png", "bird22.png", "bird23.png"};
    else
        walkFrames = {"bird1.png", "bird2.png", "bird3.png"};
    ridden = false;
    engine::Sprite* made = makeSprite(node, "bird1.png", 1.0f, 1.0f);
    mood = moodFlying;
    return made;
}

// Leaves out the base class's mood test, so the wings keep moving whatever the mood.
void Dragon::update(float /*dt*/) {
    stepCycle();
}

Vec2 Dragon::findNextPos() {
    return getPosition();
}

void Dragon::animate() {
    if (!sprite) return;
    const Vec2 start = getPosition();
    const float w = tileW;
    // Distances are counted in tile widths: pathIndex 2, pathLength 5 and a tileW of 32 give 64
    // below and 96 above. They are read once, so the bird must be placed and its path set before
    // this call.
    const float below = static_cast<float>(pathIndex) * w;
    const float above = static_cast<float>(pathLength - pathIndex) * w;
    // Every leg takes the same time whatever its length; the targets are fixed from the start point.
    auto* loop = engine::Sequence::create(engine::MoveTo::create(0.7f, Vec2(start.x, start.y - below)),
                                          engine::MoveTo::create(0.7f, Vec2(start.x, start.y + below)),
                                          engine::CallFunc::create([this] { checkPoint(); }),
                                          engine::MoveTo::create(0.7f, Vec2(start.x, start.y + above)),
                                          engine::MoveTo::create(0.7f, Vec2(start.x, start.y - above)),
                                          engine::CallFunc::create([this] { checkPoint(); }), nullptr);
    sprite->runAction(engine::RepeatForever::create(loop));
}

void Dragon::checkPoint() {
    PK_LOGD("Game", "check point");
}

void Dragon::disAppear() {
    if (!sprite) return;
    const Vec2 p = getPosition();
    // The rise is as high as the 800-unit screen. The mood changes only in the callback, so for
    // this half second the bird is not yet moodGone.
    sprite->runAction(engine::Sequence::create(engine::MoveTo::create(0.5f, Vec2(p.x, p.y + 800)),
                                               engine::CallFunc::create([this] { destinationPoint(); }),
                                               nullptr));
}

void Dragon::destinationPoint() {
    if (sprite) sprite->setVisible(false);
    mood = moodGone;
}
