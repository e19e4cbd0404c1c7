#pragma once
// An object group of a tile map: its objects as property maps, in file order.
//
// Each object's map holds its own properties, then "name", "type", "x", "y", "width", "height" and
// "id" (and "gid" for a tile object), which win over properties of the same name (an empty type
// leaves a "type" property as it is). "x" and "y" are the
// object's bottom-left corner in the level frame (origin at the map's bottom-left corner, y up); see
// TmxMap.h for exactly what is converted.
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Value.h"
#include "engine/tmx/TmxMap.h"

namespace engine {

class TMXObjectGroup : public Ref {
public:
    static TMXObjectGroup* create(const TmxObjectGroup& data);

    const std::string& getGroupName() const { return name_; }
    const ValueMap& getProperties() const { return properties_; }
    // The property, or the empty value.
    Value getProperty(const std::string& name) const { return valueOrEmpty(properties_, name); }
    const std::vector<ValueMap>& getObjects() const { return objects_; }
    // The first object of that name, or an empty map.
    ValueMap getObject(const std::string& name) const;

    // The property map of one object, as getObjects() holds it.
    static ValueMap objectValues(const TmxObject& object);

private:
    TMXObjectGroup() = default;
    std::string name_;
    ValueMap properties_;
    std::vector<ValueMap> objects_;
};

}  // namespace engine
