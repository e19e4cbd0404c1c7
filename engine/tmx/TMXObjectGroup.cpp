/*
 * Turns one parsed object group into a Ref object that answers lookups by name. The objects are
 * converted to property maps once, in create(), so later lookups only read stored maps.
 */
#include "engine/tmx/TMXObjectGroup.h"

namespace engine {

TMXObjectGroup* TMXObjectGroup::create(const TmxObjectGroup& data) {
    auto* group = new TMXObjectGroup();
    group->name_ = data.name;
    group->properties_ = data.properties;
    group->objects_.reserve(data.objects.size());
    for (const TmxObject& object : data.objects) group->objects_.push_back(objectValues(object));
    // Nothing here keeps a reference, so a caller that stores the group must retain it.
    group->autorelease();
    return group;
}

ValueMap TMXObjectGroup::objectValues(const TmxObject& object) {
    return tmxObjectValues(object);
}

ValueMap TMXObjectGroup::getObject(const std::string& name) const {
    for (const ValueMap& object : objects_) {
        const auto it = object.find("name");
        if (it != object.end() && it->second.asString() == name) return object;
    }
    return ValueMap();
}

}  // namespace engine
