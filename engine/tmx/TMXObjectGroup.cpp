#include "engine/tmx/TMXObjectGroup.h"

namespace engine {

TMXObjectGroup* TMXObjectGroup::create(const TmxObjectGroup& data) {
    auto* group = new TMXObjectGroup();
    group->name_ = data.name;
    group->properties_ = data.properties;
    group->objects_.reserve(data.objects.size());
    for (const TmxObject& object : data.objects) group->objects_.push_back(objectValues(object));
    group->autorelease();
    return group;
}

ValueMap TMXObjectGroup::objectValues(const TmxObject& object) {
    ValueMap values = object.properties;
    values["name"] = Value(object.name);
    // An object without a type (class) of its own keeps a custom property of that name: maps made
    // with either habit give their birds a type.
    if (!object.type.empty() || values.find("type") == values.end()) values["type"] = Value(object.type);
    values["x"] = Value(object.x);
    values["y"] = Value(object.y);
    values["width"] = Value(object.width);
    values["height"] = Value(object.height);
    values["id"] = Value(object.id);
    if (object.gid != 0) values["gid"] = Value(std::to_string(object.gid));
    return values;
}

ValueMap TMXObjectGroup::getObject(const std::string& name) const {
    for (const ValueMap& object : objects_) {
        const auto it = object.find("name");
        if (it != object.end() && it->second.asString() == name) return object;
    }
    return ValueMap();
}

}  // namespace engine
