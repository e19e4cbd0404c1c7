#pragma once
// The main menu. (For now a stand-in that names itself in the log; the real screen comes with the
// menus.)
#include "ui/GraphicsBase.h"

class MainmenuScene : public GraphicsBase {
public:
    static MainmenuScene* create();
    bool init() override;

protected:
    MainmenuScene() = default;
};
