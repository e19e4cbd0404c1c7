#pragma once
// The menus' only way to the leaderboard: its background instance (made by the splash screen, kept for
// the whole run, used by the main menu for the player's rank and device key) and the leaderboard
// screen that the main menu's button pushes.
namespace LeaderboardLink {

// Makes the background instance (once) and asks for a device key when the player has none.
void startBackground();
// The player's rank; the answer comes back as "rankupdate".
void requestRank();
// A device key for a player who has none.
void requestDeviceKey();
// Pushes the leaderboard over the running scene.
void show();

}  // namespace LeaderboardLink
