// The whole chain: the account dialog and the leaderboard on the headless engine, the desktop host in
// a real VM sending the requests over HTTP, and the game service on loopback with a temporary
// database. Sign up, log in, the rank for the main menu, a backup, a wiped data folder, a second login
// and the restore.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "app/GameEvents.h"
#include "app/gameData.h"
#include "engine/base/FileUtils.h"
#include "engine/scene/Director.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/store/SettingsStore.h"
#include "online/LeaderboardScene.h"
#include "online/LoginDialog.h"
#include "online/ServiceResponse.h"
#include "service/Crypto.h"
#include "service/Service.h"
#include "tests/app/TestData.h"
#include "tests/jni/JniTestSupport.h"
#include "tests/support/TestFiles.h"

namespace {

using engine::Director;

engine::MenuItem* button(int tag) {
    auto* item = engine::MenuItem::create();
    item->setTag(tag);
    return item;
}

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = testsupport::makeTempFolder("pemko-e2e");
        ASSERT_TRUE(service::initCrypto());
        service::ServiceConfig config;
        config.database = folder + "/service.db";
        config.credential = service::randomBase64(12);
        config.modulus = service::randomBase64(64);
        config.delement = service::randomBase64(64);
        config.fastPasswordHash = true;
        modulus = config.modulus;
        delement = config.delement;
        credential = config.credential;
        server = new service::Service(config);
        const int port = server->bind("127.0.0.1", 0);
        ASSERT_GT(port, 0);
        thread = new std::thread([] { server->run(); });
        url = "http://127.0.0.1:" + std::to_string(port);
        host = &jnitest::startVM(
            PEMKO_TEST_CLASSPATH, {},
            {{"serviceUrl", url}, {"serviceCredential", config.credential}, {"requestTimeout", "5000"}});
        ASSERT_TRUE(host->hasVM());
    }
    static void TearDownTestSuite() {
        server->stop();
        thread->join();
        delete thread;
        delete server;
        std::filesystem::remove_all(folder);
    }
    void SetUp() override {
        Director::getInstance()->reset();
        engine::FileUtils::getInstance().setResourceRoot(PEMKO_RES_ROOT);
        engine::FileUtils::getInstance().setSearchPaths({"gfx", "fonts"});
        scene = engine::Scene::create();
        Director::getInstance()->runWithScene(scene);
        LoginDialog::modulus = LeaderboardScene::modulus = modulus;
        LoginDialog::delement = LeaderboardScene::delement = delement;
    }
    void TearDown() override {
        Director::getInstance()->reset();
        engine::AutoreleasePool::current().drain();
    }

    // Runs the host's reports on this thread until DONE holds; false when it does not within 20 s.
    static bool pumpUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            host->pumpCallbacks();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    static bool statusIs(engine::Label* label, const std::string& text) {
        return pumpUntil([&] { return label && label->getString() == text; });
    }

    void logIn(LoginDialog* dialog, const std::string& user, const std::string& pass) {
        dialog->userBox->setText(user);
        dialog->passwordBox->setText(pass);
        dialog->loginCallback(button(1));
    }

    static std::string folder, modulus, delement, url, credential;
    static service::Service* server;
    static std::thread* thread;
    static host::JavaHost* host;
    engine::Scene* scene = nullptr;
};

std::string EndToEnd::folder, EndToEnd::modulus, EndToEnd::delement, EndToEnd::url, EndToEnd::credential;
service::Service* EndToEnd::server = nullptr;
std::thread* EndToEnd::thread = nullptr;
host::JavaHost* EndToEnd::host = nullptr;

