#pragma once
// The first screen: the loading picture and its animated indicator while the game sets up its sound,
// asks for the referral key and the leaderboard identity, and waits (about 12 s at most) for the host's
// app-open ad. It then leaves for the main menu, or for the cross-promotion screen when no ad comes.
#include "ui/GraphicsBase.h"

class LeaderboardScene;

class SplashScene : public GraphicsBase {
public:
    static SplashScene* create();
    bool init() override;

    // Every 2 s: asks the host whether its app-open ad is ready.
    void checkAdAvailable(float dt);
    // "gotoMenuScreen" (the app-open ad has closed), or no app-open ads at all.
    void gotoMenuScreen(engine::Ref* payload);

    // The last answer of the host's app-open ad question; -1 before the first.
    int adState = -1;
    int pollCount = 0;

    // The leaderboard's background instance, kept for the whole run; never shown.
    static LeaderboardScene* leaderboard;

protected:
    SplashScene() = default;
    ~SplashScene() override;

private:
    bool leaving = false;
};
