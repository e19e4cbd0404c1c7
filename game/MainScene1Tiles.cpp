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
    const float x = std::trunc(position.x / tileW);
    const float y = std::trunc((mapSize.height * tileH - position.y) / tileH);
    return Vec2(x, y);
}

bool MainScene1::insideMap(const Vec2& tile) const {
    return tile.x >= 0 && tile.y >= 0 && tile.x < mapSize.width && tile.y < mapSize.height;
}

const engine::ValueMap* MainScene1::marksAt(const Vec2& tile) const {
    if (!metaLayer || !insideMap(tile)) return nullptr;
    const uint32_t gid = metaLayer->getTileGIDAt(tile);
    if (gid == 0) return nullptr;
    const engine::ValueMap* marks = nullptr;
    if (!tileMap->getPropertiesForGID(static_cast<int>(gid), &marks) || !marks || marks->empty())
        return nullptr;
    return marks;
}

bool MainScene1::marked(const engine::ValueMap* marks, const char* name) {
    return marks && engine::valueOrEmpty(*marks, name).asString() == "true";
}

bool MainScene1::isPropertyAt(float x, float y, const std::string& name) const {
    return marked(marksAt(tileCoordForPosition(Vec2(x, y))), name.c_str());
}

bool MainScene1::isEnemyMoveTile(float x, float y) const {
    if (x > mapSize.width * tileW || y > mapSize.height * tileH) return false;
    return isPropertyAt(x, y, "enemy");
}

bool MainScene1::isSwingMoveTile(float x, float y) const {
    const engine::ValueMap* marks = marksAt(tileCoordForPosition(Vec2(x, y)));
    return marked(marks, "swing") || marked(marks, "dragon");
}

bool MainScene1::canMove(float x, float y) {
    const Vec2 tile = tileCoordForPosition(Vec2(x, y));
    if (x < 0 || x >= mapSize.width * tileW || !insideMap(tile)) return false;
    const engine::ValueMap* marks = marksAt(tile);
    if (!marks) return true;
    if (marked(marks, "platform")) return false;
    if (marked(marks, "hidden")) {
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
