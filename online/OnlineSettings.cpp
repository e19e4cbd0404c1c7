/*
 * Copies the settings into strings of this file and into the static key strings of LoginDialog and
 * LeaderboardScene, so that later reads do not go to the store. Before load() has run, both
 * getters return empty text.
 */
#include "online/OnlineSettings.h"

#include "engine/store/SettingsStore.h"
#include "online/LeaderboardScene.h"
#include "online/LoginDialog.h"

namespace {

std::string host;
std::string credential;

}  // namespace

namespace OnlineSettings {

void load() {
    auto& store = engine::SettingsStore::getInstance();
    host = store.getStringForKey(hostKey);
    credential = store.getStringForKey(credentialKey);
    LoginDialog::modulus = store.getStringForKey(accountModulusKey);
    LoginDialog::delement = store.getStringForKey(accountDelementKey);
    LeaderboardScene::modulus = store.getStringForKey(leaderModulusKey);
    LeaderboardScene::delement = store.getStringForKey(leaderDelementKey);
}

const std::string& serviceHost() {
    return host;
}

const std::string& serviceCredential() {
    return credential;
}

}  // namespace OnlineSettings
