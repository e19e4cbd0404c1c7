/*
 * Builds a scene node from a TMX map. create() finds the file and parses it, then
 * createWithMapData() makes the node and initWithMapData() fills it with layers and object groups.
 * Failure at any of these stages gives null, and the lookups by name or tile number work on what
 * was built.
 */
#include "engine/tmx/TMXTiledMap.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

namespace engine {

TMXTiledMap* TMXTiledMap::create(const std::string& name) {
    FileUtils& files = FileUtils::getInstance();
    // A FIFO, a device or a folder under the name is read (and refused with its reason), not called
    // missing.
    const std::string path = files.anyPathForFilename(name);
    if (path.empty()) {
        files.reportMissing(name);
        return nullptr;
    }
    TmxParseResult parsed = parseTmxFile(path);
    if (!parsed.ok()) {
        PK_LOGE("Engine", "%s", parsed.error.c_str());
        return nullptr;
    }
    return createWithMapData(std::move(*parsed.map));
}

TMXTiledMap* TMXTiledMap::createWithMapData(TmxMap map) {
    auto* node = new TMXTiledMap();
    if (!node->initWithMapData(std::move(map))) {
        // Deletes the half-built node; its destructor releases the layers that were already
        // stored.
        node->release();
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool TMXTiledMap::initWithMapData(TmxMap map) {
    if (!init()) return false;
    // The map must be in its final place before the loops, since each data reference below points
    // into it.
    map_ = std::make_shared<const TmxMap>(std::move(map));
    setContentSize(Size(float(map_->pixelWidth()), float(map_->pixelHeight())));
    for (const TmxTileLayer& data : map_->layers) {
        TMXLayer* layer = TMXLayer::create(map_, data);
        if (!layer) return false;
        // This reference belongs to layers_ and is apart from the one for the child; the
        // destructor gives it back.
        layer->retain();
        layers_.push_back(layer);
        addChild(layer, data.drawOrder);
    }
    for (const TmxObjectGroup& data : map_->objectGroups) {
        TMXObjectGroup* group = TMXObjectGroup::create(data);
        group->retain();
        groups_.push_back(group);
    }
    return true;
}

TMXTiledMap::~TMXTiledMap() {
    for (TMXLayer* layer : layers_) layer->release();
    for (TMXObjectGroup* group : groups_) group->release();
}

TMXLayer* TMXTiledMap::getLayer(const std::string& name) const {
    for (TMXLayer* layer : layers_)
        if (layer->getLayerName() == name) return layer;
    return nullptr;
}

TMXObjectGroup* TMXTiledMap::getObjectGroup(const std::string& name) const {
    for (TMXObjectGroup* group : groups_)
        if (group->getGroupName() == name) return group;
    return nullptr;
}

bool TMXTiledMap::getPropertiesForGID(int gid, const ValueMap** value) const {
    // The cast lets a number whose top flag bit makes it a negative int reach tmxTileNumber with
    // its bits unchanged.
    const ValueMap* found = map_->tileProperties(tmxTileNumber(static_cast<uint32_t>(gid)));
    if (value) *value = found;
    return found != nullptr;
}

ValueMap TMXTiledMap::getPropertiesForGID(int gid) const {
    const ValueMap* found = nullptr;
    return getPropertiesForGID(gid, &found) ? *found : ValueMap();
}

}  // namespace engine
