// The online core on arbitrary bytes. The first byte picks what is fed:
//   0: base64_decode — the bytes it yields encode and decode back to themselves;
//   1: parseHTTPData — the body is never longer than the raw text;
//   2+: an "httpresponse" for one of the commands, with the rest as the response body, delivered to an
//       open leaderboard with a list page, the background instance, an account panel and the game state.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/GameEvents.h"
#include "app/gameData.h"
#include "app/javaInvoke.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/events/NotificationCenter.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/store/SettingsStore.h"
#include "online/LeaderboardScene.h"
#include "online/LoginDialog.h"
#include "online/base64.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"

namespace {

const char* const kCommands[] = {"devkey",        "myrank",      "topscores",    "backup",   "activate",
                                 "restore",       "profile",     "login",        "pwdreset", "account",
                                 "updateprofile", "referralKey", "referralbonus"};

struct Screens {
    engine::Scene* scene = nullptr;
    LeaderboardScene* board = nullptr;
    LeaderboardScene* background = nullptr;

    Screens() {
        engine::setLogSink([](engine::LogPriority, const std::string&, const std::string&) {});
        engine::SettingsStore::getInstance().open("");
        engine::FileUtils::getInstance().setResourceRoot("/nonexistent");
        scene = engine::Scene::create();
        scene->retain();
        engine::Director::getInstance()->runWithScene(scene);
        LeaderboardScene::UIType = 0;
        board = LeaderboardScene::create();
        scene->addChild(board);
        board->weekCallback(nullptr);
        LeaderboardScene::UIType = 3;
        background = LeaderboardScene::create();
        background->retain();
    }

    // A login panel (profile edit or login), opened again whenever an answer closed it.
    void ensurePanel(bool profileEdit) {
        auto* panel = LoginDialog::create();
        panel->getLoginLayer(true);
        panel->ownerLayer = board;
        board->addChild(panel);
        panel->userBox->setText("u");
        panel->passwordBox->setText("p");
        if (profileEdit) panel->editprofileCallback(nullptr);
    }
};

}  // namespace

// The engine's font cache keeps the fonts it opened for the life of the process; that is no leak of
// the code under test.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] == 0) {
        const std::string bytes = base64::base64_decode(rest);
        if (bytes.size() > rest.size()) std::abort();
        const std::string again = base64::base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                        static_cast<unsigned int>(bytes.size()));
        if (base64::base64_decode(again) != bytes) std::abort();
        return 0;
    }
    if (data[0] == 1) {
        if (javaInvoke::parseHTTPData(rest)->getString().size() > rest.size()) std::abort();
        engine::AutoreleasePool::current().drain();
        return 0;
    }
    static Screens* screens = new Screens();
    gameData::getData();  // registered for the whole run
    const size_t pick = data[0] % (sizeof kCommands / sizeof kCommands[0]);
    if (pick >= 7) screens->ensurePanel(data[0] & 0x80);
    screens->background->getMyLeaderboardRank();

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("data");
    writer.String(rest.c_str(), static_cast<rapidjson::SizeType>(rest.size()));
    writer.Key("command");
    writer.String(kCommands[pick]);
    writer.EndObject();
    engine::NotificationCenter::getInstance().postNotification(GameEvents::httpResponse,
                                                               engine::RefString::create(buffer.GetString()));
    // Panels left over from earlier inputs go, so that the screen does not grow without end.
    for (auto* child : std::vector<engine::Node*>(screens->board->getChildren()))
        if (dynamic_cast<LoginDialog*>(child)) child->removeFromParent();
    engine::AutoreleasePool::current().drain();
    return 0;
}
