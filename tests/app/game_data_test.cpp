/*
 * Tests how the shared game state moves between memory, the settings file and the audio engine,
 * and how answers from the service change it. Most tests put values into the store, call start to
 * load them, act on the state and then compare its fields with the store or with the file read
 * back from disk. The referral tests post "httpresponse" notifications instead and watch the
 * fields, the file and a listener. The state, the store and the audio engine are singletons shared
 * by all tests, so values have to be stored before start, and each test works on a new settings
 * file.
 */
#include <gtest/gtest.h>

#include "app/gameData.h"
#include "app/gameSound.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/FileUtils.h"
#include "engine/events/NotificationCenter.h"
#include "engine/store/SettingsStore.h"
#include "tests/app/TestData.h"

namespace {

using engine::AudioEngine;
using engine::SettingsStore;

class GameDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The game logic is under test, not the mixer: no device, and a music file that only has to
        // be found.
        AudioEngine::end();
        AudioEngine::setDeviceEnabled(false);
        temp.addResource("gfx/sfx/soli.mp3");
        engine::FileUtils::getInstance().setResourceRoot(temp.folder() + "/res");
        engine::FileUtils::getInstance().setSearchPaths({"gfx"});
    }
    void TearDown() override {
        AudioEngine::end();
        engine::AutoreleasePool::current().drain();  // as the frame loop does: payloads are freed
    }

    // The state as a start with the current store contents leaves it. The singleton exists once per
    // process, so a later test reloads it the way its first creation does.
    gameData* start() {
        gameData* data = gameData::getData();
        // On the very first call in the process, creating the singleton has already loaded it, so
        // the load here repeats that. In later tests this is the load that replaces the fields the
        // previous test left behind.
        data->load();
        return data;
    }

    // Bound before temp opens the new file, which does no harm: temp reopens the same singleton,
    // so the reference sees the new contents.
    SettingsStore& store = SettingsStore::getInstance();
    TempStore temp;
};

TEST_F(GameDataTest, FirstRunGivesTheDefaults) {
    gameData* data = start();
    EXPECT_EQ(data->theme, 1);
    EXPECT_EQ(data->level, 1);
    EXPECT_EQ(data->credits, 500);
    EXPECT_EQ(data->bonustime, 0.0);
    EXPECT_TRUE(data->sound);
    EXPECT_TRUE(data->music);
    EXPECT_TRUE(data->soundeffect);
    EXPECT_TRUE(data->noti);
    EXPECT_FLOAT_EQ(data->musicvol, 0.5f);
    EXPECT_FLOAT_EQ(data->effectvol, 0.5f);
    EXPECT_EQ(data->name, "User");
    EXPECT_EQ(data->pid, "");
    EXPECT_EQ(data->referralkey, "");
    EXPECT_EQ(data->perReferralBonus, 5);
    EXPECT_EQ(data->bonustype, 1);
    EXPECT_EQ(data->referralbonus, 0);
    // Run-time fields start from their load values.
    EXPECT_EQ(data->curTheme, 1);
    EXPECT_EQ(data->bullets, 0);
    EXPECT_EQ(data->lives, 0);
    EXPECT_EQ(data->checkPoint, -1);
    EXPECT_FALSE(data->bPaused);
    EXPECT_TRUE(data->bActive);
    EXPECT_FALSE(data->bAppOpenAd);
    EXPECT_TRUE(gameSound::bMusic);
    EXPECT_TRUE(gameSound::bSound);

    // Loading writes the switches it applies, and starts the music.
    EXPECT_TRUE(store.getBoolForKey("sound"));
    EXPECT_TRUE(store.getBoolForKey("music"));
    EXPECT_TRUE(store.getBoolForKey("soundeffect"));
    EXPECT_EQ(AudioEngine::getInstance().currentMusic(), "sfx/soli.mp3");
    EXPECT_TRUE(AudioEngine::getInstance().isBackgroundMusicPlaying());
    EXPECT_FALSE(AudioEngine::getInstance().effectsPaused());
}

TEST_F(GameDataTest, TheSingletonKeepsItsOwnReferenceAndListensForServiceAnswers) {
    gameData* data = gameData::getData();
    EXPECT_EQ(gameData::getData(), data);
    // A count of one means the singleton is held only by its own reference, and getting it twice
    // neither adds a reference nor registers a second observer.
    EXPECT_EQ(data->getReferenceCount(), 1u);
    EXPECT_EQ(engine::NotificationCenter::getInstance().observerCount("httpresponse"), 1u);
    // The handler does not act on answers to requests it did not send.
    int credits = data->credits;
    engine::NotificationCenter::getInstance().postNotification(
        "httpresponse", engine::RefString::create("{\"data\":\"{}\",\"command\":\"other\"}"));
    EXPECT_EQ(data->credits, credits);
}

