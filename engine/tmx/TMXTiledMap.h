#pragma once
// A TMX tile map as a node: its tile layers as TMXLayer children (in the file's drawing order) and its
// object groups. Built from the plain data of TmxMap.h; the map's file is found through FileUtils.
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/base/Value.h"
#include "engine/scene/Node.h"
#include "engine/tmx/TMXLayer.h"
#include "engine/tmx/TMXObjectGroup.h"
#include "engine/tmx/TmxMap.h"

namespace engine {

class TMXTiledMap : public Node {
public:
    // The map named (through the search paths). A missing file logs "missing resource NAME" once, a
    // map that cannot be read logs what is wrong with it (E/Engine); both give null.
    static TMXTiledMap* create(const std::string& name);
    // From already parsed data (tests, benchmarks, tools).
    static TMXTiledMap* createWithMapData(TmxMap map);

    // In tiles.
    Size getMapSize() const { return Size(float(map_->width), float(map_->height)); }
    // In map units.
    Size getTileSize() const { return Size(float(map_->tileWidth), float(map_->tileHeight)); }
    const std::string& getMapOrientation() const { return map_->orientation; }

    TMXLayer* getLayer(const std::string& name) const;
    const std::vector<TMXLayer*>& getLayers() const { return layers_; }
    TMXObjectGroup* getObjectGroup(const std::string& name) const;
    const std::vector<TMXObjectGroup*>& getObjectGroups() const { return groups_; }

    // The properties of a tile number (flag bits are ignored); an empty map when it has none.
    ValueMap getPropertiesForGID(int gid) const;
    // Whether the tile number has properties; *value then points at them (owned by the map).
    bool getPropertiesForGID(int gid, const ValueMap** value) const;

    const ValueMap& getProperties() const { return map_->properties; }
    Value getProperty(const std::string& name) const { return valueOrEmpty(map_->properties, name); }

    // The plain data the map was built from (tile layers as loaded; changes go to the layers).
    const TmxMap& getMapData() const { return *map_; }

protected:
    TMXTiledMap() = default;
    ~TMXTiledMap() override;

private:
    bool initWithMapData(TmxMap map);

    std::shared_ptr<const TmxMap> map_;
    std::vector<TMXLayer*> layers_;        // children, and retained so that a removed one stays valid
    std::vector<TMXObjectGroup*> groups_;  // retained
};

}  // namespace engine
