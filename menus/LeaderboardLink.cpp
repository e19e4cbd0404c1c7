/*
 * Gives the menus one background LeaderboardScene, kept in SplashScene::leaderboard, for rank and
 * key requests, which do nothing until it exists; show opens the visible screen separately.
 */
#include "menus/LeaderboardLink.h"

#include "app/gameData.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "menus/SplashScene.h"
#include "online/LeaderboardScene.h"

namespace LeaderboardLink {

void startBackground() {
    // The background instance has no screen (UIType 3); it lives for the whole run.
    LeaderboardScene::UIType = 3;
    if (!SplashScene::leaderboard) {
        SplashScene::leaderboard = LeaderboardScene::create();
        // This reference keeps the instance alive, since it is not added to any node here.
        if (SplashScene::leaderboard) SplashScene::leaderboard->retain();
    }
    if (SplashScene::leaderboard && gameData::getData()->devid.empty())
        SplashScene::leaderboard->getUniqueKey();
}

void requestRank() {
    if (SplashScene::leaderboard) SplashScene::leaderboard->getMyLeaderboardRank();
}

void requestDeviceKey() {
    if (SplashScene::leaderboard) SplashScene::leaderboard->getUniqueKey();
}

void show() {
    // UIType is static, so the mode is set before the scene is made.
    LeaderboardScene::UIType = 0;
    if (engine::Scene* scene = LeaderboardScene::scene()) engine::Director::getInstance()->pushScene(scene);
}

}  // namespace LeaderboardLink
