#include <cmath>
#include <cstdint>

#include "engine/base/Value.h"
#include "engine/scene/Action.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Sprite.h"
#include "engine/tmx/TMXLayer.h"
#include "engine/tmx/TMXTiledMap.h"
#include "game/MainScene1.h"

using engine::Vec2;

// --- tile queries --------------------------------------------------------------------------------

Vec2 MainScene1::tileCoordForPosition(const Vec2& position) const {
    return level_->tileAt(position);
}

uint32_t MainScene1::marksAt(const Vec2& tile) const {
    // The marks as they are now: a collected coin, bullet or star has left the "meta" layer.
    if (!metaLayer || !level_->inside(tile)) return 0;
    const uint32_t gid = metaLayer->getTileGIDAt(tile);
    return gid == 0 ? 0 : level_->marks.of(gid);
}

bool MainScene1::isPropertyAt(float x, float y, const std::string& name) const {
    const Vec2 tile = tileCoordForPosition(Vec2(x, y));
    if (const uint32_t mark = tileMarkNamed(name)) return (marksAt(tile) & mark) != 0;
    // A property that is no mark of the game's is read from the tile set.
    if (!(marksAt(tile) & markAnyProperty)) return false;
    const engine::ValueMap* properties = nullptr;
    tileMap->getPropertiesForGID(static_cast<int>(metaLayer->getTileGIDAt(tile)), &properties);
    return properties && engine::valueOrEmpty(*properties, name).asString() == "true";
}

bool MainScene1::isEnemyMoveTile(float x, float y) const {
    const Vec2 point(x, y);
    return level_->enemyMayWalk(point, marksAt(tileCoordForPosition(point)));
}

bool MainScene1::isSwingMoveTile(float x, float y) const {
    return LevelData::birdMayFly(marksAt(tileCoordForPosition(Vec2(x, y))));
}

bool MainScene1::canMove(float x, float y) {
    const Vec2 tile = tileCoordForPosition(Vec2(x, y));
    if (x < 0 || x >= mapSize.width * tileW || !level_->inside(tile)) return false;
    const uint32_t marks = marksAt(tile);
    if (marks & markPlatform) return false;
    if (marks & markHidden) {
        // Only a hit from below opens the block; it stays solid once opened (its mark remains).
        if (foregroundLayer->getTileGIDAt(tile) == 9 && heroSprite && y > heroSprite->getPositionY()) {
            foregroundLayer->setTileGID(8, tile);
            if (engine::Sprite* block = foregroundLayer->getTileAt(tile)) {
                const Vec2 at = block->getPosition();
                block->runAction(engine::Sequence::create(engine::MoveTo::create(0.2f, Vec2(at.x, at.y + 40)),
                                                          engine::MoveTo::create(0.2f, at), nullptr));
                openHidden(at.x, at.y);
            }
        }
        return false;
    }
    return true;
}