TEST_F(EndToEnd, SignUpLogInBackUpWipeLogInAndRestore) {
    auto store = std::make_unique<TempStore>();
    gameData* data = gameData::getData();
    data->load();
    data->credits = 1500;
    data->name = "Pemko";

    // The splash screen's background instance registers the device.
    LeaderboardScene::UIType = 3;
    LeaderboardScene* background = LeaderboardScene::create();
    background->retain();
    background->getUniqueKey();
    ASSERT_TRUE(pumpUntil([&] { return !data->devid.empty(); }));
    const std::string firstDevice = data->devid;

    // The leaderboard; "Login", then "Signup" on the login panel.
    LeaderboardScene::UIType = 0;
    LeaderboardScene* board = LeaderboardScene::create();
    scene->addChild(board);
    jnitest::OutputCapture hostLog(2);
    board->loginCallback(nullptr);
    LoginDialog* login = board->loginDialog;
    ASSERT_NE(login, nullptr);
    login->signupCallback(nullptr);
    auto* signup = dynamic_cast<LoginDialog*>(board->getChildren().back());
    ASSERT_NE(signup, nullptr);
    signup->nameBox->setText("Pemko P");
    signup->userBox->setText("pemko");
    signup->passwordBox->setText("s3cret");
    signup->emailBox->setText("pemko@example.org");
    signup->loginCallback(button(3));
    ASSERT_TRUE(statusIs(signup->statusLabel, "Account created successfully!"))
        << signup->statusLabel->getString();
    signup->loginCallback(button(3));
    ASSERT_TRUE(statusIs(signup->statusLabel, "Error - User name already exists"));
    signup->closeCallback(nullptr);

    logIn(login, "pemko", "wrong");
    ASSERT_TRUE(statusIs(login->statusLabel, "User name or Password incorrect!"));
    logIn(login, "pemko", "s3cret");
    ASSERT_TRUE(pumpUntil([&] { return !data->pid.empty(); }));
    EXPECT_EQ(data->uid, "pemko");
    EXPECT_EQ(board->loginLabel->getString(), "Logout");
    const std::string log = hostLog.finish();
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << "a password reached the host's log";
    EXPECT_NE(log.find("I/Host: ExecuteRequest(\"/users.svc/Rest/valid1\""), std::string::npos);

    // The rank for the main menu.
    jnitest::Listener rank(GameEvents::rankUpdate);
    background->getMyLeaderboardRank();
    ASSERT_TRUE(pumpUntil([&] { return !rank.events().empty(); }));
    EXPECT_EQ(rank.events()[0].payload, "1");

    // A backup, activated for the account.
    board->backupCallback(nullptr);
    ASSERT_TRUE(statusIs(board->submitStatusLabel, "Score backedup Successfully!"))
        << board->submitStatusLabel->getString();
    board->removeFromParent();
    background->release();

    // A new data folder: nothing is known of the player.
    store = std::make_unique<TempStore>();
    data->load();
    EXPECT_EQ(data->credits, 500);
    EXPECT_TRUE(data->pid.empty());
    EXPECT_TRUE(data->devid.empty());

    board = LeaderboardScene::create();
    scene->addChild(board);
    ASSERT_TRUE(pumpUntil([&] { return !data->devid.empty(); }));  // the screen registers the new device
    EXPECT_NE(data->devid, firstDevice);
    board->restoreCallback(nullptr);  // logged out: the login dialog first
    ASSERT_NE(board->loginDialog, nullptr);
    logIn(board->loginDialog, "pemko", "s3cret");
    ASSERT_TRUE(statusIs(board->submitStatusLabel, "Score restored Successfully!"))
        << board->submitStatusLabel->getString();
    EXPECT_EQ(data->credits, 1500);
    EXPECT_EQ(engine::SettingsStore::getInstance().getIntegerForKey("credits"), 1500);
    EXPECT_EQ(engine::SettingsStore::getInstance().getStringForKey("uid"), "pemko");
}

// A player with 4321 coins on a phone gets a tablet: there, with the 500 coins of a new game, "Post
// Score" and "Backup Score" come before "Restore Score". The restore still gives back the 4321.
TEST_F(EndToEnd, ASecondDeviceBackingUpFirstStillRestoresTheBestBackup) {
    auto store = std::make_unique<TempStore>();
    gameData* data = gameData::getData();
    data->load();
    jnitest::Listener answers(GameEvents::httpResponse);
    LoginDialog::createAccount("Two", "twodevices", "two@example.org", "s3cret", 1);
    ASSERT_TRUE(pumpUntil([&] { return !answers.events().empty(); }));
    ASSERT_NE(answers.events()[0].payload.find("success"), std::string::npos) << answers.events()[0].payload;

    // On a device: the leaderboard registers it, and "Backup Score" logs in, then backs up.
    LeaderboardScene::UIType = 0;
    LeaderboardScene* board = nullptr;
    auto backUpOnThisDevice = [&] {
        board = LeaderboardScene::create();
        scene->addChild(board);
        ASSERT_TRUE(pumpUntil([&] { return !data->devid.empty(); }));
        board->backupCallback(nullptr);
        logIn(board->loginDialog, "twodevices", "s3cret");
        ASSERT_TRUE(statusIs(board->submitStatusLabel, "Score backedup Successfully!"))
            << board->submitStatusLabel->getString();
    };
    data->credits = 4321;
    backUpOnThisDevice();
    // The phone's screen goes, and stops listening, before the tablet's comes.
    board->removeFromParent();
    engine::AutoreleasePool::current().drain();

    // The tablet: a new data folder.
    store = std::make_unique<TempStore>();
    data->load();
    ASSERT_EQ(data->credits, 500);
    backUpOnThisDevice();
    board->submitStatusLabel->setString("");  // so the wait below is for this post's own answer
    board->submitCallback(nullptr);
    ASSERT_TRUE(statusIs(board->submitStatusLabel, "Score backedup Successfully!"))
        << board->submitStatusLabel->getString();
    board->restoreCallback(nullptr);
    ASSERT_TRUE(statusIs(board->submitStatusLabel, "Score restored Successfully!"))
        << board->submitStatusLabel->getString();
    EXPECT_EQ(data->credits, 4321);
    EXPECT_EQ(engine::SettingsStore::getInstance().getIntegerForKey("credits"), 4321);
}

