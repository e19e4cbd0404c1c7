#pragma once
// The names of the game's events on the notification centre. Payloads are engine string objects (or
// nothing); numbers travel as decimal text.
namespace GameEvents {

// The service's answer to a request: JSON text {"data": response body, "command": request's command}.
inline constexpr const char* httpResponse = "httpresponse";
// A touch-control action for the level: "left", "right", "jumpa", "shoot" or "walkstop".
inline constexpr const char* performAction = "performaction";
// The host's app-open ad has closed; the splash screen moves on.
inline constexpr const char* gotoMenuScreen = "gotoMenuScreen";
// "1" after a verified login, "0" after a failed one.
inline constexpr const char* userLoggedIn = "userloggedin";
// "0" makes the leaderboard's submit page inactive while the account dialog is open, "1" active again.
inline constexpr const char* enableDisableLead = "enabledisbalelead";
// The player's rank as text.
inline constexpr const char* rankUpdate = "rankupdate";
// A referral bonus is waiting (empty payload).
inline constexpr const char* referralAvailable = "referralAvailable";
// Coins earned by a watched rewarded video, as decimal text.
inline constexpr const char* assignInAppAds = "assigninappads";

// Posted, but nobody in the game listens; the names are reserved.
inline constexpr const char* networkConnection = "networkconnection";          // "1" connected, "0" not
inline constexpr const char* challengeStart = "challengestart";                // no payload
inline constexpr const char* enableDisableControls = "enableDisableControls";  // "0" or "1"
inline constexpr const char* updateInventory = "updateinventory";              // restored coin balance

}  // namespace GameEvents
