/*
 * Keeps the player's state in one object, filled from the settings store on the first getData()
 * and written back by save(). Loading also brings the audio in line with the stored switches.
 * After that the object listens for two events: answers from the service, of which it takes the
 * two referral ones, and coins earned by a video. Referral requests leave through javaInvoke and
 * are answered by an event matched on its command text, so the literals in the senders and in
 * appSettingsParse() must stay equal.
 */
#include "app/gameData.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <initializer_list>
#include <utility>

#include "app/GameEvents.h"
#include "app/gameSound.h"
#include "app/javaInvoke.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/JsonRead.h"
#include "engine/base/Utf8.h"
#include "engine/events/NotificationCenter.h"
#include "engine/store/SettingsStore.h"

const char* const gameData::gameName = "pemko";
const char* const gameData::referralGame = "rizir";
const char* const gameData::packageID = "var.ud.udivovivuz";
const int gameData::DownloadMarket = 1;
const bool gameData::bAdSupported = true;

namespace {
gameData* instance = nullptr;
}

gameData* gameData::getData() {
    if (!instance) {
        // The reference the object is born with is the singleton's own: it is never released, so the
        // state lives as long as the process.
        instance = new gameData();
        // Loading comes before the observers are added, so no handler can work on fields that have
        // not been read yet.
        instance->load();
        auto& centre = engine::NotificationCenter::getInstance();
        centre.addObserver(instance, PK_NOTIFICATION_HANDLER(gameData::appSettingsParse),
                           GameEvents::httpResponse);
        centre.addObserver(instance, PK_NOTIFICATION_HANDLER(gameData::creditVideoReward),
                           GameEvents::assignInAppAds);
    }
    return instance;
}

// Resets the per-run fields first, then reads the stored ones with the values a first start gets,
// such as level 1 and 500 credits. curLevel and videoRewardUnannounced are left alone, so a second
// load() would not drop a pending video notice.
void gameData::load() {
    bActive = true;
    bAppOpenAd = false;
    curTheme = 1;
    bullets = 0;
    bPaused = false;
    lives = 0;
    checkPoint = -1;

    auto& store = engine::SettingsStore::getInstance();
    level = store.getIntegerForKey("level", 1);
    credits = store.getIntegerForKey("credits", 500);
    theme = store.getIntegerForKey("theme", 1);
    bonustime = store.getDoubleForKey("bonustime", 0.0);
    soundeffect = store.getBoolForKey("soundeffect", true);
    music = store.getBoolForKey("music", true);
    sound = store.getBoolForKey("sound", true);
    noti = store.getBoolForKey("noti", true);
    musicvol = store.getFloatForKey("musicvol", 0.5f);
    effectvol = store.getFloatForKey("effectvol", 0.5f);
    pid = store.getStringForKey("pid");
    uid = store.getStringForKey("uid");
    pwd = store.getStringForKey("pwd");
    pname = store.getStringForKey("pname");
    devid = store.getStringForKey("devid");
    name = store.getStringForKey("name");
    city = store.getStringForKey("city");
    country = store.getStringForKey("country");
    referralkey = store.getStringForKey("referralkey");
    referraluid = store.getStringForKey("referraluid");
    bonustype = store.getIntegerForKey("bonustype", 1);
    referralbonus = store.getIntegerForKey("referralbonus", 0);
    perReferralBonus = store.getIntegerForKey("perReferralBonus", 5);

    if (name.empty()) name = "User";

    // Must follow the reading of music, which setSound() tests before it starts the track.
    // gameSound::bMusic still holds its earlier value at this point.
    setSound(sound);

    // Music switch.
    gameSound::bMusic = music;
    store.setBoolForKey("music", music);
    if (music) {
        if (gameSound::bMusic && gameSound::bSound) gameSound::playBackgroundMusic();
    } else {
        gameSound::stopBackgroundMusic();
    }

    // Effects follow the master switch: a stored "soundeffect" that disagrees with "sound" is corrected.
    soundeffect = sound;
    gameSound::bSound = sound;
    store.setBoolForKey("soundeffect", sound);
    auto& audio = engine::AudioEngine::getInstance();
    if (sound)
        audio.resumeAllEffects();
    else
        audio.pauseAllEffects();
}

// Of the referral values only referralbonus is written here. The key, the uid, the type and the
// amount per referral are stored by appSettingsParse() when they arrive.
void gameData::save() {
    auto& store = engine::SettingsStore::getInstance();
    store.setIntegerForKey("level", level);
    store.setIntegerForKey("theme", theme);
    store.setIntegerForKey("credits", credits);
    store.setDoubleForKey("bonustime", bonustime);
    store.setBoolForKey("noti", noti);
    store.setStringForKey("pid", pid);
    store.setStringForKey("uid", uid);
    store.setStringForKey("pwd", pwd);
    store.setStringForKey("devid", devid);
    store.setStringForKey("name", name);
    store.setStringForKey("city", city);
    store.setStringForKey("country", country);
    store.setStringForKey("pname", pname);
    store.setFloatForKey("musicvol", musicvol);
    store.setFloatForKey("effectvol", effectvol);
    store.setBoolForKey("music", music);
    store.setBoolForKey("sound", sound);
    store.setBoolForKey("soundeffect", soundeffect);
    store.setIntegerForKey("referralbonus", referralbonus);
    // Callers save right after a change (coins, a completed level): make it survive a crash now rather
    // than at the end of the frame. A failed write is logged by the store and stays pending.
    store.flush();
}