// A player with 50 000 coins, saved over weeks, restores them on a new device and pays a level's fee
// before the next "Post Score": the post is taken, though the coins are far more than the device could
// have earned in the hour the service allows for a rise.
TEST_F(EndToEnd, APostAfterARestoreIsNotRefusedAsRisingTooFast) {
    const std::string database = folder + "/rise.db";
    auto serve = [&](double scoreRisePerHour) {
        service::ServiceConfig config;
        config.database = database;
        config.credential = "rise";
        config.modulus = modulus;
        config.delement = delement;
        config.fastPasswordHash = true;
        config.scoreRisePerHour = scoreRisePerHour;
        auto running = std::make_shared<service::Service>(config);
        const int port = running->bind("127.0.0.1", 0);
        auto loop = std::make_shared<std::thread>([running] { running->run(); });
        EXPECT_TRUE(host->configure("serviceUrl", "http://127.0.0.1:" + std::to_string(port)));
        EXPECT_TRUE(host->configure("serviceCredential", "rise"));
        return std::shared_ptr<void>(nullptr, [running, loop](void*) {
            running->stop();
            loop->join();
        });
    };
    auto store = std::make_unique<TempStore>();
    gameData* data = gameData::getData();
    LeaderboardScene::UIType = 0;
    LeaderboardScene* board = nullptr;
    auto openBoardLoggedIn = [&] {
        board = LeaderboardScene::create();
        scene->addChild(board);
        ASSERT_TRUE(pumpUntil([&] { return !data->devid.empty(); }));
        board->backupCallback(nullptr);
        logIn(board->loginDialog, "saver", "s3cret");
        ASSERT_TRUE(statusIs(board->submitStatusLabel, "Score backedup Successfully!"))
            << board->submitStatusLabel->getString();
    };
    {
        // The old device, its coins long since posted.
        auto running = serve(0);
        data->load();
        jnitest::Listener answers(GameEvents::httpResponse);
        LoginDialog::createAccount("Saver", "saver", "saver@example.org", "s3cret", 1);
        ASSERT_TRUE(pumpUntil([&] { return !answers.events().empty(); }));
        data->credits = 50000;
        openBoardLoggedIn();
        board->removeFromParent();
        engine::AutoreleasePool::current().drain();
    }
    auto running = serve(1000);
    store = std::make_unique<TempStore>();
    data->load();
    openBoardLoggedIn();  // the new device's 500 coins
    board->restoreCallback(nullptr);
    ASSERT_TRUE(statusIs(board->submitStatusLabel, "Score restored Successfully!"))
        << board->submitStatusLabel->getString();
    ASSERT_EQ(data->credits, 50000);
    // What follows the restore goes to the service before the next post.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    host->pumpCallbacks();
    EXPECT_EQ(board->submitStatusLabel->getString(), "Score restored Successfully!");
    data->credits -= 25;
    board->backupCallback(nullptr);
    EXPECT_TRUE(statusIs(board->submitStatusLabel, "Score backedup Successfully!"))
        << board->submitStatusLabel->getString();
    running.reset();
    ASSERT_TRUE(host->configure("serviceUrl", url));
    ASSERT_TRUE(host->configure("serviceCredential", credential));
}

