#pragma once
// The game's state: progress, the running level's counters, switches, account and referral values,
// and the run-time flags. One instance per process, created on first use by getData(), which loads
// every persisted value from the settings store.
#include <string>

#include "engine/base/Ref.h"

class gameData : public engine::Ref {
public:
    // Build-time identity and switches.
    static const char* const gameName;
    // The game's identifier in the referral requests; the score requests use gameName.
    static const char* const referralGame;
    static const char* const packageID;
    static const int DownloadMarket;
    static const bool bAdSupported;

    // The singleton; created and loaded on the first call.
    static gameData* getData();

    // Reads every persisted key and applies the sound switches.
    void load();
    // Writes the persisted fields (not the referral values set by the service) and flushes the store.
    void save();
    // The master sound switch: off shuts the audio down, on sets the volumes and restarts the music.
    void setSound(bool on);

    // "httpresponse" handler: takes the answers to the two referral requests, ignores every other.
    void appSettingsParse(engine::Ref* payload);
    // "assigninappads" handler: the coins of a watched video, credited and saved once, whichever
    // screen is showing when the host reports them.
    void creditVideoReward(engine::Ref* payload);
    // True once when a video's coins have come that the main menu has not announced yet.
    bool takeVideoRewardNotice();
    // Service requests for the player's referral key and for waiting referral coins; GAME is the
    // game's referral identifier.
    static void getReferralKey(const std::string& game);
    static void getReferralBonus(const std::string& game, const std::string& key);

    // The worlds, and the levels of each: 24 in world 4, 16 in the others.
    static constexpr int worldCount = 6;
    static int levelsIn(int world) { return world == 4 ? 24 : 16; }

    // The settings key of a per-level value: prefix + level in world 1, prefix + world + level in the
    // others ("obtnxplvl5", "obtnxplvl410").
    static std::string levelKey(const std::string& prefix, int world, int level) {
        if (world == 1) return prefix + std::to_string(level);
        return prefix + std::to_string(world) + std::to_string(level);
    }

    int theme = 1;
    int curTheme = 1;
    int level = 1;
    int curLevel = 0;
    int credits = 500;
    int bullets = 0;
    double bonustime = 0.0;
    int lives = 0;
    int checkPoint = -1;
    bool soundeffect = true;
    bool music = true;
    bool sound = true;
    bool noti = true;
    float musicvol = 0.5f;
    float effectvol = 0.5f;
    std::string pid;
    std::string uid;
    std::string pwd;
    std::string pname;
    std::string devid;
    std::string name;
    std::string city;
    std::string country;
    bool bPaused = false;
    std::string referralkey;
    std::string referraluid;
    int referralbonus = 0;
    int bonustype = 1;
    int perReferralBonus = 5;
    bool bActive = true;
    bool bAppOpenAd = false;
    // Coins of a watched video not yet announced by the main menu.
    int videoRewardUnannounced = 0;

private:
    gameData() = default;
    ~gameData() override = default;
};