TEST_F(GameDataTest, StoredValuesAreLoadedAndSavedUnderTheirKeys) {
    store.setIntegerForKey("level", 7);
    store.setIntegerForKey("theme", 3);
    store.setIntegerForKey("credits", 1234);
    // The fraction .25 is exact in binary, so the loaded value can be compared with plain
    // equality. A float near this size moves in steps of 128 and would lose the fraction, so the
    // check also shows that the value stays a double.
    store.setDoubleForKey("bonustime", 1766450000.25);
    store.setBoolForKey("noti", false);
    store.setFloatForKey("musicvol", 0.25f);
    store.setFloatForKey("effectvol", 0.75f);
    const char* texts[] = {"pid",  "uid",  "pwd",     "pname",       "devid",
                           "name", "city", "country", "referralkey", "referraluid"};
    // Each key gets a text of its own, such as "v-pid" for pid, so two fields loaded from each
    // other's keys would show up.
    for (const char* key : texts) store.setStringForKey(key, std::string("v-") + key);
    store.setIntegerForKey("bonustype", 2);
    store.setIntegerForKey("referralbonus", 15);
    store.setIntegerForKey("perReferralBonus", 8);

    gameData* data = start();
    EXPECT_EQ(data->level, 7);
    EXPECT_EQ(data->theme, 3);
    EXPECT_EQ(data->credits, 1234);
    EXPECT_EQ(data->bonustime, 1766450000.25);
    EXPECT_FALSE(data->noti);
    EXPECT_FLOAT_EQ(data->musicvol, 0.25f);
    EXPECT_FLOAT_EQ(data->effectvol, 0.75f);
    EXPECT_EQ(data->pid, "v-pid");
    EXPECT_EQ(data->uid, "v-uid");
    EXPECT_EQ(data->pwd, "v-pwd");
    EXPECT_EQ(data->pname, "v-pname");
    EXPECT_EQ(data->devid, "v-devid");
    EXPECT_EQ(data->name, "v-name");
    EXPECT_EQ(data->city, "v-city");
    EXPECT_EQ(data->country, "v-country");
    EXPECT_EQ(data->referralkey, "v-referralkey");
    EXPECT_EQ(data->referraluid, "v-referraluid");
    EXPECT_EQ(data->bonustype, 2);
    EXPECT_EQ(data->referralbonus, 15);
    EXPECT_EQ(data->perReferralBonus, 8);

    // Every persisted field changes; save writes the player's values and leaves the referral values,
    // which belong to the service's answers, as they are stored.
    data->level = 2;
    data->theme = 4;
    data->credits = 9;
    data->bonustime = 42.5;
    data->noti = true;
    data->pid = "p2";
    data->uid = "u2";
    data->pwd = "";
    data->devid = "d2";
    data->name = "Ann";
    data->city = "Graz";
    data->country = "AT";
    data->pname = "Annie";
    data->musicvol = 0.1f;
    data->effectvol = 0.2f;
    // Of the five referral fields changed here, save writes only this one: on disk 3 replaces 15.
    // The other four keep what was stored before, for example bonustype stays 2 although memory
    // now holds 9.
    data->referralbonus = 3;
    data->referralkey = "changed";
    data->referraluid = "changed";
    data->bonustype = 9;
    data->perReferralBonus = 99;
    data->lives = 2;
    data->curLevel = 6;
    data->save();

    // On disk at once, not only in memory.
    auto disk = temp.onDisk();
    EXPECT_EQ(disk["level"], "2");
    EXPECT_EQ(disk["theme"], "4");
    EXPECT_EQ(disk["credits"], "9");
    EXPECT_EQ(disk["bonustime"], "42.5");
    EXPECT_EQ(disk["noti"], "true");
    EXPECT_EQ(disk["pid"], "p2");
    EXPECT_EQ(disk["uid"], "u2");
    EXPECT_EQ(disk["pwd"], "");
    EXPECT_EQ(disk["devid"], "d2");
    EXPECT_EQ(disk["name"], "Ann");
    EXPECT_EQ(disk["city"], "Graz");
    EXPECT_EQ(disk["country"], "AT");
    EXPECT_EQ(disk["pname"], "Annie");
    // The volume is written with the digits a float needs. Widened to a double first, 0.1f would
    // come out as a longer number such as 0.10000000149.
    EXPECT_EQ(disk["musicvol"], "0.1");
    EXPECT_EQ(disk["effectvol"], "0.2");
    EXPECT_EQ(disk["referralbonus"], "3");
    EXPECT_EQ(disk["referralkey"], "v-referralkey");
    EXPECT_EQ(disk["referraluid"], "v-referraluid");
    EXPECT_EQ(disk["bonustype"], "2");
    EXPECT_EQ(disk["perReferralBonus"], "8");
    // Run-time fields are never persisted.
    EXPECT_EQ(disk.count("lives"), 0u);
    EXPECT_EQ(disk.count("curLevel"), 0u);
    // The store keeps a type beside each value, and a save must not change it: the time stays a
    // double and the volume a float.
    EXPECT_EQ(store.typeForKey("bonustime"), SettingsStore::ValueType::Double);
    EXPECT_EQ(store.typeForKey("musicvol"), SettingsStore::ValueType::Float);
}

