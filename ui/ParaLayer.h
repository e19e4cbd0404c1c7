#pragma once
// The still picture behind a level's tile map: the bottom layer of every level's scene.
#include "ui/GraphicsBase.h"

class ParaLayer : public GraphicsBase {
public:
    static ParaLayer* create();
    bool init() override;

protected:
    ParaLayer() = default;
};
