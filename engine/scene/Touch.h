#pragma once
// One finger (or the mouse) on the screen. Locations are in design units: getLocation() with the
// origin at the bottom-left (engine coordinates), getLocationInView() with the origin at the top-left.
#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"

namespace engine {

class Touch : public Ref {
public:
    Touch() = default;
    int getID() const { return id_; }
    Vec2 getLocation() const;
    Vec2 getPreviousLocation() const;
    Vec2 getStartLocation() const;
    Vec2 getLocationInView() const { return point_; }
    Vec2 getPreviousLocationInView() const { return previousPoint_; }
    Vec2 getStartLocationInView() const { return startPoint_; }
    Vec2 getDelta() const { return getLocation() - getPreviousLocation(); }

    // Set by the dispatcher: viewPoint is top-left based.
    void setTouchInfo(int id, const Vec2& viewPoint, bool start);

private:
    int id_ = 0;
    Vec2 point_, previousPoint_, startPoint_;
};

}  // namespace engine
