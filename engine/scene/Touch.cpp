#include "engine/scene/Touch.h"

#include "engine/scene/Director.h"

namespace engine {

static Vec2 toEngine(const Vec2& view) {
    // View points are from the top-left of the design area; engine points from its bottom-left.
    return Vec2(view.x, Director::getInstance()->getWinSize().height - view.y);
}

Vec2 Touch::getLocation() const {
    return toEngine(point_);
}
Vec2 Touch::getPreviousLocation() const {
    return toEngine(previousPoint_);
}
Vec2 Touch::getStartLocation() const {
    return toEngine(startPoint_);
}

void Touch::setTouchInfo(int id, const Vec2& viewPoint, bool start) {
    id_ = id;
    if (start) {
        startPoint_ = previousPoint_ = point_ = viewPoint;
    } else {
        previousPoint_ = point_;
        point_ = viewPoint;
    }
}

}  // namespace engine