TEST_F(GameDataTest, SaveOnAFirstRunWritesNoReferralDefaults) {
    gameData* data = start();
    // The new value 7 lives in memory only, since save leaves this key alone; not even the default
    // 5 reaches the file.
    data->perReferralBonus = 7;
    data->save();
    auto disk = temp.onDisk();
    // Counting the keys tells a missing one from an empty one, which the index operator of the map
    // would not: it gives an empty string for both.
    EXPECT_EQ(disk.count("perReferralBonus"), 0u);
    EXPECT_EQ(disk.count("bonustype"), 0u);
    EXPECT_EQ(disk.count("referralkey"), 0u);
    EXPECT_EQ(disk.count("referraluid"), 0u);
    EXPECT_EQ(disk["referralbonus"], "0");
}

TEST_F(GameDataTest, AnEmptyNameIsReadAsUserAndWrittenBackAtTheNextSave) {
    store.setStringForKey("name", "");
    gameData* data = start();
    EXPECT_EQ(data->name, "User");
    // The fallback "absent" would come back if the key were missing, so an empty result proves
    // that loading replaced the name in memory only and left the stored one as it was.
    EXPECT_EQ(store.getStringForKey("name", "absent"), "");
    data->save();
    EXPECT_EQ(temp.onDisk()["name"], "User");
}

// The stored effects switch has no say at load: the master switch overwrites it both in memory and
// in the store. With effects off and sound on, effects end up on; with effects on and sound off,
// they end up off.
TEST_F(GameDataTest, TheEffectsSwitchFollowsTheMasterSwitchAtLoad) {
    struct Case {
        bool storedEffects, storedSound;
    } cases[] = {{false, true}, {true, false}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "soundeffect " << c.storedEffects << " sound " << c.storedSound);
        store.setBoolForKey("soundeffect", c.storedEffects);
        store.setBoolForKey("sound", c.storedSound);
        gameData* data = start();
        EXPECT_EQ(data->soundeffect, c.storedSound);
        // The fallback is the opposite of the expected value, so a key that was not written fails
        // the check.
        EXPECT_EQ(store.getBoolForKey("soundeffect", !c.storedSound), c.storedSound);
        EXPECT_EQ(gameSound::bSound, c.storedSound);
        EXPECT_EQ(AudioEngine::getInstance().effectsPaused(), !c.storedSound);
        // The music switch is not stored here and so defaults to on, which leaves the master
        // switch alone to decide whether music plays.
        EXPECT_EQ(AudioEngine::getInstance().isBackgroundMusicPlaying(), c.storedSound);
    }
}

TEST_F(GameDataTest, MusicOffAtLoadKeepsTheMusicStopped) {
    store.setBoolForKey("music", false);
    gameData* data = start();
    EXPECT_FALSE(data->music);
    EXPECT_FALSE(gameSound::bMusic);
    EXPECT_FALSE(AudioEngine::getInstance().isBackgroundMusicPlaying());
    // The master switch turned on again does not start music that is switched off.
    data->setSound(true);
    EXPECT_FALSE(AudioEngine::getInstance().isBackgroundMusicPlaying());
}

