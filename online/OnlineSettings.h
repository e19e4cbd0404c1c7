#pragma once
// Where the online screens get their configuration: the game service's host name, the service
// credential and the two key pairs that the host's encryption uses. None of them is built into the
// code; they are settings, read from the settings store when the program loads (the desktop's
// `./run play` writes the ones its local service was started with).
#include <string>

namespace OnlineSettings {

// Settings-store keys.
inline constexpr const char* hostKey = "service.host";
inline constexpr const char* credentialKey = "service.credential";
inline constexpr const char* accountModulusKey = "service.account.modulus";
inline constexpr const char* accountDelementKey = "service.account.delement";
inline constexpr const char* leaderModulusKey = "service.leaderboard.modulus";
inline constexpr const char* leaderDelementKey = "service.leaderboard.delement";

// Reads the settings into LoginDialog::modulus/delement, LeaderboardScene::modulus/delement and the
// values below. Called once at start-up; a missing setting reads as the empty text.
void load();

const std::string& serviceHost();
const std::string& serviceCredential();

}  // namespace OnlineSettings
