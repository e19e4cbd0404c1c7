#pragma once
// The level selection of the chosen world. (For now a stand-in that names itself in the log; the real
// screen comes with the menus.)
#include "ui/GraphicsBase.h"

class Levelscene : public GraphicsBase {
public:
    static Levelscene* create();
    bool init() override;

    // Stars (1 to 3) earned in level N of the selected world, from its stored and maximum experience.
    static int getStars(int n);

protected:
    Levelscene() = default;
};