TEST_F(GameDataTest, TheMasterSwitchSilencesAndRestarts) {
    gameData* data = start();
    ASSERT_TRUE(AudioEngine::getInstance().isBackgroundMusicPlaying());

    data->setSound(false);
    EXPECT_FALSE(data->sound);
    EXPECT_FALSE(gameSound::bSound);
    // The switch reaches the file without a call to save.
    EXPECT_EQ(temp.onDisk()["sound"], "false");
    EXPECT_FALSE(AudioEngine::getInstance().isBackgroundMusicPlaying());
    // An empty name means the music was stopped and let go, not paused, so switching on again has
    // to start the file anew.
    EXPECT_EQ(AudioEngine::getInstance().currentMusic(), "");

    data->setSound(true);
    EXPECT_TRUE(data->sound);
    EXPECT_TRUE(gameSound::bSound);
    EXPECT_EQ(temp.onDisk()["sound"], "true");
    EXPECT_TRUE(AudioEngine::getInstance().isBackgroundMusicPlaying());
    EXPECT_EQ(AudioEngine::getInstance().currentMusic(), "sfx/soli.mp3");
    // Switching on sets both volumes to 0.6, not to the 0.5 that musicvol and effectvol hold after
    // a first run.
    EXPECT_FLOAT_EQ(AudioEngine::getInstance().getBackgroundMusicVolume(), 0.6f);
    EXPECT_FLOAT_EQ(AudioEngine::getInstance().getEffectsVolume(), 0.6f);
}

// The key is the prefix, then the world unless it is 1, then the level, joined without a separator
// or padding. World 4, level 10 gives "410" after the prefix, while world 1, level 5 gives just
// "5". Progress is looked up by these texts, so changing their form would lose sight of values
// already stored.
TEST(GameDataLevelKey, WorldOneHasNoWorldNumber) {
    struct Case {
        const char* prefix;
        int world, level;
        const char* key;
    } cases[] = {
        {"obtnxplvl", 1, 5, "obtnxplvl5"}, {"obtnxplvl", 4, 10, "obtnxplvl410"},
        {"txplvl", 1, 7, "txplvl7"},       {"txplvl", 3, 12, "txplvl312"},
        {"flaglvl", 1, 10, "flaglvl10"},   {"timelvl", 6, 1, "timelvl61"},
    };
    for (const Case& c : cases) EXPECT_EQ(gameData::levelKey(c.prefix, c.world, c.level), c.key);
}

TEST(GameSoundTest, TheMusicLivesInTheSoundFolder) {
    EXPECT_STREQ(gameSound::pref, "sfx/");
    EXPECT_EQ(gameSound::backgroundMusicPath(), "sfx/soli.mp3");
}

}  // namespace