// Records the choice in the field, the static switch and the store before it touches the audio.
// With bSound already false, gameSound::play() returns before it reaches the engine that is being
// shut down.
void gameData::setSound(bool on) {
    sound = on;
    gameSound::bSound = on;
    auto& store = engine::SettingsStore::getInstance();
    store.setBoolForKey("sound", on);
    store.flush();
    if (!on) {
        engine::AudioEngine::end();
        return;
    }
    auto& audio = engine::AudioEngine::getInstance();
    // For effects this is only a starting volume: gameSound::play() compares it with effectvol and
    // sets that instead, so with the default setting the first effect changes 0.6 to 0.5.
    audio.setEffectsVolume(0.6f);
    audio.setBackgroundMusicVolume(0.6f);
    if (music && gameSound::bMusic && gameSound::bSound) gameSound::playBackgroundMusic();
    // The effects are decoded now, when sound comes on, never in the middle of play.
    gameSound::preloadEffects();
}

namespace {

// Members that are absent, null or of another type read as the default.
std::string stringMember(const rapidjson::Value& object, const char* name) {
    auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsString()) return std::string();
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

// IsInt() accepts only whole numbers that fit 32 bits: 5 is taken, while "5", 5.0 and 3000000000
// all give the default.
int intMember(const rapidjson::Value& object, const char* name, int defaultValue) {
    auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsInt()) return defaultValue;
    return it->value.GetInt();
}

// Writes the members as one flat JSON object of strings, for example {"game":"rizir"}, and hands
// it to the host under the command name. The writer escapes line breaks inside values, so the
// newline removal in executeHTTPRequest() cannot alter them.
void sendRequest(const char* command, const char* path,
                 std::initializer_list<std::pair<const char*, const std::string*>> members) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& member : members) {
        writer.Key(member.first);
        writer.String(member.second->c_str(), static_cast<rapidjson::SizeType>(member.second->size()));
    }
    writer.EndObject();
    javaInvoke::executeHTTPRequest(command, path, buffer.GetString());
}

}  // namespace

// Unwraps two layers of JSON: the envelope, and the service's body, which travels inside it as a
// string. Every check that fails returns before a field or the store is changed.
void gameData::appSettingsParse(engine::Ref* payload) {
    auto* text = dynamic_cast<engine::RefString*>(payload);
    if (!text) return;
    rapidjson::Document envelope;
    if (!engine::readJson(envelope, text->getString().c_str(), text->getString().size()) ||
        !envelope.IsObject())
        return;
    const std::string command = stringMember(envelope, "command");
    // Answers to other requests share this event; they are dropped before their bodies are parsed.
    if (command != "referralKey" && command != "referralbonus") return;

    rapidjson::Document body;
    const std::string data = stringMember(envelope, "data");
    // A body that is not a JSON object (or nests too deep) has no "success" status: a failure, which
    // changes nothing.
    if (!engine::readJson(body, data.c_str(), data.size()) || !body.IsObject() ||
        stringMember(body, "status") != "success")
        return;

    auto& store = engine::SettingsStore::getInstance();
    if (command == "referralKey") {
        // Kept in the settings: cut to what the service ever sends.
        referralkey = engine::cutUtf8(stringMember(body, "key"), 64);
        referraluid = engine::cutUtf8(stringMember(body, "uid"), 64);
        // A successful answer without these numbers sets both to 1, even if perReferralBonus was 5
        // from load().
        bonustype = intMember(body, "type", 1);
        perReferralBonus = intMember(body, "perreferral", 1);
        store.setStringForKey("referralkey", referralkey);
        store.setStringForKey("referraluid", referraluid);
        store.setIntegerForKey("bonustype", bonustype);
        store.setIntegerForKey("referralbonus", referralbonus);
        store.setIntegerForKey("perReferralBonus", perReferralBonus);
        store.flush();
        return;
    }
    referralbonus = intMember(body, "bonus", 0);
    perReferralBonus = intMember(body, "perreferral", 1);
    bonustype = intMember(body, "type", 1);
    store.setIntegerForKey("bonustype", bonustype);
    store.setIntegerForKey("perReferralBonus", perReferralBonus);
    if (referralbonus >= 1) store.setIntegerForKey("referralbonus", referralbonus);
    store.flush();
    // Posted after the flush, because handlers run synchronously and then find the values already
    // stored.
    if (referralbonus >= 1)
        engine::NotificationCenter::getInstance().postNotification(GameEvents::referralAvailable,
                                                                   engine::RefString::create(""));
}

// Adds the coins to the balance and to the tally for the menu: with 500 credits, a report of "50"
// leaves 550 and a tally of 50. Missing, zero and negative amounts change nothing.
void gameData::creditVideoReward(engine::Ref* payload) {
    auto* text = dynamic_cast<engine::RefString*>(payload);
    const int coins = text ? text->intValue() : 0;
    if (coins <= 0) return;
    credits += coins;
    videoRewardUnannounced += coins;
    // Saved before the sound is tried, so the coins are kept even when play() decides to stay
    // silent.
    save();
    gameSound::play(SoundEvent::CoinsCredited);
}

// Clears the whole tally at once, so two videos watched before the menu asks give one notice. The
// tally is not saved and ends with the process.
bool gameData::takeVideoRewardNotice() {
    if (videoRewardUnannounced <= 0) return false;
    videoRewardUnannounced = 0;
    return true;
}

void gameData::getReferralKey(const std::string& game) {
    sendRequest("referralKey", "/users.svc/Rest/key", {{"game", &game}});
}

void gameData::getReferralBonus(const std::string& game, const std::string& key) {
    sendRequest("referralbonus", "/users.svc/Rest/bonus", {{"game", &game}, {"key", &key}});
}