// With responseHold a real answer reaches the core at a fixed moment of the game's clock, however
// fast the service is: a headless run is the same every time.
TEST_F(EndToEnd, AHeldAnswerArrivesWhenTheGameClockReachesIt) {
    TempStore store;
    gameData::getData()->load();
    ASSERT_TRUE(host->configure("responseHold", "500"));
    host->advanceClock(10.0);
    jnitest::Listener answers(GameEvents::httpResponse);
    LeaderboardScene::getDevKey("pemko");
    // Long enough for the service to have answered many times over; the clock has not moved.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    host->pumpCallbacks();
    EXPECT_TRUE(answers.events().empty());
    host->advanceClock(10.499);
    host->pumpCallbacks();
    EXPECT_TRUE(answers.events().empty());
    host->advanceClock(10.5);
    EXPECT_EQ(host->pumpCallbacks(), 1);
    ASSERT_EQ(answers.events().size(), 1u);
    EXPECT_NE(answers.events()[0].payload.find("devid"), std::string::npos) << answers.events()[0].payload;
    ASSERT_TRUE(host->configure("responseHold", "0"));
}

// A service that is not there gives the screens a failure answer, not a wait without end.
TEST_F(EndToEnd, AServiceThatCannotBeReachedGivesAFailure) {
    TempStore store;
    gameData::getData()->load();
    ASSERT_TRUE(host->configure("serviceUrl", "http://127.0.0.1:1"));
    LeaderboardScene::UIType = 0;
    LeaderboardScene* board = LeaderboardScene::create();
    scene->addChild(board);
    EXPECT_TRUE(statusIs(board->submitStatusLabel, "Error in registering app"))
        << board->submitStatusLabel->getString();
    ASSERT_TRUE(host->configure("serviceUrl", url));
}

// Reads one whole request from CLIENT, so that closing the connection never resets it under the
// client; false when the connection ended first.
bool readRequest(int client) {
    std::string request;
    char chunk[4096];
    for (;;) {
        const size_t headerEnd = request.find("\r\n\r\n");
        if (headerEnd != std::string::npos) {
            const size_t at = request.find("Content-Length: ");
            const size_t length = at == std::string::npos ? 0 : std::stoul(request.substr(at + 16));
            if (request.size() >= headerEnd + 4 + length) return true;
        }
        const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        request.append(chunk, static_cast<size_t>(n));
    }
}

// A listening socket on a free loopback port, its port in PORT; -1 when none could be had.
int listenOnLoopback(int& port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 8) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0) ::close(listener);
        return -1;
    }
    port = ntohs(address.sin_port);
    return listener;
}

