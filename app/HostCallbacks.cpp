// The native methods of com.zq.nw.DOZav: the host's reports, turned into named events. The host calls
// them on the engine's main thread (the desktop host queues its own threads' calls for the frame loop),
// so handlers run synchronously here and nothing is locked.
#include <jni.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

#include "app/GameEvents.h"
#include "app/gameData.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/events/NotificationCenter.h"

namespace {

const char* const kTag = "JavaInvoke";

// A Java string copied into a standard string; null is the empty text.
std::string toStdString(JNIEnv* env, jstring str) {
    std::string text;
    if (!env || !str) return text;
    if (const char* chars = env->GetStringUTFChars(str, nullptr)) {
        text.assign(chars, static_cast<size_t>(env->GetStringUTFLength(str)));
        env->ReleaseStringUTFChars(str, chars);
    }
    return text;
}

// The payload is taken literally: it is never used as a format. The autorelease pool keeps it alive
// until every handler has run.
void post(const char* name, const std::string& text) {
    engine::NotificationCenter::getInstance().postNotification(name, engine::RefString::create(text));
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_zq_nw_DOZav_ApiLaunchMenuScreen(JNIEnv* env, jclass, jstring text) {
    post(GameEvents::gotoMenuScreen, toStdString(env, text));
}

JNIEXPORT void JNICALL Java_com_zq_nw_DOZav_ApiInAppAdResponse(JNIEnv* env, jclass, jstring coins) {
    post(GameEvents::assignInAppAds, toStdString(env, coins));
}

JNIEXPORT void JNICALL Java_com_zq_nw_DOZav_ApiNetworkConnect(JNIEnv*, jclass, jboolean connected) {
    post(GameEvents::networkConnection, connected ? "1" : "0");
}

JNIEXPORT void JNICALL Java_com_zq_nw_DOZav_ApiRankUpdate(JNIEnv* env, jclass, jstring rank, jint op) {
    const std::string text = toStdString(env, rank);
    // Written before posting, so it appears even when no screen observes the rank.
    PK_LOGD(kTag, "Rank success: op: %d %s", static_cast<int>(op), text.c_str());
    post(GameEvents::rankUpdate, text);
}

JNIEXPORT void JNICALL Java_com_zq_nw_DOZav_ApiStartChallenge(JNIEnv*, jclass, jstring) {
    gameData::getData()->save();
    engine::NotificationCenter::getInstance().postNotification(GameEvents::challengeStart, nullptr);
}

JNIEXPORT void JNICALL Java_com_zq_nw_DOZav_ApiLoginResult(JNIEnv* env, jclass, jstring userId, jstring,
                                                           jstring playerId, jboolean success) {
    // The password text is deliberately never read: it is not kept anywhere.
    const char* payload = "0";
    if (success) {
        gameData* data = gameData::getData();
        data->uid = toStdString(env, userId);
        data->pwd.clear();
        data->pid = toStdString(env, playerId);
        data->save();
        payload = "1";
    }
    post(GameEvents::userLoggedIn, payload);
}

JNIEXPORT jstring JNICALL Java_com_zq_nw_DOZav_ApiOnBackup(JNIEnv* env, jclass) {
    return env->NewStringUTF("");
}

JNIEXPORT void JNICALL Java_com_zq_nw_DOZav_ApiHTTPResponse(JNIEnv* env, jclass, jstring command,
                                                            jstring body) {
    const std::string commandText = toStdString(env, command);
    const std::string data = toStdString(env, body);
    // The host's log shows the body (cut short, secrets masked); here only its size, so that an answer
    // is written to the log once however many parts of the core read it.
    PK_LOGD(kTag, "CPP call success: %s, %zu bytes", commandText.c_str(), data.size());
    // A transfer that produced no body is not reported: the waiting screen keeps waiting.
    if (data.empty()) return;

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("data");
    writer.String(data.c_str(), static_cast<rapidjson::SizeType>(data.size()));
    writer.Key("command");
    writer.String(commandText.c_str(), static_cast<rapidjson::SizeType>(commandText.size()));
    writer.EndObject();
    const std::string envelope(buffer.GetString(), buffer.GetSize());
    PK_LOGD(kTag, "httpresponse: %s", commandText.c_str());
    post(GameEvents::httpResponse, envelope);
}

// Reports the core takes no action on.
JNIEXPORT void JNICALL Java_com_zq_nw_DOZav_ApiScoreRestore(JNIEnv*, jclass, jstring) {}
JNIEXPORT void JNICALL Java_com_zq_nw_DOZav_ApiScoreUpdate(JNIEnv*, jclass, jstring) {}
JNIEXPORT void JNICALL Java_com_zq_nw_DOZav_ApiCoinUpdate(JNIEnv*, jclass, jstring) {}
JNIEXPORT void JNICALL Java_com_zq_nw_DOZav_ApiMiniGameDisabled(JNIEnv*, jclass, jstring) {}

}  // extern "C"
