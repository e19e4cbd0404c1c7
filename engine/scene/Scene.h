#pragma once
// The root of a drawn tree: the director runs one scene at a time. Its size is the visible size.
#include "engine/scene/Node.h"

namespace engine {

class Scene : public Node {
public:
    static Scene* create();
    bool init() override;

protected:
    Scene() = default;
};

}  // namespace engine