// A service that takes every request and answers it with HEADERS at once, then BODY in pieces of PIECE
// bytes, PAUSE apart.
class HostileService {
public:
    HostileService(std::string headers, std::string body, size_t piece, std::chrono::milliseconds pause)
        : headers_(std::move(headers)), answer_(std::move(body)), piece_(piece), pause_(pause) {
        listener_ = listenOnLoopback(port_);
        if (listener_ < 0) return;
        thread_ = std::thread([this] { serve(); });
    }
    ~HostileService() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    void serve() {
        while (!stop_) {
            pollfd wait{listener_, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0) continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            (void)readRequest(client);
            (void)::send(client, headers_.data(), headers_.size(), MSG_NOSIGNAL);
            for (size_t at = 0; at < answer_.size() && !stop_; at += piece_) {
                if (::send(client, answer_.data() + at, std::min(piece_, answer_.size() - at), MSG_NOSIGNAL) <
                    0)
                    break;
                std::this_thread::sleep_for(pause_);
            }
            ::close(client);
        }
    }
    std::string headers_;
    std::string answer_;
    size_t piece_;
    std::chrono::milliseconds pause_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Whatever a service sends, the screens get a failure answer within the request's time-out and the
// host keeps no more of an answer than the service ever sends.
TEST_F(EndToEnd, ATrickledOrHugeAnswerEndsInAFailureWithinTheTimeOut) {
    const std::string body = "{\"status\":\"success\",\"devid\":\"" + std::string(2 << 20, 'd') + "\"}";
    const std::string headers = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n";
    const struct {
        const char* what;
        size_t piece;
        int pauseMs;
        const char* error;
    } cases[] = {
        {"the body a byte at a time", 1, 500, "the service did not answer in time"},
        {"an answer of 2 MiB", 64 << 10, 0, "the service sent an answer over 1 MiB"},
    };
    TempStore store;
    gameData::getData()->load();
    ASSERT_TRUE(host->configure("requestTimeout", "1500"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HostileService hostile(headers, body, c.piece, std::chrono::milliseconds(c.pauseMs));
        ASSERT_TRUE(host->configure("serviceUrl", hostile.url()));
        jnitest::Listener answers(GameEvents::httpResponse);
        LeaderboardScene::getDevKey("pemko");
        // Well past the time-out; a trickle alone would take days.
        ASSERT_TRUE(pumpUntil([&] { return !answers.events().empty(); }));
        const std::string& payload = answers.events()[0].payload;
        EXPECT_NE(payload.find(c.error), std::string::npos) << payload.substr(0, 200);
        EXPECT_EQ(payload.find("success"), std::string::npos);
    }
    ASSERT_TRUE(host->configure("serviceUrl", url));
    ASSERT_TRUE(host->configure("requestTimeout", "5000"));
}

// A service that keeps each connection open after its first answer, as the game service does, and
// closes it when a second request comes on it: what a client sees when its request crosses the
// service closing a connection that sat idle too long.
class OneAnswerPerConnection {
public:
    OneAnswerPerConnection() {
        listener_ = listenOnLoopback(port_);
        if (listener_ < 0) return;
        accepting_ = std::thread([this] { accept(); });
    }
    ~OneAnswerPerConnection() {
        stop_ = true;
        accepting_.join();
        {
            std::lock_guard<std::mutex> lock(lock_);
            for (int client : clients_) ::shutdown(client, SHUT_RDWR);
        }
        for (auto& t : serving_) t.join();
        for (int client : clients_) ::close(client);
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int connections() {
        std::lock_guard<std::mutex> lock(lock_);
        return static_cast<int>(clients_.size());
    }

private:
    void accept() {
        while (!stop_) {
            pollfd wait{listener_, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0) continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            std::lock_guard<std::mutex> lock(lock_);
            clients_.push_back(client);
            serving_.emplace_back([client] {
                if (!readRequest(client)) return;
                const std::string body = "{\"status\":\"success\",\"devid\":\"fresh\"}";
                const std::string answer =
                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body;
                (void)::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
                if (readRequest(client)) ::shutdown(client, SHUT_RDWR);  // unanswered
            });
        }
    }
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<int> clients_;
    std::vector<std::thread> serving_;
    std::thread accepting_;
};

// The service closes a connection that sat idle for 5 s, and a request sent on it at that moment gets
// no answer. The host sends a request after a pause of that order on a new connection.
TEST_F(EndToEnd, ARequestAfterAPauseGoesOnAFreshConnection) {
    TempStore store;
    gameData::getData()->load();
    OneAnswerPerConnection service;
    ASSERT_TRUE(host->configure("serviceUrl", service.url()));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(4000));
        jnitest::Listener answers(GameEvents::httpResponse);
        LeaderboardScene::getDevKey("pemko");
        ASSERT_TRUE(pumpUntil([&] { return !answers.events().empty(); }));
        EXPECT_NE(answers.events()[0].payload.find("fresh"), std::string::npos)
            << answers.events()[0].payload;
    }
    EXPECT_EQ(service.connections(), 2);
    ASSERT_TRUE(host->configure("serviceUrl", url));
}

// A long answer is written to the log once, and only its start.
TEST_F(EndToEnd, ALongAnswerIsLoggedOnceAndCutShort) {
    const std::string body = "{\"status\":\"success\",\"devid\":\"" + std::string(100000, 'd') + "\"}";
    HostileService service("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n",
                           body, 64 << 10, std::chrono::milliseconds(0));
    ASSERT_TRUE(host->configure("serviceUrl", service.url()));
    TempStore store;
    gameData::getData()->load();
    LeaderboardScene::UIType = 0;
    jnitest::OutputCapture log(2);  // the host's lines and the core's
    LeaderboardScene* board = LeaderboardScene::create();
    scene->addChild(board);
    EXPECT_TRUE(pumpUntil([&] { return !gameData::getData()->devid.empty(); }));
    std::istringstream lines(log.finish());
    int withBody = 0;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LT(line.size(), 2200u) << line.substr(0, 120);
        // Longer than any field the game keeps.
        if (line.find(std::string(ServiceResponse::kNameBytes + 1, 'd')) != std::string::npos) ++withBody;
    }
    EXPECT_EQ(withBody, 1);
    ASSERT_TRUE(host->configure("serviceUrl", url));
}

}  // namespace