namespace {

// Counts "referralAvailable" posts.
class ReferralListener : public engine::Ref {
public:
    ReferralListener() {
        engine::NotificationCenter::getInstance().addObserver(
            this, PK_NOTIFICATION_HANDLER(ReferralListener::onReferral), "referralAvailable");
    }
    // Listeners are local variables in the tests, so they have to unregister as they go; a later
    // post would otherwise call into a dead object.
    ~ReferralListener() override { engine::NotificationCenter::getInstance().removeAllObservers(this); }
    void onReferral(engine::Ref* payload) {
        ++posts;
        // The cast gives null both for a null payload and for one of another type, and both are
        // recorded as "(none)". An empty lastPayload after a post therefore means that a string
        // was sent and that it was empty.
        auto* text = dynamic_cast<engine::RefString*>(payload);
        lastPayload = text ? text->getString() : "(none)";
    }
    int posts = 0;
    std::string lastPayload;
};

// Wraps an answer the way the service's envelope does: the body is JSON carried as a string inside
// other JSON. The body {"bonus":0} with the command referralbonus becomes
// {"data":"{\"bonus\":0}","command":"referralbonus"}. The command is put in as it is, so it must
// not contain quotes or backslashes.
void postResponse(const std::string& command, const std::string& body) {
    std::string envelope = "{\"data\":\"";
    for (char c : body) {
        // Quotes and backslashes need a backslash in front, or the data string would end at the
        // first quote of the body. Control characters are not escaped, so bodies must not contain
        // them.
        if (c == '"' || c == '\\') envelope += '\\';
        envelope += c;
    }
    envelope += "\",\"command\":\"" + command + "\"}";
    engine::NotificationCenter::getInstance().postNotification("httpresponse",
                                                               engine::RefString::create(envelope));
    engine::AutoreleasePool::current().drain();
}

TEST_F(GameDataTest, AReferralKeyAnswerIsStoredAtOnce) {
    gameData* data = start();
    // Set in memory and not saved by the test, so finding 4 on disk below shows that handling a
    // key answer also writes the bonus.
    data->referralbonus = 4;
    postResponse("referralKey", R"({"status":"success","key":"K7","uid":"U9","type":2,"perreferral":10})");
    EXPECT_EQ(data->referralkey, "K7");
    EXPECT_EQ(data->referraluid, "U9");
    EXPECT_EQ(data->bonustype, 2);
    EXPECT_EQ(data->perReferralBonus, 10);
    auto disk = temp.onDisk();
    EXPECT_EQ(disk["referralkey"], "K7");
    EXPECT_EQ(disk["referraluid"], "U9");
    EXPECT_EQ(disk["bonustype"], "2");
    EXPECT_EQ(disk["perReferralBonus"], "10");
    EXPECT_EQ(disk["referralbonus"], "4");

    // Absent numbers take their defaults.
    postResponse("referralKey", R"({"status":"success","key":"K8","uid":"U9"})");
    // Missing numbers do not keep the 2 and 10 of the answer before. Both become 1, which for
    // perReferralBonus is not the 5 of a first run.
    EXPECT_EQ(data->bonustype, 1);
    EXPECT_EQ(data->perReferralBonus, 1);

    // A key longer than the service ever sends is cut before it reaches the settings.
    postResponse("referralKey",
                 R"({"status":"success","key":")" + std::string(1 << 20, 'k') + R"(","uid":"U9"})");
    // Of the 1,048,576 characters sent, the first 64 remain, in memory as well as on disk.
    EXPECT_EQ(data->referralkey, std::string(64, 'k'));
    EXPECT_EQ(temp.onDisk()["referralkey"], std::string(64, 'k'));
}

TEST_F(GameDataTest, AReferralBonusIsOfferedOnlyWhenThereIsOne) {
    gameData* data = start();
    ReferralListener listener;

    // A bonus of zero still updates the type and the amount per referral and stores both, but it
    // writes no bonus key and notifies nobody.
    postResponse("referralbonus", R"({"status":"success","bonus":0,"type":3,"perreferral":6})");
    EXPECT_EQ(data->bonustype, 3);
    EXPECT_EQ(data->perReferralBonus, 6);
    EXPECT_EQ(listener.posts, 0);
    auto disk = temp.onDisk();
    EXPECT_EQ(disk["bonustype"], "3");
    EXPECT_EQ(disk["perReferralBonus"], "6");
    EXPECT_EQ(disk.count("referralbonus"), 0u);

    postResponse("referralbonus", R"({"status":"success","bonus":25})");
    EXPECT_EQ(data->referralbonus, 25);
    EXPECT_EQ(temp.onDisk()["referralbonus"], "25");
    EXPECT_EQ(listener.posts, 1);
    // The post carries an empty string and not the amount; a listener reads that from
    // referralbonus, which already holds 25.
    EXPECT_EQ(listener.lastPayload, "");
}

// Only a status of exactly "success" together with a known command has an effect: a missing status
// or "SUCCESS" in capitals counts as a failure. The state is loaded once before the loop, so a
// change made by one case would also show in those after it.
TEST_F(GameDataTest, FailedForeignOrBrokenAnswersChangeNothing) {
    gameData* data = start();
    ReferralListener listener;
    struct Case {
        const char* command;
        std::string body;
    } cases[] = {
        {"referralKey", R"({"status":"failure","key":"X","uid":"Y"})"},
        {"referralKey", R"({"key":"X","uid":"Y"})"},
        {"referralbonus", R"({"status":"SUCCESS","bonus":50})"},
        {"referralbonus", "not json"},
        {"login", R"({"status":"success","key":"X","bonus":50})"},
        // Nested deeper than any answer: refused as a whole, however sound the rest.
        {"referralbonus",
         R"({"status":"success","bonus":50,"x":)" + std::string(40, '[') + std::string(40, ']') + "}"},
        // Deep enough to overflow the stack of a reader that recurses.
        {"referralKey", std::string(200000, '[')},
    };
    for (const Case& c : cases) {
        // The trace is cut to 80 characters, so a failure does not print the body of 200,000
        // brackets.
        SCOPED_TRACE(c.body.substr(0, 80));
        postResponse(c.command, c.body);
        EXPECT_EQ(data->referralkey, "");
        EXPECT_EQ(data->referralbonus, 0);
        EXPECT_EQ(data->bonustype, 1);
        EXPECT_EQ(data->perReferralBonus, 5);
    }
    // Payloads that are no envelope at all.
    engine::NotificationCenter::getInstance().postNotification("httpresponse", nullptr);
    // This payload is valid JSON but an array, so it has no command or data to read.
    engine::NotificationCenter::getInstance().postNotification("httpresponse",
                                                               engine::RefString::create("[1,2]"));
    EXPECT_EQ(listener.posts, 0);
    EXPECT_EQ(temp.onDisk().count("referralkey"), 0u);
}

}  // namespace
