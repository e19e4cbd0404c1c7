// The game service over HTTP on loopback, against a temporary database.
#include "service/Service.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <poll.h>
#include <rapidjson/document.h>
#include <signal.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "service/CleanText.h"
#include "service/Crypto.h"
#include "service/Database.h"
#include "service/DatabasePool.h"
#include "service/HashProcesses.h"
#include "service/HttpServer.h"
#include "service/Leaderboard.h"
#include "service/ScoreRise.h"
#include "service/ServiceKeys.h"
#include "service/WorkGate.h"
#include "tests/support/Postgres.h"
#include "tests/support/Programs.h"
#include "tests/support/TestFiles.h"

namespace {

const std::string kCredential = "QUJDREVGR0hJSktM";
const std::string kModulus = std::string(86, 'A') + "==";
const std::string kDelement = std::string(85, 'B') + "A==";
const long long kDay = 20500;  // days since 1970

// The answer's members: strings as they are, numbers as text.
struct Answer {
    int http = 0;
    rapidjson::Document doc;
    std::string text(const char* name) const {
        auto it = doc.IsObject() ? doc.FindMember(name) : doc.MemberEnd();
        if (!doc.IsObject() || it == doc.MemberEnd()) return "<absent>";
        if (it->value.IsString()) return it->value.GetString();
        if (it->value.IsInt()) return std::to_string(it->value.GetInt());
        return "<other>";
    }
    std::string status() const { return text("status"); }
};

// The first column of each row a query answers, on an SQLite file or a PostgreSQL database, for the
// tests that look at what was stored.
std::vector<std::string> storedColumn(const std::string& database, const std::string& sql) {
    std::vector<std::string> out;
    if (service::isPostgresUrl(database)) {
        PGconn* conn = PQconnectdb(database.c_str());
        PGresult* result = PQexec(conn, sql.c_str());
        EXPECT_EQ(PQresultStatus(result), PGRES_TUPLES_OK) << PQerrorMessage(conn);
        for (int i = 0; i < PQntuples(result); ++i) out.emplace_back(PQgetvalue(result, i, 0));
        PQclear(result);
        PQfinish(conn);
        return out;
    }
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open(database.c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(stmt, 0);
        out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    return out;
}

// A database of its own for one test: a file in FOLDER, or a fresh PostgreSQL database.
std::string databaseFor(const std::string& backend, const std::string& folder) {
    return backend == "postgresql" ? testsupport::PostgresServer::shared().freshDatabase()
                                   : folder + "/service.db";
}

std::string backendName(const ::testing::TestParamInfo<std::string>& info) {
    return info.param;
}

// The service over either backend; each test that is about what the service answers runs on both.
class ServiceTest : public ::testing::TestWithParam<std::string> {
protected:
    // "sqlite" or "postgresql".
    virtual std::string backend() const { return GetParam(); }

    void SetUp() override {
        folder_ = testsupport::makeTempFolder("pemko-service");
        database_ = databaseFor(backend(), folder_);
        ASSERT_TRUE(cipher_.setKeyPair(kModulus, kDelement));
        start();
    }
    void TearDown() override {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    void start() {
        service::ServiceConfig config;
        config.database = database();
        config.credential = kCredential;
        config.modulus = kModulus;
        config.delement = kDelement;
        config.fastPasswordHash = true;
        config.clock = [this] { return day_ * 86400 + seconds_; };
        config.referralsPerDay = 3;
        config.shareArt = folder_;
        config.resetsPerAddress = resetsPerAddress_;
        config.resetsPerClient = resetsPerClient_;
        config.scoreRisePerHour = 0;  // the tests of the limit set it
        if (tune_) tune_(config);
        service_ = std::make_unique<service::Service>(config);
        port_ = service_->bind("127.0.0.1", 0);
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { service_->run(); });
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        // The first request waits until the server accepts connections.
        for (int i = 0; i < 200 && !client_->Post("/", "", "text/plain"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    void stop() {
        if (!service_) return;
        service_->stop();
        thread_.join();
        client_.reset();
        service_.reset();
    }
    const std::string& database() const { return database_; }

    Answer post(const std::string& path, const std::string& body, const std::string& credential = kCredential,
                const std::string& referrer = "") {
        httplib::Headers headers;
        if (!credential.empty()) headers.emplace("VarnoAuth", "Basic " + credential);
        if (!referrer.empty()) headers.emplace("VarnoReferrer", referrer);
        Answer answer;
        auto res = client_->Post(path.c_str(), headers, body, "application/json");
        if (!res) return answer;
        answer.http = res->status;
        answer.doc.Parse(res->body.c_str());
        return answer;
    }
    std::string sealed(const std::string& text) { return cipher_.seal(text); }
    std::string opened(const std::string& text) { return cipher_.open(text).value_or("<not sealed>"); }

    Answer signUp(const std::string& user, const std::string& pass, const std::string& name = "Pemko",
                  const std::string& email = "pemko@example.org") {
        return post("/users.svc/Rest/account1", "{\"name\":\"" + sealed(name) + "\",\"email\":\"" +
                                                    sealed(email) + "\",\"uid\":\"" + sealed(user) +
                                                    "\",\"pass\":\"" + sealed(pass) + "\",\"type\":1}");
    }
    Answer login(const std::string& user, const std::string& pass) {
        return post("/users.svc/Rest/valid1",
                    "{\"uid\":\"" + sealed(user) + "\",\"pass\":\"" + sealed(pass) + "\"}");
    }
    // A new installation's key request, through a link with REFERRER when given.
    Answer installation(const std::string& referrer = "", const std::string& game = "rizir") {
        return post("/users.svc/Rest/key", "{\"game\":\"" + game + "\"}", kCredential, referrer);
    }
    std::string bonusOf(const Answer& installation, const std::string& game = "rizir") {
        return post("/users.svc/Rest/bonus",
                    "{\"game\":\"" + game + "\",\"key\":\"" + installation.text("uid") + "\"}")
            .text("bonus");
    }
    std::string device() {
        Answer a = post("/Score.svc/Rest/devid", "{\"game\":\"rizir\"}");
        EXPECT_EQ(a.status(), "success");
        return a.text("devid");
    }
    Answer backup(const std::string& did, double scr, const std::string& data = "",
                  const std::string& name = "P") {
        return post("/Score.svc/Rest/backup", "{\"game\":\"rizir\",\"did\":\"" + did + "\",\"name\":\"" +
                                                  name + "\",\"city\":\"Oslo\",\"cont\":\"NO\",\"data\":\"" +
                                                  data + "\",\"scr\":" + std::to_string(scr) + "}");
    }
    Answer rank(const std::string& did, const char* report = "all") {
        return post("/Score.svc/Rest/myrank", "{\"game\":\"rizir\",\"devID\":\"" + did +
                                                  "\",\"asc\":0,\"ahead\":2,\"report\":\"" + report + "\"}");
    }
    Answer top(const std::string& did, const char* report, int cat, int count = 10) {
        return post("/Score.svc/Rest/topscores", "{\"game\":\"rizir\",\"report\":\"" + std::string(report) +
                                                     "\",\"did\":\"" + did +
                                                     "\",\"count\":" + std::to_string(count) +
                                                     ",\"asc\":0,\"cat\":" + std::to_string(cat) + "}");
    }
    static std::vector<std::string> names(const Answer& a) {
        std::vector<std::string> out;
        for (const auto& row : a.doc["list"].GetArray())
            out.push_back(std::string(row["name"].GetString()) + "=" + row["scr"].GetString());
        return out;
    }

    Answer resetFor(const std::string& email) {
        return post("/users.svc/Rest/password1", "{\"email\":\"" + sealed(email) + "\"}");
    }
    // The newest mail in the outbox, "RECIPIENT: BODY", or "" when it is empty.
    std::string lastMail() {
        const auto mails =
            storedColumn(database(), "SELECT recipient || ': ' || body FROM outbox ORDER BY id DESC LIMIT 1");
        return mails.empty() ? "" : mails[0];
    }
    // The password a reset mail carries.
    static std::string mailedPassword(const std::string& mail) {
        const std::string marker = "new password for it is ";
        const size_t at = mail.find(marker);
        return at == std::string::npos ? "<none>" : mail.substr(at + marker.size(), 10);
    }

    std::string folder_;
    std::string database_;
    long long day_ = kDay;
    long long seconds_ = 3600;
    int resetsPerAddress_ = 3;
    int resetsPerClient_ = 10;
    std::function<void(service::ServiceConfig&)> tune_;  // changes to the service's settings
    service::AccountCipher cipher_;
    std::unique_ptr<service::Service> service_;
    std::thread thread_;
    std::unique_ptr<httplib::Client> client_;
    int port_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Backends, ServiceTest, ::testing::Values("sqlite", "postgresql"), backendName);

// What is the SQLite file's own, or the HTTP layer's and needs one backend only.
class SqliteServiceTest : public ServiceTest {
protected:
    std::string backend() const override { return "sqlite"; }
};

TEST_P(ServiceTest, AccountsSignUpLogInAndKeepTheirProfile) {
    Answer created = signUp("pemko", "s3cret", "Pemko P", "pemko@example.org");
    ASSERT_EQ(created.status(), "success");
    EXPECT_EQ(signUp("pemko", "other").text("error"), "User name already exists");

    Answer ok = login("pemko", "s3cret");
    EXPECT_EQ(ok.status(), "success");
    EXPECT_EQ(ok.text("valid"), "yes");
    const std::string pid = ok.text("pid");
    EXPECT_EQ(pid, created.text("pid"));
    for (auto [user, pass] : {std::pair{"pemko", "wrong"}, {"nobody", "s3cret"}, {"PEMKO", "s3cret"}}) {
        Answer no = login(user, pass);
        EXPECT_EQ(no.status(), "success");
        EXPECT_EQ(no.text("valid"), "no");
        EXPECT_EQ(no.text("pid"), "<absent>");
    }

    Answer profile = post("/users.svc/Rest/profile1", "{\"pid\":\"" + pid + "\"}");
    ASSERT_EQ(profile.status(), "success");
    EXPECT_EQ(opened(profile.text("name")), "Pemko P");
    EXPECT_EQ(opened(profile.text("email")), "pemko@example.org");
    EXPECT_EQ(opened(profile.text("pass")), "");  // only a hash is kept
    EXPECT_EQ(post("/users.svc/Rest/profile1", "{\"pid\":\"nobody\"}").status(), "failure");

    // An update with an empty password keeps the password.
    const std::string update = "{\"name\":\"" + sealed("Pem") + "\",\"email\":\"" + sealed("p@e.org") +
                               "\",\"pid\":\"" + pid + "\",\"pass\":\"" + sealed("") +
                               "\",\"city\":\"Oslo\",\"cont\":\"Norway\"}";
    EXPECT_EQ(post("/users.svc/Rest/updateprofile1", update).status(), "success");
    profile = post("/users.svc/Rest/profile1", "{\"pid\":\"" + pid + "\"}");
    EXPECT_EQ(opened(profile.text("name")), "Pem");
    EXPECT_EQ(profile.text("city"), "Oslo");
    EXPECT_EQ(profile.text("cont"), "Norway");
    EXPECT_EQ(login("pemko", "s3cret").text("valid"), "yes");
    const std::string newPass = "{\"name\":\"" + sealed("Pem") + "\",\"email\":\"" + sealed("p@e.org") +
                                "\",\"pid\":\"" + pid + "\",\"pass\":\"" + sealed("n3w") +
                                "\",\"city\":\"\",\"cont\":\"\"}";
    EXPECT_EQ(post("/users.svc/Rest/updateprofile1", newPass).status(), "success");
    EXPECT_EQ(login("pemko", "s3cret").text("valid"), "no");
    EXPECT_EQ(login("pemko", "n3w").text("valid"), "yes");

    // Nothing about the account is stored in clear but what the profile shows.
    stop();
    const auto hashes = storedColumn(database(), "SELECT pass_hash FROM players");
    ASSERT_EQ(hashes.size(), 1u);
    EXPECT_EQ(hashes[0].rfind("$argon2id$", 0), 0u) << hashes[0];
    EXPECT_EQ(hashes[0].find("n3w"), std::string::npos);
}

// A reset mails a second password: a stranger who knows the address cannot lock the player out.
TEST_P(ServiceTest, AMailedPasswordWorksBesideTheOldOneUntilEitherIsUsed) {
    const struct {
        const char* what;
        const char* firstUsed;  // "old", "mailed", "chosen" (a new one set in the profile) or "none"
        long long laterBy;      // seconds between the reset and the logins
        bool oldWorks;
        bool mailedWorks;
    } cases[] = {
        {"the old password used first", "old", 0, true, false},
        {"the mailed password used first", "mailed", 0, false, true},
        {"a password chosen in the profile", "chosen", 0, false, false},
        {"nothing used within the day", "none", service::kResetLifetime, true, false},
        {"the mailed password used late in its day", "none", service::kResetLifetime - 60, false, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string user = "pemko" + std::to_string(++n);
        const std::string email = user + "@example.org";
        ASSERT_EQ(signUp(user, "s3cret", "P", email).status(), "success");
        ASSERT_EQ(resetFor(email).status(), "success");
        const std::string mail = lastMail();
        ASSERT_EQ(mail.rfind(email + ": ", 0), 0u) << mail;
        const std::string mailed = mailedPassword(mail);
        seconds_ += c.laterBy;
        const std::string firstUsed = c.firstUsed;
        if (firstUsed == "old") EXPECT_EQ(login(user, "s3cret").text("valid"), "yes");
        if (firstUsed == "mailed") EXPECT_EQ(login(user, mailed).text("valid"), "yes");
        if (firstUsed == "chosen") {
            const std::string pid = login(user, "s3cret").text("pid");
            EXPECT_EQ(
                post("/users.svc/Rest/updateprofile1",
                     "{\"name\":\"" + sealed("P") + "\",\"email\":\"" + sealed(email) + "\",\"pid\":\"" +
                         pid + "\",\"pass\":\"" + sealed("ch0sen") + "\",\"city\":\"\",\"cont\":\"\"}")
                    .status(),
                "success");
            EXPECT_EQ(login(user, "ch0sen").text("valid"), "yes");
        }
        for (int twice = 0; twice < 2; ++twice) {
            EXPECT_EQ(login(user, mailed).text("valid"), c.mailedWorks ? "yes" : "no");
            EXPECT_EQ(login(user, "s3cret").text("valid"), c.oldWorks ? "yes" : "no");
        }
        seconds_ -= c.laterBy;
    }
}

TEST_P(ServiceTest, AResetAnswersAlikeForAnyAddressAndKeepsOnlyAHash) {
    ASSERT_EQ(signUp("pemko", "s3cret", "P", "pemko@example.org").status(), "success");
    const auto answerText = [this](const std::string& email) {
        httplib::Headers headers{{"VarnoAuth", "Basic " + kCredential}};
        auto res = client_->Post("/users.svc/Rest/password1", headers,
                                 "{\"email\":\"" + sealed(email) + "\"}", "application/json");
        return res ? std::to_string(res->status) + " " + res->body : std::string("no answer");
    };
    const std::string known = answerText("pemko@example.org");
    EXPECT_EQ(known, "200 {\"status\":\"success\"}");
    EXPECT_EQ(answerText("nobody@example.org"), known);
    const std::string mailed = mailedPassword(lastMail());
    {
        auto db = service::openDatabase(database());
        EXPECT_EQ(service::outboxCount(*db), 1);  // none for the unknown address
    }
    // The mailed password is kept as an argon2id hash only; the account's own hash stays.
    const auto hashes = storedColumn(database(),
                                     "SELECT h FROM (SELECT 1 AS o, pass_hash AS h FROM resets UNION ALL "
                                     "SELECT 2, pass_hash FROM players) AS stored ORDER BY o");
    ASSERT_EQ(hashes.size(), 2u);
    const std::string resetHash = hashes[0], ownHash = hashes[1];
    EXPECT_EQ(resetHash.rfind("$argon2id$", 0), 0u) << resetHash;
    EXPECT_EQ(resetHash.find(mailed), std::string::npos);
    EXPECT_NE(resetHash, ownHash);
}

TEST_P(ServiceTest, ResetsAreLimitedPerAddressAndPerClient) {
    stop();
    resetsPerAddress_ = 2;
    resetsPerClient_ = 5;
    start();
    ASSERT_EQ(signUp("pemko", "s3cret", "P", "a@example.org").status(), "success");
    const struct {
        const char* email;
        const char* status;
    } steps[] = {
        {"a@example.org", "success"}, {"a@example.org", "success"},
        {"a@example.org", "failure"},                                // the address's two a day are taken
        {"b@example.org", "success"},                                // unknown addresses count alike
        {"b@example.org", "success"}, {"c@example.org", "failure"},  // the client's five an hour are taken
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.email);
        Answer a = resetFor(step.email);
        EXPECT_EQ(a.status(), step.status);
        if (std::string(step.status) == "failure")
            EXPECT_EQ(a.text("error"), "too many password resets, try again later");
    }
    const std::string body = "{\"email\":\"" + sealed("c@example.org") + "\"}";
    EXPECT_EQ(service_->handle("/users.svc/Rest/password1", body, "", "192.0.2.7"),
              "{\"status\":\"success\"}");
    // A day later the address may ask again.
    day_ += 1;
    EXPECT_EQ(resetFor("a@example.org").status(), "success");
    // The refused resets changed nothing: the password is the old one or the last mail's.
    EXPECT_EQ(login("pemko", "s3cret").text("valid"), "yes");
}

TEST_P(ServiceTest, OneClientOrDeviceCannotFloodTheService) {
    stop();
    tune_ = [](service::ServiceConfig& config) {
        config.devicesPerClient = config.signUpsPerClient = config.loginsPerClient = 2;
        config.postsPerDevice = 2;
        config.postsPerClient = 2;
    };
    start();
    const std::string did =
        service_->handle("/Score.svc/Rest/devid", "{\"game\":\"rizir\"}", "", "192.0.2.1");
    const std::string other =
        service_->handle("/Score.svc/Rest/devid", "{\"game\":\"rizir\"}", "", "192.0.2.1");
    rapidjson::Document a, b;
    a.Parse(did.c_str());
    b.Parse(other.c_str());
    ASSERT_TRUE(a.IsObject() && a.HasMember("devid") && b.IsObject() && b.HasMember("devid")) << did << other;
    const auto post = [](const std::string& device) {
        return "{\"game\":\"rizir\",\"did\":\"" + device +
               "\",\"name\":\"P\",\"city\":\"\",\"cont\":\"\",\"data\":\"\",\"scr\":5}";
    };
    const std::string first = a["devid"].GetString(), second = b["devid"].GetString();
    const std::string login = "{\"uid\":\"" + sealed("pemko") + "\",\"pass\":\"" + sealed("x") + "\"}";
    const std::string signUp = "{\"name\":\"" + sealed("P") + "\",\"email\":\"" + sealed("e") +
                               "\",\"uid\":\"" + sealed("u") + "\",\"pass\":\"" + sealed("p") +
                               "\",\"type\":1}";
    const std::string limited = "{\"status\":\"failure\",\"error\":\"too many requests, try again later\"}";
    const struct {
        const char* what;
        const char* path;
        std::string body;
        const char* client;
        bool refused;
    } steps[] = {
        {"a third device id", "/Score.svc/Rest/devid", "{\"game\":\"rizir\"}", "192.0.2.1", true},
        {"a device id elsewhere", "/Score.svc/Rest/devid", "{\"game\":\"rizir\"}", "192.0.2.2", false},
        {"a first post", "/Score.svc/Rest/backup", post(first), "192.0.2.1", false},
        {"a second post", "/Score.svc/Rest/backup", post(first), "192.0.2.2", false},
        {"a third post of the device", "/Score.svc/Rest/backup", post(first), "192.0.2.3", true},
        {"another device's post", "/Score.svc/Rest/backup", post(second), "192.0.2.1", false},
        {"the client's third post", "/Score.svc/Rest/backup", post(second), "192.0.2.1", true},
        {"a login", "/users.svc/Rest/valid1", login, "192.0.2.1", false},
        {"a login", "/users.svc/Rest/valid1", login, "192.0.2.1", false},
        {"a third login", "/users.svc/Rest/valid1", login, "192.0.2.1", true},
        {"a sign-up", "/users.svc/Rest/account1", signUp, "192.0.2.1", false},
        {"a sign-up", "/users.svc/Rest/account1", signUp, "192.0.2.1", false},
        {"a third sign-up", "/users.svc/Rest/account1", signUp, "192.0.2.1", true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const std::string answer = service_->handle(step.path, step.body, "", step.client);
        if (step.refused)
            EXPECT_EQ(answer, limited);
        else
            EXPECT_NE(answer, limited);
    }
    // Behind a trusted proxy each client is told apart by the address the proxy adds last.
    stop();
    tune_ = [](service::ServiceConfig& config) {
        config.devicesPerClient = 1;
        config.trustedProxy = "127.0.0.1";
    };
    start();
    const auto devidFrom = [this](const std::string& forwarded) {
        httplib::Headers headers{{"VarnoAuth", "Basic " + kCredential}, {"X-Forwarded-For", forwarded}};
        auto res =
            client_->Post("/Score.svc/Rest/devid", headers, "{\"game\":\"rizir\"}", "application/json");
        return res && res->body.find("\"devid\"") != std::string::npos;
    };
    EXPECT_TRUE(devidFrom("198.51.100.1"));
    EXPECT_TRUE(devidFrom("198.51.100.1, 198.51.100.2"));  // the first address is the client's own claim
    EXPECT_FALSE(devidFrom("198.51.100.2"));
    EXPECT_FALSE(devidFrom("198.51.100.7, 198.51.100.1"));
}

TEST_P(ServiceTest, ARefusedPostChangesNothing) {
    stop();
    tune_ = [](service::ServiceConfig& config) { config.postsPerDevice = 2; };
    start();
    const std::string did = device();
    for (int i = 0; i < 3; ++i) backup(did, 5 + i);
    // The refused post changed nothing: the device keeps its score of the posts let through.
    EXPECT_EQ(names(top("", "all", 1)), (std::vector<std::string>{"P=6"}));
}

// How far a device's score may rise, at 3 600 coins an hour (one a second).
TEST(ServiceScoreRise, NoFasterThanTheHourlyAmountOnAverageWithAnHourToAWeekAtOnce) {
    constexpr double kDay = 86400, kWeek = 7 * kDay;
    struct Step {
        double at;
        double rise;
        bool taken;
    };
    struct Case {
        const char* name;
        bool fresh;  // made by this process at 0, else unseen
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a new device: an hour's worth at once, then a coin a second",
         true,
         {{0, 3601, false}, {0, 3600, true}, {0, 1, false}, {30, 30, true}, {30, 1, false}}},
        {"an unseen device: an hour's worth", false, {{10, 3601, false}, {10, 3600, true}, {10, 1, false}}},
        {"an hour later an hour's worth again, not two",
         false,
         {{0, 3600, true}, {3600, 3601, false}, {3600, 3600, true}}},
        {"a day offline: a day's worth at once",
         false,
         {{0, 3600, true}, {kDay, kDay + 1, false}, {kDay, kDay, true}}},
        {"a month offline: a week's worth at most",
         false,
         {{0, 3600, true}, {30 * kDay, kWeek + 1, false}, {30 * kDay, kWeek, true}, {30 * kDay, 1, false}}},
        {"a fall or no change costs nothing",
         false,
         {{0, 3600, true}, {0, 0, true}, {0, -5000, true}, {0, 1, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service::ScoreRise rise(3600, 0);
        if (c.fresh) rise.fresh("d", 0);
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.at);
            EXPECT_EQ(rise.take("d", s.rise, s.at), s.taken) << s.rise;
        }
    }
    // Posting often gains no more: every minute for two hours, asking twice the rate each time.
    service::ScoreRise rise(3600, 0);
    rise.fresh("d", 0);
    double taken = 0;
    for (int minute = 1; minute <= 120; ++minute)
        if (rise.take("d", 120, minute * 60.0)) taken += 120;
    EXPECT_LE(taken, 3 * 3600);
    EXPECT_GE(taken, 3 * 3600 - 240);
    EXPECT_TRUE(service::ScoreRise(0, 0).take("d", 1e12, 0));  // no limit
}

// Ranks asked for on games or periods nobody posted on read no board into memory, however many.
TEST_P(ServiceTest, RanksOnMadeUpGamesPutNothingInMemory) {
    const std::string did = device();
    ASSERT_EQ(backup(did, 10).status(), "success");
    EXPECT_EQ(rank(did).text("rank"), "1");
    const size_t boards = service_->leaderboard().boardsInMemory();
    for (int i = 0; i < 50; ++i) {
        const std::string game = "made-up" + std::to_string(i);
        EXPECT_EQ(post("/Score.svc/Rest/myrank", "{\"game\":\"" + game + "\",\"devID\":\"" + did +
                                                     "\",\"asc\":0,\"ahead\":2,\"report\":\"weekly\"}")
                      .text("error"),
                  "unknown device");
        EXPECT_EQ(
            post("/Score.svc/Rest/topscores", "{\"game\":\"" + game + "\",\"report\":\"daily\",\"did\":\"" +
                                                  did + "\",\"count\":10,\"asc\":0,\"cat\":1}")
                .text("rank"),
            "");
    }
    EXPECT_EQ(service_->leaderboard().boardsInMemory(), boards);
}

// A database file removed or replaced under the running service is noticed at the next write, which is
// refused rather than answered as stored and lost at the next start.
// A request that holds the one connection it may have still gets its answer when a board has to be
// read first: the read does not wait for a connection the request itself holds.
TEST_P(ServiceTest, ABoardReadWhileEveryConnectionIsLentStillAnswers) {
    stop();
    tune_ = [](service::ServiceConfig& config) {
        config.dbConnections = 1;
        config.dbWaitMs = 300;
    };
    start();
    const std::string did = device();
    ASSERT_EQ(backup(did, 10).status(), "success");
    for (const char* report : {"daily", "weekly"}) {
        SCOPED_TRACE(report);
        const Answer a = rank(did, report);
        EXPECT_EQ(a.status(), "success");
        EXPECT_EQ(a.text("rank"), "1");
    }
}

TEST_F(SqliteServiceTest, WritesAreRefusedOnceTheDatabaseFileIsGoneOrReplaced) {
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "removed");
        ASSERT_EQ(signUp(replaced ? "before2" : "before", "s3cret").status(), "success");
        const std::string did = device();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(database() + suffix);
        if (replaced) std::ofstream(database()) << "";
        Answer a = signUp(replaced ? "after2" : "after", "s3cret");
        EXPECT_EQ(a.status(), "failure");
        EXPECT_EQ(a.text("error"), "service error");
        EXPECT_EQ(backup(did, 10).status(), "failure");
        EXPECT_EQ(post("/Score.svc/Rest/devid", "{\"game\":\"rizir\"}").status(), "failure");
        stop();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(database() + suffix);
        start();
    }
}

// The log turns over by size and keeps a bounded number of older files.
TEST_F(SqliteServiceTest, TheLogTurnsOverBySizeAndKeepsAFewOldOnes) {
    stop();
    const std::string log = folder_ + "/service.log";
    tune_ = [&log](service::ServiceConfig& config) {
        config.logFile = log;
        config.logBytes = 2000;
        config.logKeep = 2;
        config.devicesPerClient = 0;
    };
    start();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(post("/Score.svc/Rest/devid", "{\"game\":\"rizir\"}").status(), "success");
    std::map<std::string, uintmax_t> sizes;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        if (entry.path().filename().string().rfind("service.log", 0) == 0)
            sizes[entry.path().filename()] = entry.file_size();
    ASSERT_EQ(sizes.size(), 3u);  // service.log, .1 and .2
    for (const auto& [name, size] : sizes) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(name == "service.log" || name == "service.log.1" || name == "service.log.2");
        EXPECT_LE(size, 2000u);
    }
    EXPECT_GT(sizes["service.log.2"], 1500u);  // full ones were turned over
}

TEST_F(SqliteServiceTest, TheDatabaseAndItsWalAreTheOwnersAlone) {
    ASSERT_EQ(signUp("pemko", "s3cret").status(), "success");
    const auto modes = [this] {
        std::string out;
        for (const char* suffix : {"", "-wal", "-shm"}) {
            struct stat st {};
            out += std::string(suffix) + "=" +
                   (::stat((database() + suffix).c_str(), &st) == 0 ? std::to_string(st.st_mode & 0777)
                                                                    : std::string("absent")) +
                   " ";
        }
        return out;
    };
    const std::string privateModes = "=384 -wal=384 -shm=384 ";  // 0600
    EXPECT_EQ(modes(), privateModes);
    // A file left readable by others from before is narrowed when the service opens it.
    stop();
    ::chmod(database().c_str(), 0644);
    start();
    ASSERT_EQ(signUp("pemko2", "s3cret").status(), "success");
    EXPECT_EQ(modes(), privateModes);
}

TEST_P(ServiceTest, ReferralKeysAndBonusesArePaidOnce) {
    Answer key = post("/users.svc/Rest/key", "{\"game\":\"rizir\"}");
    ASSERT_EQ(key.status(), "success");
    EXPECT_EQ(key.text("type"), "1");
    EXPECT_EQ(key.text("perreferral"), "5");
    EXPECT_NE(key.text("key"), key.text("uid"));
    const std::string uid = key.text("uid");
    const std::string bonus = "{\"game\":\"rizir\",\"key\":\"" + uid + "\"}";
    EXPECT_EQ(post("/users.svc/Rest/bonus", bonus).text("bonus"), "0");
    service::openDatabase(database())->addReferralBonus(uid, 10);
    EXPECT_EQ(post("/users.svc/Rest/bonus", bonus).text("bonus"), "10");
    EXPECT_EQ(post("/users.svc/Rest/bonus", bonus).text("bonus"), "0");
    EXPECT_EQ(post("/users.svc/Rest/bonus", "{\"game\":\"rizir\",\"key\":\"nobody\"}").status(), "failure");
    EXPECT_EQ(post("/users.svc/Rest/bonus", "{\"game\":\"other\",\"key\":\"" + uid + "\"}").status(),
              "failure");
}

// An installation that came through a link pays the link's owner once; what is not a key of the same
// game pays nobody, and a referrer is paid for at most three installations a day.
TEST_P(ServiceTest, AReferredInstallationPaysTheKeysOwnerUpToTheDaysLimit) {
    const Answer a = installation();
    const Answer other = installation("", "othergame");
    for (const std::string& referrer : {std::string("ffffffff"), std::string("<b>x</b>"),
                                        std::string(65, 'a'), other.text("key"), a.text("uid")}) {
        const Answer b = installation(referrer);
        EXPECT_EQ(b.status(), "success") << referrer;  // the installation gets its key all the same
        EXPECT_NE(b.text("key"), "<absent>");
    }
    EXPECT_EQ(bonusOf(a), "0");
    EXPECT_EQ(bonusOf(other, "othergame"), "0");

    for (int i = 0; i < 4; ++i) EXPECT_EQ(installation(a.text("key")).status(), "success");
    EXPECT_EQ(bonusOf(a), "15");  // three of the four
    EXPECT_EQ(bonusOf(a), "0");   // paid out once
    day_ += 1;
    installation(a.text("key"));
    EXPECT_EQ(bonusOf(a), "5");

    // A referred installation passes its own link on: its referrer is paid, not the first one.
    const Answer b = installation(a.text("key"));
    installation(b.text("key"));
    EXPECT_EQ(bonusOf(b), "5");
    EXPECT_EQ(bonusOf(a), "5");
}

// An installation is paid for once and never to itself, whatever reaches the database.
TEST_P(ServiceTest, TheDatabaseCreditsAnInstallationOnceAndNeverToItself) {
    using Credit = service::Database::Credit;
    auto db = service::openDatabase(database());
    EXPECT_EQ(db->createReferral("owner", "rizir", "k0"), Credit::NotReferred);
    EXPECT_EQ(db->createReferral("self", "rizir", "k1", "k1", kDay, 3, 5), Credit::OwnKey);
    EXPECT_EQ(db->createReferral("new", "rizir", "k2", "k0", kDay, 3, 5), Credit::Credited);
    // Ids the service drew that are taken already are told apart, so it can draw again.
    EXPECT_THROW(db->createReferral("new", "rizir", "k3", "k0", kDay, 3, 5), service::IdTaken);
    EXPECT_THROW(db->createReferral("other", "rizir", "k2"), service::IdTaken);
    db->createDevice("d1", "rizir");
    EXPECT_THROW(db->createDevice("d1", "rizir"), service::IdTaken);
    ASSERT_TRUE(db->createAccount({"P1", "pemko", "hash", "", "", "", ""}));
    EXPECT_FALSE(db->createAccount({"P2", "pemko", "hash", "", "", "", ""}));  // the user name is taken
    EXPECT_THROW(db->createAccount({"P1", "pemko2", "hash", "", "", "", ""}), service::IdTaken);
    EXPECT_EQ(db->createReferral("late", "rizir", "k4", "k0", kDay, 1, 5), Credit::DayFull);
    EXPECT_EQ(db->takeReferralBonus("owner", "rizir"), 5);
    EXPECT_EQ(db->takeReferralBonus("self", "rizir"), 0);
}

// The page a shared link opens, for a key, an unknown key and texts that are no key at all.
TEST_F(SqliteServiceTest, TheSharePageInvitesTheSameWayForEveryKeyAndCarriesOnlyAWellFormedOne) {
    const Answer a = installation();
    const std::string key = a.text("key");
    std::ofstream(folder_ + "/boy1.png") << "\x89PNG hero";
    stop();
    const std::string log = folder_ + "/service.log";
    tune_ = [&log](service::ServiceConfig& config) { config.logFile = log; };
    start();
    const auto page = [&](const std::string& query) {
        auto res = client_->Get(("/pemko.aspx" + query).c_str());
        EXPECT_TRUE(res);
        if (!res) return std::string();
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
        EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(res->get_header_value("Content-Security-Policy").rfind("default-src 'none'; ", 0), 0u);
        EXPECT_EQ(res->body.find("<script"), std::string::npos);
        EXPECT_EQ(res->body.find("http://"), std::string::npos);
        return res->body;
    };
    const std::string keyed = page("?key=" + key);
    EXPECT_NE(keyed.find("&amp;referrer=key%3D" + key + "\""), std::string::npos) << keyed;
    EXPECT_NE(keyed.find("pemko --host installReferrer=" + key + "<"), std::string::npos);
    const std::string plain = page("");
    EXPECT_EQ(plain.find("referrer"), std::string::npos);
    EXPECT_NE(plain.find("A friend invites you to Pemko's World"), std::string::npos);
    for (const char* query :
         {"?key=", "?key=%3Cscript%3Ealert(1)%3C%2Fscript%3E", "?key=a%20b", "?key=a%22b", "?other=1"})
        EXPECT_EQ(page(query), plain) << query;
    std::string unknown = page("?key=0000aaaa");
    EXPECT_EQ(unknown.replace(unknown.find("0000aaaa"), 8, key).replace(unknown.rfind("0000aaaa"), 8, key),
              keyed);
    EXPECT_EQ(bonusOf(a), "0");  // opening the page pays nothing

    auto hero = client_->Get("/share/hero.png");
    ASSERT_TRUE(hero);
    EXPECT_EQ(hero->status, 200);
    EXPECT_EQ(hero->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(hero->body, "\x89PNG hero");
    for (const char* path : {"/share/coin.png", "/share/boy1.png", "/share/../service.db"}) {
        auto res = client_->Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404) << path;
    }
    auto style = client_->Get("/share/pemko.css");
    ASSERT_TRUE(style);
    EXPECT_EQ(style->get_header_value("Content-Type"), "text/css; charset=utf-8");

    for (const char* path : {"/pemko.aspx?key=k", "/share/hero.png"}) {
        const httplib::Result answers[] = {client_->Post(path, "key=k", "application/x-www-form-urlencoded"),
                                           client_->Put(path, "x", "text/plain"), client_->Delete(path)};
        for (const auto& res : answers) {
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 405) << path;
            EXPECT_EQ(res->get_header_value("Allow"), "GET, HEAD");
        }
    }
    // Each page shown has its line in the log, which never holds the key.
    stop();
    std::ifstream in(log);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t lines = 0;
    for (size_t at = 0; (at = written.find(" I /pemko.aspx 200 ", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 8u) << written;
    EXPECT_EQ(written.find(key), std::string::npos) << written;
}

TEST_P(ServiceTest, ScoresRankByPeriodAndListTheTopAndThePlayersAhead) {
    const std::string a = device(), b = device(), c = device();
    EXPECT_EQ(backup("nodevice", 5).text("error"), "unknown device");
    ASSERT_EQ(backup(a, 1250, "", "A").status(), "success");
    ASSERT_EQ(backup(b, 980.6, "", "B").status(), "success");
    ASSERT_EQ(backup(c, 3000, "", "C").status(), "success");
    EXPECT_EQ(rank(c).text("rank"), "1");
    EXPECT_EQ(rank(a).text("rank"), "2");
    EXPECT_EQ(rank(b, "daily").text("rank"), "3");
    EXPECT_EQ(rank("nodevice").status(), "failure");

    Answer list = top(b, "all", 1);
    EXPECT_EQ(list.text("rank"), "3");
    EXPECT_EQ(names(list), (std::vector<std::string>{"C=3000", "A=1250", "B=980.6"}));
    EXPECT_EQ(names(top(b, "all", 2, 2)),
              (std::vector<std::string>{"A=1250", "B=980.6"}));  // just ahead of B
    EXPECT_EQ(names(top(c, "weekly", 1, 1)), (std::vector<std::string>{"C=3000"}));

    // A new post replaces the device's score; the next day starts an empty daily board.
    ASSERT_EQ(backup(b, 5000, "", "B").status(), "success");
    EXPECT_EQ(rank(b).text("rank"), "1");
    day_ += 1;
    EXPECT_EQ(rank(b, "daily").text("rank"), "");
    EXPECT_EQ(names(top(b, "daily", 1)), std::vector<std::string>{});
    EXPECT_EQ(rank(b, "all").text("rank"), "1");
}

TEST_P(ServiceTest, BackupsAreActivatedForAnAccountAndRestoredOnAnotherDevice) {
    const std::string pid = signUp("pemko", "s3cret").text("pid");
    const std::string phone = device(), tablet = device();
    const std::string activate = "{\"game\":\"rizir\",\"did\":\"" + phone + "\",\"pid\":\"" + pid + "\"}";
    // The background's first post has no document: nothing to activate yet.
    ASSERT_EQ(backup(phone, 500, "").status(), "success");
    EXPECT_EQ(post("/Score.svc/Rest/activate", activate).status(), "failure");
    ASSERT_EQ(backup(phone, 500, "eyJzY29yZSI6NTAwLjAsInNvdW5kIjoiMSJ9").status(), "success");
    ASSERT_EQ(backup(phone, 510, "").status(), "success");  // a score post keeps the document
    EXPECT_EQ(post("/Score.svc/Rest/activate", activate).status(), "success");
    EXPECT_EQ(post("/Score.svc/Rest/activate",
                   "{\"game\":\"rizir\",\"did\":\"" + tablet + "\",\"pid\":\"" + pid + "\"}")
                  .status(),
              "failure");
    EXPECT_EQ(post("/Score.svc/Rest/activate", "{\"game\":\"rizir\",\"did\":\"" + phone + "\",\"pid\":\"x\"}")
                  .status(),
              "failure");
    Answer restored = post("/Score.svc/Rest/restore", "{\"game\":\"rizir\",\"pid\":\"" + pid + "\"}");
    EXPECT_EQ(restored.status(), "success");
    EXPECT_EQ(restored.text("backup"), "eyJzY29yZSI6NTAwLjAsInNvdW5kIjoiMSJ9");
    EXPECT_EQ(post("/Score.svc/Rest/restore", "{\"game\":\"rizir\",\"pid\":\"nobody\"}").status(), "failure");
    EXPECT_EQ(backup(phone, 1, "not base64!").status(), "failure");
}

// A top list shows players, not the devices they play on: no part of a device id long enough to
// find the device again is in any row, on either list.
TEST_P(ServiceTest, NoRowOfATopListCarriesADeviceId) {
    std::vector<std::string> devices;
    for (int i = 0; i < 3; ++i) {
        devices.push_back(device());
        ASSERT_EQ(backup(devices.back(), 1000 * (i + 1)).status(), "success");
    }
    for (int cat : {1, 2}) {
        const Answer answer = top(devices[0], "all", cat);
        ASSERT_EQ(answer.status(), "success");
        const auto& list = answer.doc["list"];
        ASSERT_GE(list.Size(), 1u);
        for (const auto& row : list.GetArray()) {
            for (const auto& member : row.GetObject()) {
                const std::string value = member.value.GetString();
                for (const std::string& did : devices)
                    for (size_t i = 0; i + 6 <= did.size(); ++i)
                        EXPECT_EQ(value.find(did.substr(i, 6)), std::string::npos)
                            << "category " << cat << ", " << member.name.GetString() << " " << value;
            }
        }
    }
}

// The Base64 of the document the game backs up with a balance of COINS.
std::string document(int coins) {
    const std::string text = "{\"score\":" + std::to_string(coins) + ".0,\"sound\":\"1\"}";
    std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                      text.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

// At the service: a rise too fast is refused without detail and counted in the log; the backup document
// counts like the score; a new device that restored an account's backup posts its score at once, and
// only that score.
TEST_P(ServiceTest, AScoreRisesNoFasterThanAllowedButARestoredBackupComesBackWhole) {
    stop();
    const std::string log = folder_ + "/service.log";
    tune_ = [&log](service::ServiceConfig& config) {
        config.scoreRisePerHour = 3600;
        config.logFile = log;
    };
    start();
    const std::string pid = signUp("pemko", "s3cret").text("pid");
    const std::string phone = device();
    EXPECT_EQ(backup(phone, 60).status(), "success");
    const Answer refused = backup(phone, 5000);
    EXPECT_EQ(refused.status(), "failure");
    EXPECT_EQ(refused.text("error"), "score refused");
    EXPECT_EQ(rank(phone).text("rank"), "1");
    EXPECT_EQ(names(top("", "all", 1)), (std::vector<std::string>{"P=60"}));
    seconds_ += 3600;
    EXPECT_EQ(backup(phone, 3000, document(100000)).text("error"), "score refused");  // the document's score
    ASSERT_EQ(backup(phone, 3000, document(3000)).status(), "success");
    const std::string activate = "{\"game\":\"rizir\",\"did\":\"" + phone + "\",\"pid\":\"" + pid + "\"}";
    ASSERT_EQ(post("/Score.svc/Rest/activate", activate).status(), "success");
    seconds_ += 3600;
    ASSERT_EQ(backup(phone, 6000, document(6000)).status(), "success");
    ASSERT_EQ(post("/Score.svc/Rest/activate", activate).status(), "success");

    // The tablet restores the account's backup and posts it with the coins it gives back.
    const std::string tablet = device();
    const std::string restored =
        post("/Score.svc/Rest/restore", "{\"game\":\"rizir\",\"pid\":\"" + pid + "\"}").text("backup");
    ASSERT_EQ(restored, document(6000));
    EXPECT_EQ(backup(tablet, 6000, document(5999) + "=").text("error"),
              "score refused");  // not one handed out
    EXPECT_EQ(backup(tablet, 6000, restored).status(), "success");
    EXPECT_EQ(backup(tablet, 9601, document(9601)).text("error"), "score refused");  // beyond it: the limit
    EXPECT_EQ(backup(tablet, 6050, document(6050)).status(), "success");
    EXPECT_EQ(backup(tablet, 9651, restored).text("error"), "score refused");

    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("score post refused: rises faster than the hourly limit (5 refused since the start)"),
              std::string::npos);
}

// An account played on a phone up to 4321 coins; a fresh tablet with 500 posts and activates its own
// backup before it restores. The account keeps both and restores the better one.
TEST_P(ServiceTest, ALowerBackupNeverReplacesTheAccountsBestAndTheEarlierOnesAreKept) {
    const std::string pid = signUp("pemko", "s3cret").text("pid");
    const std::string phone = device(), tablet = device();
    auto activate = [&](const std::string& did) {
        return post("/Score.svc/Rest/activate",
                    "{\"game\":\"rizir\",\"did\":\"" + did + "\",\"pid\":\"" + pid + "\"}")
            .status();
    };
    auto restored = [&] {
        return post("/Score.svc/Rest/restore", "{\"game\":\"rizir\",\"pid\":\"" + pid + "\"}").text("backup");
    };
    ASSERT_EQ(backup(phone, 4321, document(4321)).status(), "success");
    ASSERT_EQ(activate(phone), "success");
    day_ += 1;
    ASSERT_EQ(backup(tablet, 500, document(500)).status(), "success");
    EXPECT_EQ(activate(tablet), "success");
    EXPECT_EQ(restored(), document(4321));
    // A post of the score without a document keeps the tablet's backup as it was.
    ASSERT_EQ(backup(tablet, 9999, "").status(), "success");
    EXPECT_EQ(activate(tablet), "success");
    EXPECT_EQ(restored(), document(4321));
    // As much again or more replaces it.
    ASSERT_EQ(backup(tablet, 4321, document(4321)).status(), "success");
    EXPECT_EQ(activate(tablet), "success");
    ASSERT_EQ(backup(tablet, 5000, document(5000)).status(), "success");
    EXPECT_EQ(activate(tablet), "success");
    EXPECT_EQ(restored(), document(5000));

    // The history, newest first, with device, score and time; an activation repeated unchanged is
    // one entry.
    auto db = service::openDatabase(database());
    const auto history = db->backupHistory("rizir", pid);
    ASSERT_EQ(history.size(), 4u);
    const struct {
        std::string did;
        double scr;
        long long saved;
    } expected[] = {{tablet, 5000, (kDay + 1) * 86400 + 3600},
                    {tablet, 4321, (kDay + 1) * 86400 + 3600},
                    {tablet, 500, (kDay + 1) * 86400 + 3600},
                    {phone, 4321, kDay * 86400 + 3600}};
    for (size_t i = 0; i < history.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(history[i].did, expected[i].did);
        EXPECT_EQ(history[i].scr, expected[i].scr);
        EXPECT_EQ(history[i].saved, expected[i].saved);
    }

    // Many more lower backups: the latest ten are kept, the best is still the one restored.
    for (int coins = 100; coins < 100 + 15; ++coins) {
        ASSERT_EQ(backup(tablet, coins, document(coins)).status(), "success");
        ASSERT_EQ(activate(tablet), "success");
    }
    const auto kept = db->backupHistory("rizir", pid);
    ASSERT_EQ(kept.size(), static_cast<size_t>(service::kBackupHistory));
    EXPECT_EQ(kept.front().scr, 114);
    EXPECT_EQ(kept.back().scr, 105);
    EXPECT_EQ(restored(), document(5000));
}

std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// A score post of an unknown device with the name, city and score given as they stand in the JSON text.
std::string backupWith(const std::string& name, const std::string& city, const std::string& scr = "1") {
    return "{\"game\":\"rizir\",\"did\":\"d\",\"name\":\"" + name + "\",\"city\":\"" + city +
           "\",\"cont\":\"NO\",\"data\":\"\",\"scr\":" + scr + "}";
}

TEST_P(ServiceTest, EveryBadRequestGetsAFailureAnswer) {
    const struct {
        const char* path;
        std::string body;
        int http;
        const char* error;
    } cases[] = {
        {"/Score.svc/Rest/devid", "{\"game\":", 200, "malformed JSON"},
        {"/Score.svc/Rest/devid", "[\"game\"]", 200, "malformed JSON"},
        {"/Score.svc/Rest/devid", "", 200, "malformed JSON"},
        {"/Score.svc/Rest/devid",
         "{\"game\":\"rizir\",\"x\":" + std::string(40, '[') + std::string(40, ']') + "}", 200,
         "malformed JSON"},
        {"/Score.svc/Rest/devid", std::string(16000, '['), 200, "malformed JSON"},
        {"/Score.svc/Rest/devid", "{}", 200, "missing member game"},
        {"/Score.svc/Rest/devid", "{\"game\":7}", 200, "member game is not a string"},
        {"/Score.svc/Rest/devid", "{\"game\":\"" + std::string(300, 'g') + "\"}", 200,
         "member game is too long"},
        {"/Score.svc/Rest/backup",
         "{\"game\":\"rizir\",\"did\":\"d\",\"name\":\"n\",\"city\":\"c\",\"cont\":\"c\","
         "\"data\":\"\",\"scr\":\"12\"}",
         200, "member scr is not a number"},
        // Names and cities reach every player's top list: only clean text, counted in characters.
        {"/Score.svc/Rest/backup", backupWith("\\u202eoknep", "Oslo"), 200,
         "member name holds a direction override"},
        {"/Score.svc/Rest/backup", backupWith("Pem\\u0000ko", "Oslo"), 200,
         "member name holds a control character"},
        {"/Score.svc/Rest/backup", backupWith("P", "Os\xc3lo"), 200, "member city is not valid UTF-8"},
        {"/Score.svc/Rest/backup", backupWith("P", "Oslo\\n"), 200, "member city holds a control character"},
        {"/Score.svc/Rest/backup", backupWith(repeat("\xc3\xa9", 65), "Oslo"), 200,
         "member name is too long"},
        // A score is a balance of coins the game keeps in an int.
        {"/Score.svc/Rest/backup", backupWith("P", "Oslo", "-1"), 200, "score refused"},
        {"/Score.svc/Rest/backup", backupWith("P", "Oslo", "-0.5"), 200, "score refused"},
        {"/Score.svc/Rest/backup", backupWith("P", "Oslo", "2147483648"), 200, "score refused"},
        {"/Score.svc/Rest/backup", backupWith("P", "Oslo", "1e15"), 200, "score refused"},
        {"/Score.svc/Rest/myrank",
         "{\"game\":\"rizir\",\"devID\":\"d\",\"asc\":5,\"ahead\":2,\"report\":\"all\"}", 200,
         "member asc must be 0 or 1"},
        {"/Score.svc/Rest/topscores",
         "{\"game\":\"rizir\",\"report\":\"yearly\",\"did\":\"\",\"count\":10,\"asc\":0,"
         "\"cat\":1}",
         200, "unknown report"},
        {"/Score.svc/Rest/topscores",
         "{\"game\":\"rizir\",\"report\":\"all\",\"did\":\"\",\"count\":1000,\"asc\":0,"
         "\"cat\":1}",
         200, "count must be 1 to 100"},
        {"/users.svc/Rest/valid1", "{\"uid\":\"plain\",\"pass\":\"text\"}", 200,
         "member uid is not sealed with the account key"},
        {"/users.svc/Rest/account1",
         "{\"name\":\"\",\"email\":\"\",\"uid\":\"\",\"pass\":\"\",\"type\":\"1\"}", 200,
         "member name is not sealed with the account key"},
        {"/users.svc/Rest/nothing", "{}", 200, "unknown path"},
        {"/Score.svc/Rest/devid", "{\"game\":\"" + std::string(20000, 'g') + "\"}", 413, "HTTP 413"},
        {"/elsewhere", "{}", 404, "HTTP 404"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body.substr(0, 80));
        Answer a = post(c.path, c.body);
        EXPECT_EQ(a.http, c.http);
        EXPECT_EQ(a.status(), "failure");
        EXPECT_EQ(a.text("error"), c.error);
    }
    // Without the credential, or with another one, nothing is done.
    for (const char* credential : {"", "QUJDREVGR0hJSktN"}) {
        Answer a = post("/Score.svc/Rest/devid", "{\"game\":\"rizir\"}", credential);
        EXPECT_EQ(a.http, 401);
        EXPECT_EQ(a.text("error"), "not authorised");
    }
    // An empty account name or password is refused.
    EXPECT_EQ(signUp("", "x").status(), "failure");
    EXPECT_EQ(signUp("x", "").status(), "failure");
}

// A connection to the service on loopback from the address SOURCE (any of 127.0.0.0/8), or -1.
int connectFrom(int port, const char* source = "127.0.0.1") {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends REQUEST as it stands and reads the answer; "<no answer>" ends the text when no whole answer
// came within three seconds.
std::string rawExchange(int port, const std::string& request, const char* source = "127.0.0.1") {
    const int fd = connectFrom(port, source);
    if (fd < 0) return "<no connection>";
    for (size_t sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    std::string answer;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            answer += "<no answer>";
            break;
        }
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
        const size_t end = answer.find("\r\n\r\n");
        const size_t length = answer.find("Content-Length: ");
        if (end != std::string::npos && length != std::string::npos && length < end &&
            answer.size() >= end + 4 + std::stoul(answer.substr(length + 16)))
            break;
    }
    ::close(fd);
    return answer;
}

// Nothing of a body is read before the credential passes, and no body is read past the largest
// request, whether its length is declared or it comes in chunks: the answer comes before the body.
TEST_F(SqliteServiceTest, ABodyIsNeverReadBeforeTheCredentialOrPastTheLimit) {
    const std::string post = "POST /Score.svc/Rest/devid HTTP/1.1\r\nHost: x\r\n";
    const std::string auth = "VarnoAuth: Basic " + kCredential + "\r\n";
    const std::string chunked = "Transfer-Encoding: chunked\r\n\r\n";
    std::string manyHeaders;
    for (int i = 0; i < 101; ++i) manyHeaders += "X-" + std::to_string(i) + ": 1\r\n";
    const std::string longHeaders =
        "X-A: " + std::string(4500, 'a') + "\r\nX-B: " + std::string(4500, 'b') + "\r\n";
    const struct {
        const char* what;
        std::string request;  // never a whole body: an answer shows the service did not wait for one
        const char* status;
        const char* error;
    } cases[] = {
        {"chunks without the credential", post + chunked + "4000\r\n", "401", "not authorised"},
        {"200 MiB declared without the credential", post + "Content-Length: 209715200\r\n\r\n", "401",
         "not authorised"},
        {"1 MB declared", post + auth + "Content-Length: 1000000\r\n\r\n", "413", "HTTP 413"},
        {"chunks past 16 KiB", post + auth + chunked + "4400\r\n" + std::string(0x4400, '['), "413",
         "HTTP 413"},
        {"101 header lines", post + auth + manyHeaders + "Content-Length: 2\r\n\r\n", "431", "HTTP 431"},
        {"9 KiB of headers", post + auth + longHeaders + "Content-Length: 2\r\n\r\n", "431", "HTTP 431"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string answer = rawExchange(port_, c.request);
        EXPECT_EQ(answer.substr(0, 12), std::string("HTTP/1.1 ") + c.status) << answer.substr(0, 200);
        EXPECT_NE(answer.find(std::string("\"error\":\"") + c.error + "\""), std::string::npos) << answer;
    }
    // A body in chunks within the limit is served.
    const std::string body = "{\"game\":\"rizir\"}";
    char size[16];
    std::snprintf(size, sizeof size, "%zx", body.size());
    const std::string answer = rawExchange(
        port_, post + auth + "Connection: close\r\n" + chunked + size + "\r\n" + body + "\r\n0\r\n\r\n");
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << answer;
    EXPECT_NE(answer.find("\"devid\":"), std::string::npos) << answer;
}

// Whether the service closed FD within MILLISECONDS, sending it BYTES (one at a time, a byte every
// 100 ms) meanwhile; what came back is discarded.
bool closedWithin(int fd, int milliseconds, const std::string& bytes = "") {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    size_t sent = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (sent < bytes.size()) ::send(fd, bytes.data() + sent++, 1, MSG_NOSIGNAL);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return true;
        }
    }
    return false;
}

// A connection gets a short time for each part of a request and is closed past it: idle, slow to
// send its head, or slow to send its body.
// A stop lets the request being answered finish: a sign-up at the interactive cost, stopped while
// its hash runs, is answered and stored.
TEST_F(SqliteServiceTest, AStopFinishesTheRequestInProgress) {
    stop();
    tune_ = [](service::ServiceConfig& config) { config.fastPasswordHash = false; };
    start();
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        service_->stop();
    });
    const Answer created = signUp("pemko", "s3cret");
    stopper.join();
    EXPECT_EQ(created.http, 200);
    EXPECT_EQ(created.status(), "success");
    thread_.join();  // the service has stopped
    client_.reset();
    service_.reset();
    tune_ = nullptr;
    start();
    EXPECT_EQ(login("pemko", "s3cret").text("valid"), "yes");
}

TEST_F(SqliteServiceTest, SlowAndIdleConnectionsAreClosedOnTime) {
    stop();
    tune_ = [](service::ServiceConfig& config) {
        config.idleTime = config.headerTime = std::chrono::milliseconds(400);
        config.bodyTime = std::chrono::milliseconds(800);
    };
    start();
    const std::string head = "POST /Score.svc/Rest/devid HTTP/1.1\r\nHost: x\r\nVarnoAuth: Basic " +
                             kCredential + "\r\nContent-Length: 16\r\n\r\n";
    const struct {
        const char* what;
        std::string first;     // sent at once
        std::string dribbled;  // then a byte every 100 ms, never the whole request
        int within;
    } cases[] = {
        {"never sends", "", "", 1500},
        {"a head a byte at a time", "P", head, 1500},
        {"a body a byte at a time", head, "{\"game\":\"rizir", 2500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = connectFrom(port_);
        ASSERT_GE(fd, 0);
        ::send(fd, c.first.data(), c.first.size(), MSG_NOSIGNAL);
        EXPECT_TRUE(closedWithin(fd, c.within, c.dribbled));
        ::close(fd);
    }
    // Kept alive after an answer, a connection is closed once it has been idle that long.
    const int fd = connectFrom(port_);
    const std::string request = head + "{\"game\":\"rizir\"}";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[4096];
    pollfd p{fd, POLLIN, 0};
    ASSERT_GT(::poll(&p, 1, 2000), 0);
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    ASSERT_GT(n, 12);
    EXPECT_EQ(std::string(buffer, 12), "HTTP/1.1 200");
    EXPECT_TRUE(closedWithin(fd, 1500));
    ::close(fd);
    EXPECT_EQ(post("/Score.svc/Rest/devid", "{\"game\":\"rizir\"}").status(), "success");
}

// One address cannot hold more than its share of connections, and a full service makes room by
// closing the connection idle longest: in both cases a fresh client is served.
TEST_F(SqliteServiceTest, ConnectionsAreLimitedPerAddressAndInAll) {
    stop();
    tune_ = [](service::ServiceConfig& config) {
        config.connectionsPerClient = 3;
        config.maxConnections = 5;
    };
    start();
    const std::string devid = "POST /Score.svc/Rest/devid HTTP/1.1\r\nHost: x\r\nVarnoAuth: Basic " +
                              kCredential + "\r\nConnection: close\r\nContent-Length: 16\r\n\r\n" +
                              "{\"game\":\"rizir\"}";
    // The held connections come from an address of their own, after the start's probes have gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<int> held;
    for (int i = 0; i < 3; ++i) held.push_back(connectFrom(port_, "127.0.0.9"));
    // The fourth from that address is turned away; another address is served.
    const std::string refused = rawExchange(port_, devid, "127.0.0.9");
    EXPECT_EQ(refused.substr(0, 12), "HTTP/1.1 503") << refused;
    EXPECT_NE(refused.find("too many connections"), std::string::npos) << refused;
    EXPECT_EQ(rawExchange(port_, devid, "127.0.0.2").substr(0, 12), "HTTP/1.1 200");
    // Two more fill the service; the next one closes the first that was held, the longest idle.
    for (const char* source : {"127.0.0.3", "127.0.0.4"}) held.push_back(connectFrom(port_, source));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(rawExchange(port_, devid, "127.0.0.5").substr(0, 12), "HTTP/1.1 200");
    EXPECT_TRUE(closedWithin(held[0], 2000));
    EXPECT_FALSE(closedWithin(held[1], 200));
    for (int fd : held) ::close(fd);
}

// The clients behind the trusted proxy take their turns at the workers as the ones without it do:
// with one worker busy, a client who sends one request after another's three is served second.
TEST(HttpServerTurns, ClientsBehindTheTrustedProxyTakeTurns) {
    for (const bool behindProxy : {false, true}) {
        SCOPED_TRACE(behindProxy ? "behind the proxy" : "each from an address of its own");
        std::mutex lock;
        std::condition_variable changed;
        bool released = false;
        int heads = 0;  // requests read up to their bodies, about to queue for the worker
        std::vector<std::string> served;
        service::HttpHandlers handlers;
        handlers.screen = [&](const service::HttpRequest&) {
            std::lock_guard<std::mutex> guard(lock);
            ++heads;
            changed.notify_all();
            return std::optional<service::HttpAnswer>();
        };
        handlers.serve = [&](const service::HttpRequest& request) {
            std::unique_lock<std::mutex> guard(lock);
            served.push_back(request.path.substr(1, 1));  // "a" or "b": whose request it is
            changed.notify_all();
            changed.wait(guard, [&] { return released; });
            service::HttpAnswer answer;
            answer.body = "ok";
            return answer;
        };
        handlers.log = [](const char*, const std::string&) {};
        handlers.refuse = [](const service::HttpRequest&, int status) {
            service::HttpAnswer answer;
            answer.status = status;
            return answer;
        };
        service::HttpSettings settings;
        settings.threads = 1;
        settings.trustedProxy = behindProxy ? "127.0.0.1" : "";
        service::HttpServer server(settings, handlers);
        const int port = server.bind("127.0.0.1", 0);
        ASSERT_GT(port, 0);
        std::thread runner([&] { server.run(); });
        // Request PATH from CLIENT, the proxy forwarding it or the client sending it from its own
        // address; it returns once the request is queued (or, the first, being served).
        std::vector<std::thread> exchanges;
        const auto send = [&](const std::string& path, const std::string& client) {
            const std::string request = "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
                                        (behindProxy ? "X-Forwarded-For: " + client + "\r\n" : "") + "\r\n";
            const std::string source = behindProxy ? "127.0.0.1" : client;
            exchanges.emplace_back([=] { rawExchange(port, request, source.c_str()); });
            std::unique_lock<std::mutex> guard(lock);
            const int head = static_cast<int>(exchanges.size());
            changed.wait(guard, [&] { return heads == head; });
            guard.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // from its head to the queue
        };
        send("/a0", "127.0.0.21");
        for (const char* path : {"/a1", "/a2", "/a3"}) send(path, "127.0.0.21");
        send("/b1", "127.0.0.22");
        {
            std::lock_guard<std::mutex> guard(lock);
            released = true;
        }
        changed.notify_all();
        for (auto& t : exchanges) t.join();
        server.stop();
        runner.join();
        EXPECT_EQ(served, (std::vector<std::string>{"a", "a", "b", "a", "a"}));
    }
}

// The key file appears whole or not at all, private, and is read back as it was made.
TEST(ServiceKeyFile, IsMadeWholeAndPrivateAndReadBack) {
    ASSERT_TRUE(service::initCrypto());
    const std::string folder = testsupport::makeTempFolder("pemko-keys");
    const std::string file = folder + "/service.keys";
    service::ServiceKeys made, read;
    std::string error;
    ASSERT_TRUE(service::loadOrCreateKeys(file, made, error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(service::loadOrCreateKeys(file, read, error)) << error;
    EXPECT_EQ(read.credential, made.credential);
    EXPECT_EQ(read.modulus, made.modulus);
    EXPECT_EQ(read.delement, made.delement);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"service.keys"});  // no temporary file left
    std::filesystem::remove_all(folder);
}

// Password hashes: one at a time here, one waiting, and the next turned away at once.
TEST(ServiceHashes, AFullQueueTurnsAwayInsteadOfWaiting) {
    service::WorkGate gate(1, 1);
    ASSERT_TRUE(gate.enter());
    std::atomic<bool> second{false};
    std::thread waiter([&] {
        second = gate.enter();
        gate.leave();
    });
    while (gate.waiting() == 0) std::this_thread::yield();
    EXPECT_FALSE(gate.enter());  // the queue is full
    EXPECT_FALSE(second);
    gate.leave();
    waiter.join();
    EXPECT_TRUE(second);
    EXPECT_TRUE(gate.enter());  // all free again
    gate.leave();
}

// A hash made by a helper process at the interactive cost is one the service can check itself (the
// stored hashes of older versions are checked the same way), and the helpers end with their owner.
TEST(ServiceHashes, HelperProcessesHashAndCheckAndEndWithTheService) {
    ASSERT_TRUE(service::initCrypto());
    std::vector<pid_t> helpers;
    {
        service::HashProcesses hashes(2, false);
        helpers = hashes.helpers();
        ASSERT_EQ(helpers.size(), 2u);
        const std::string hash = hashes.hash("s3cret");
        EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
        EXPECT_TRUE(service::verifyPassword(hash, "s3cret"));
        EXPECT_TRUE(hashes.verify(hash, "s3cret"));
        EXPECT_FALSE(hashes.verify(hash, "s3creT"));
        EXPECT_TRUE(hashes.verify(service::hashPassword("other"), "other"));
        EXPECT_FALSE(hashes.verify("", "s3cret"));
    }
    for (pid_t pid : helpers) EXPECT_NE(::kill(pid, 0), 0) << pid;  // reaped, gone
}

TEST(ServiceText, OnlyCleanUtf8PassesAndIsCountedInCharacters) {
    const struct {
        std::string text;
        size_t characters;  // when clean
        const char* fault;
    } cases[] = {
        {"Pemko", 5, nullptr},
        {"", 0, nullptr},
        {"\xc3\x85sa", 3, nullptr},                        // Åsa
        {"\xe5\x8c\x97\xe4\xba\xac", 2, nullptr},          // two CJK characters
        {"\xf0\x9f\x8e\xae", 1, nullptr},                  // one emoji
        {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", 4, nullptr},  // right-to-left letters are fine
        {"a\x80", 0, "is not valid UTF-8"},                // a stray continuation byte
        {"\xc3", 0, "is not valid UTF-8"},                 // cut short
        {"\xc3(", 0, "is not valid UTF-8"},                // continuation missing
        {"\xc0\xaf", 0, "is not valid UTF-8"},             // overlong '/'
        {"\xe0\x80\xaf", 0, "is not valid UTF-8"},         // overlong '/'
        {"\xed\xa0\x80", 0, "is not valid UTF-8"},         // a surrogate
        {"\xf4\x90\x80\x80", 0, "is not valid UTF-8"},     // beyond U+10FFFF
        {"\xff", 0, "is not valid UTF-8"},
        {std::string("a\0b", 3), 0, "holds a control character"},
        {"a\tb", 0, "holds a control character"},
        {"a\x7f", 0, "holds a control character"},
        {"\xc2\x85", 0, "holds a control character"},  // NEL
        {"\xe2\x80\xae"
         "evil",
         0, "holds a direction override"},                  // U+202E
        {"\xe2\x80\xaa", 0, "holds a direction override"},  // U+202A
        {"\xe2\x81\xa7", 0, "holds a direction override"},  // U+2067
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const service::TextCheck check = service::checkText(c.text);
        EXPECT_STREQ(check.fault ? check.fault : "clean", c.fault ? c.fault : "clean");
        if (!c.fault) EXPECT_EQ(check.characters, c.characters);
    }
}

TEST_P(ServiceTest, NamesOfSixtyFourCharactersInAnyScriptAreKept) {
    const std::string name = repeat("\xc3\xa9", 64);  // 128 bytes
    ASSERT_EQ(signUp("pemko", "s3cret", name, "pemko@example.org").status(), "success");
    EXPECT_EQ(signUp("pemko2", "s3cret", name + "e", "p2@example.org").text("error"),
              "member name is too long");
    EXPECT_EQ(signUp("pemko3", "s3cret", "Pem\x1bko", "p3@example.org").text("error"),
              "member name holds a control character");
    const std::string did = device();
    ASSERT_EQ(backup(did, 10, "", name).status(), "success");
    EXPECT_EQ(names(top("", "all", 1)), std::vector<std::string>{name + "=10"});
    // The largest balance the game can hold is a score like any other.
    ASSERT_EQ(backup(did, 2147483647.0, "", "P").status(), "success");
    EXPECT_EQ(names(top("", "all", 1)), std::vector<std::string>{"P=2147483647"});
}

TEST_P(ServiceTest, ARestartKeepsEveryCommittedWrite) {
    const std::string pid = signUp("pemko", "s3cret").text("pid");
    const std::string did = device();
    ASSERT_EQ(backup(did, 777, "eyJzY29yZSI6Nzc3fQ==").status(), "success");
    ASSERT_EQ(post("/Score.svc/Rest/activate",
                   "{\"game\":\"rizir\",\"did\":\"" + did + "\",\"pid\":\"" + pid + "\"}")
                  .status(),
              "success");
    stop();
    start();
    EXPECT_EQ(login("pemko", "s3cret").text("pid"), pid);
    EXPECT_EQ(rank(did).text("rank"), "1");
    EXPECT_EQ(post("/Score.svc/Rest/restore", "{\"game\":\"rizir\",\"pid\":\"" + pid + "\"}").text("backup"),
              "eyJzY29yZSI6Nzc3fQ==");
    EXPECT_EQ(service::openDatabase(database())->schemaVersion(), service::kSchemaVersion);
}

// The storage alone, over either backend, each test on a database of its own.
class StorageTest : public ::testing::TestWithParam<std::string> {
protected:
    testsupport::TempFolder folder_{"pemko-storage"};
    const std::string where_ = databaseFor(GetParam(), folder_.path());
};

INSTANTIATE_TEST_SUITE_P(Backends, StorageTest, ::testing::Values("sqlite", "postgresql"), backendName);

// The boards of DB in memory, as the service keeps them (the clock stands still).
std::unique_ptr<service::Leaderboard> boardsOf(service::Database& db) {
    return std::make_unique<service::Leaderboard>(
        [&db](const std::string& game, const std::string& period, const service::Leaderboard::Runs& runs) {
            db.scanBoard(game, period, runs(0));
        },
        [] { return 0LL; });
}

std::optional<long long> rankOf(service::Leaderboard& boards, service::Database& db,
                                const std::string& period, const std::string& did, bool asc) {
    const auto scr = db.boardScore("g", period, did);
    if (!scr) return std::nullopt;
    return boards.rank("g", period, *scr, asc);
}

// Ranks agree with counting every row, in both directions, for ties, fractions and negative scores an
// older file may hold, on each period's board, after scores moved; the all-time board is kept up to
// date post by post, the others are read from the file when first asked for, and boards read again
// from the file (a restart) give the same ranks.
TEST_P(StorageTest, RanksAgreeWithCountingEveryRow) {
    {
        auto db = service::openDatabase(where_);
        auto boards = boardsOf(*db);
        EXPECT_EQ(boards->size("g", "all"), 0);  // in memory from here on
        const auto post = [&](size_t i, double scr, long long day) {
            return boards->commit([&](std::vector<service::BoardChange>& changes) {
                return db->submitScore({"g", "d" + std::to_string(i), "n", "c", "c", scr, ""}, day, day / 7,
                                       &changes);
            });
        };
        std::mt19937 random(7);
        std::vector<double> values = {0,  1023,   1024, 1024, 2047.5, 2047.25, 2048,
                                      -5, 100000, 7.5,  7.25, 7,      7,       2147483647};
        std::uniform_real_distribution<double> spread(-2000, 9000);
        for (int i = 0; i < 1500; ++i) values.push_back(std::floor(spread(random)));
        // The board of each period as a plain list: the first day's posts, the next day's moves.
        std::map<std::string, std::map<size_t, double>> expected;
        for (size_t i = 0; i < values.size(); ++i) {
            db->createDevice("d" + std::to_string(i), "g");
            ASSERT_TRUE(post(i, values[i], kDay));
            expected[service::periodKey("daily", kDay, kDay / 7)][i] = values[i];
        }
        // Some move up or down, to ties and across the other scores, on the next day (the same week).
        for (size_t i = 13; i < 400; ++i) {
            values[i] = i % 3 == 0 ? values[i] + 3.0 : (i % 3 == 1 ? values[i] - 2500.0 : values[i + 1]);
            ASSERT_TRUE(post(i, values[i], kDay + 1));
            expected[service::periodKey("daily", kDay + 1, (kDay + 1) / 7)][i] = values[i];
        }
        for (size_t i = 0; i < values.size(); ++i) {
            expected["all"][i] = values[i];
            expected[service::periodKey("weekly", kDay, kDay / 7)][i] = values[i];
        }
        ASSERT_EQ(expected.size(), 4u);
        auto restarted = boardsOf(*db);
        for (const auto& [period, board] : expected) {
            SCOPED_TRACE(period);
            EXPECT_EQ(boards->size("g", period), static_cast<long long>(board.size()));
            for (const auto& [i, scr] : board) {
                long long above = 0, below = 0;
                for (const auto& [j, other] : board) {
                    above += other > scr;
                    below += other < scr;
                }
                SCOPED_TRACE(scr);
                const std::string did = "d" + std::to_string(i);
                EXPECT_EQ(rankOf(*boards, *db, period, did, false), above + 1);
                EXPECT_EQ(rankOf(*boards, *db, period, did, true), below + 1);
                EXPECT_EQ(rankOf(*restarted, *db, period, did, false), above + 1);
            }
        }
        EXPECT_EQ(rankOf(*boards, *db, "all", "nobody", false), std::nullopt);
    }
}

// The players just ahead are the top list's rows before the player's own, ties in the same order,
// whatever order the rows were written in.
TEST_P(StorageTest, ThePlayersAheadAreTheTopListsRowsBeforeOnesOwn) {
    auto db = service::openDatabase(where_);
    const std::vector<std::pair<std::string, double>> posts = {{"h", 40}, {"c", 40}, {"j", 0},  {"a", 30},
                                                               {"f", 50}, {"b", 40}, {"i", 10}, {"e", 30},
                                                               {"g", 10}, {"d", 20}};
    for (const auto& [did, scr] : posts) {
        db->createDevice(did, "g");
        ASSERT_TRUE(db->submitScore({"g", did, "n" + did, "c", "c", scr, ""}, kDay, kDay / 7));
    }
    for (const bool asc : {false, true}) {
        const auto list = db->top("g", "all", 100, asc);
        ASSERT_EQ(list.size(), posts.size());
        for (const auto& [did, scr] : posts)
            for (const int count : {1, 3, 6}) {
                SCOPED_TRACE(did + " count " + std::to_string(count) + (asc ? " asc" : " desc"));
                std::vector<std::string> expected;
                for (const auto& row : list)
                    if (asc ? row.scr < scr : row.scr > scr) expected.push_back(row.did);
                expected.erase(
                    expected.begin(),
                    expected.end() - std::min<long>(static_cast<long>(expected.size()), count - 1));
                expected.push_back(did);
                std::vector<std::string> got;
                for (const auto& row : db->ahead("g", "all", did, count, asc)) got.push_back(row.did);
                EXPECT_EQ(got, expected);
            }
    }
}

// What the pool promises on any backend: never more connections than its size, and a request that
// finds none free fails after the wait instead of hanging.
TEST(DatabasePool, IsBoundedAndTurnsAWaiterAwayInTime) {
    testsupport::TempFolder folder("pemko-pool");
    std::atomic<int> opened{0};
    service::DatabasePool pool(
        [&] {
            ++opened;
            return service::openDatabase(folder.path() + "/pool.db");
        },
        2, std::chrono::milliseconds(150));
    {
        auto a = pool.lease();
        auto b = pool.lease();
        const auto before = std::chrono::steady_clock::now();
        EXPECT_THROW(pool.lease(), std::runtime_error);
        const auto waited = std::chrono::steady_clock::now() - before;
        EXPECT_GE(waited, std::chrono::milliseconds(140));
        EXPECT_LT(waited, std::chrono::milliseconds(1500));
        // One given back from another thread is taken by the waiter.
        std::thread giver([moved = std::move(b)]() mutable {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            auto gone = std::move(moved);
        });
        auto c = pool.lease();
        c->createDevice("d1", "g");
        giver.join();
    }
    for (int i = 0; i < 10; ++i) pool.lease()->deviceExists("d1", "g");
    EXPECT_EQ(opened.load(), 2);
}

// PostgreSQL on its own: what several connections (of one process or of several) do to the same rows,
// and what a server that goes away does to the connections.
class PostgresTest : public ::testing::Test {
protected:
    std::unique_ptr<service::Database> open(int statementMs = 5000) {
        service::DatabaseOptions options;
        options.statementMs = statementMs;
        return service::openDatabase(url_, options);
    }
    // Runs BODY(i) on THREADS threads at once, each with a connection of its own.
    void together(int threads, const std::function<void(service::Database&, int)>& body) {
        std::vector<std::unique_ptr<service::Database>> dbs;
        for (int i = 0; i < threads; ++i) dbs.push_back(open());
        std::atomic<int> ready{0};
        std::vector<std::thread> running;
        for (int i = 0; i < threads; ++i)
            running.emplace_back([&, i] {
                ++ready;
                while (ready.load() < threads) std::this_thread::yield();
                try {
                    body(*dbs[i], i);
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "thread " << i << ": " << e.what();
                }
            });
        for (auto& t : running) t.join();
    }

    const std::string url_ = testsupport::PostgresServer::shared().freshDatabase();
};

// Processes starting at once on an empty database migrate it once between them.
TEST_F(PostgresTest, ConnectionsOpeningAtOnceMigrateOnce) {
    std::atomic<int> failed{0};
    std::vector<std::thread> opening;
    for (int i = 0; i < 8; ++i)
        opening.emplace_back([&, i] {
            try {
                service::openDatabase(url_)->createDevice("d" + std::to_string(i), "g");
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                ++failed;
            }
        });
    for (auto& t : opening) t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(open()->schemaVersion(), service::kSchemaVersion);
    EXPECT_EQ(storedColumn(url_, "SELECT count(*) FROM schema_version"), (std::vector<std::string>{"1"}));
}

// The rules that read before they write hold when the writers come at once: a referrer is paid for at
// most the day's number, a bonus is paid out once, an account's history gets each activation once.
TEST_F(PostgresTest, ConcurrentWritersOfOnePlayerKeepItsRules) {
    using Credit = service::Database::Credit;
    auto db = open();
    ASSERT_EQ(db->createReferral("owner", "g", "k0"), Credit::NotReferred);
    std::atomic<int> credited{0};
    together(12, [&](service::Database& mine, int i) {
        const std::string uid = "new" + std::to_string(i);
        if (mine.createReferral(uid, "g", "k" + uid, "k0", kDay, 3, 5) == Credit::Credited) ++credited;
    });
    EXPECT_EQ(credited.load(), 3);
    db->addReferralBonus("owner", 100);
    std::atomic<int> paid{0};
    together(8,
             [&](service::Database& mine, int) { paid += mine.takeReferralBonus("owner", "g").value_or(0); });
    EXPECT_EQ(paid.load(), 115);

    ASSERT_TRUE(db->createAccount({"P1", "pemko", "hash", "", "", "", ""}));
    for (int i = 0; i < 6; ++i) {
        db->createDevice("dev" + std::to_string(i), "g");
        ASSERT_TRUE(db->submitScore(
            {"g", "dev" + std::to_string(i), "n", "c", "c", 100.0 + i, document(100 + i)}, kDay, kDay / 7));
    }
    together(6, [&](service::Database& mine, int i) {
        for (int round = 0; round < 3; ++round)
            ASSERT_TRUE(mine.activateBackup("g", "dev" + std::to_string(i), "P1", 1000 + round));
    });
    // Each device's backup once (activated again, it is the same entry made newer unless another came
    // between), never more than the history keeps, and the best one is the account's.
    const auto history = db->backupHistory("g", "P1");
    EXPECT_GE(history.size(), 6u);
    EXPECT_LE(history.size(), static_cast<size_t>(service::kBackupHistory));
    EXPECT_EQ(db->backupOf("g", "P1"), document(105));
}

// Score posts from many connections at once lose none and report every row's old and new score.
TEST_F(PostgresTest, ConcurrentPostsLoseNothing) {
    auto db = open();
    for (int i = 0; i < 8; ++i) db->createDevice("d" + std::to_string(i), "g");
    std::mutex lock;
    std::vector<service::BoardChange> changes;
    // The last round begins once every thread is done with the ones before: a board keeps a device's
    // latest post, which then is one of the last round's (or a thread that failed waits no longer).
    std::atomic<int> beforeLast{0};
    together(8, [&](service::Database& mine, int t) {
        for (int round = 1; round <= 20; ++round) {
            if (round == 20) {
                ++beforeLast;
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (beforeLast.load() < 8 && std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
            }
            // Every thread posts for every device, in an order of its own: transactions that lock the
            // same rows in other orders deadlock, and the one chosen to give way is run again.
            std::vector<service::ScoreEntry> entries;
            for (int k = 0; k < 8; ++k) {
                const int device = (k * (t + 1) + round) % 8;
                entries.push_back({"g", "d" + std::to_string(device), "n", "c", "c", round * 100.0 + t, ""});
            }
            std::vector<const service::ScoreEntry*> batch;
            for (const auto& e : entries) batch.push_back(&e);
            std::vector<service::BoardChange> made;
            const auto posted = mine.submitScores(batch, kDay, kDay / 7, &made);
            ASSERT_EQ(posted, std::vector<bool>(8, true));
            std::lock_guard<std::mutex> hold(lock);
            changes.insert(changes.end(), made.begin(), made.end());
        }
    });
    EXPECT_EQ(changes.size(), 8u * 20 * 8 * 3);
    // Replaying the reported changes of the all-time board ends where the database is.
    long long firsts = 0;
    for (const auto& c : changes) firsts += c.period == "all" && !c.old;
    EXPECT_EQ(firsts, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_GE(db->boardScore("g", "all", "d" + std::to_string(i)).value_or(0), 2000);
}

// A statement that waits on a lock held elsewhere fails after the statement time-out.
TEST_F(PostgresTest, AStatementWaitingTooLongFails) {
    auto db = open(300);
    db->createReferral("owner", "g", "k0");
    PGconn* holder = PQconnectdb(url_.c_str());
    ASSERT_EQ(PQstatus(holder), CONNECTION_OK);
    PQclear(PQexec(holder, "BEGIN; SELECT * FROM referrals WHERE uid = 'owner' FOR UPDATE"));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_THROW(db->takeReferralBonus("owner", "g"), std::runtime_error);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    PQfinish(holder);
    EXPECT_EQ(db->takeReferralBonus("owner", "g"), 0);  // the connection is fine afterwards
}

// While the server is down every request fails, soon; once it is back, requests succeed again within
// 2 s on the connections the service already had, renewed at their next use.
TEST_F(PostgresTest, RequestsFailWhileTheServerIsDownAndSucceedSoonAfterItsReturn) {
    service::DatabasePool pool([this] { return open(); }, 4, std::chrono::milliseconds(500));
    {
        std::vector<service::DatabasePool::Lease> held;
        for (int i = 0; i < 4; ++i) held.push_back(pool.lease());  // four connections open
        held[0]->createDevice("before", "g");
    }
    auto& server = testsupport::PostgresServer::shared();
    server.stop();
    for (int i = 0; i < 3; ++i) {
        const auto before = std::chrono::steady_clock::now();
        EXPECT_THROW(pool.lease()->deviceExists("before", "g"), std::runtime_error);
        EXPECT_THROW(pool.lease()->createDevice("down" + std::to_string(i), "g"), std::runtime_error);
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(4));
    }
    server.start();
    const auto back = std::chrono::steady_clock::now();
    bool served = false;
    while (!served && std::chrono::steady_clock::now() - back < std::chrono::seconds(5)) {
        try {
            served = pool.lease()->deviceExists("before", "g");
        } catch (const std::exception&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    EXPECT_TRUE(served);
    EXPECT_LT(std::chrono::steady_clock::now() - back, std::chrono::seconds(2));
    // Every connection of the pool, each broken by the restart, serves reads and writes again.
    std::vector<service::DatabasePool::Lease> held;
    for (int i = 0; i < 4; ++i) held.push_back(pool.lease());
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(held[i]->deviceExists("before", "g"));
        held[i]->createDevice("after" + std::to_string(i), "g");
    }
    EXPECT_FALSE(held[0]->deviceExists("down0", "g"));
}

// A deployment moves from its SQLite file to PostgreSQL with pemko-service --migrate-to: every table
// comes over whole (texts with backslashes and line breaks, fractional scores, ids that go on), the
// service then answers from PostgreSQL as it did from the file, and a database with rows is refused.
TEST_F(SqliteServiceTest, AFileMigratedToPostgresIsServedWithTheSameAnswers) {
    const std::string pid = signUp("pemko", "s3cret", "Pemko \\ P", "pemko@example.org").text("pid");
    const std::string phone = device(), tablet = device();
    ASSERT_EQ(backup(phone, 4321, document(4321), "Ph\\\\one").status(), "success");
    ASSERT_EQ(backup(tablet, 500, document(500)).status(), "success");
    const auto activate = [this, &pid](const std::string& did) {
        return post("/Score.svc/Rest/activate",
                    "{\"game\":\"rizir\",\"did\":\"" + did + "\",\"pid\":\"" + pid + "\"}")
            .status();
    };
    ASSERT_EQ(activate(phone), "success");
    ASSERT_EQ(activate(tablet), "success");
    const Answer owner = installation();
    ASSERT_EQ(installation(owner.text("key")).status(), "success");  // a referral credited
    {
        auto db = service::openDatabase(database());
        db->createDevice("odd", "rizir");
        ASSERT_TRUE(db->submitScore({"rizir", "odd", "Tab\\t", "c", "c", 2047.25, ""}, kDay, kDay / 7));
    }
    // What the service answers, to be answered again from PostgreSQL.
    const auto answers = [&] {
        std::vector<std::string> out;
        out.push_back(login("pemko", "s3cret").text("pid"));
        out.push_back(opened(post("/users.svc/Rest/profile1", "{\"pid\":\"" + pid + "\"}").text("name")));
        out.push_back(
            post("/Score.svc/Rest/restore", "{\"game\":\"rizir\",\"pid\":\"" + pid + "\"}").text("backup"));
        out.push_back(rank(tablet).text("rank"));
        for (const Answer& list : {top("", "all", 1), top(tablet, "all", 2)})
            for (const auto& name : names(list)) out.push_back(name);
        return out;
    };
    const std::vector<std::string> before = answers();
    ASSERT_EQ(before[0], pid);
    ASSERT_EQ(resetFor("pemko@example.org").status(), "success");  // a reset and its mail waiting
    const std::string mail = lastMail();
    const std::string file = database();
    const auto history = service::openDatabase(file)->backupHistory("rizir", pid);
    stop();

    const std::string url = testsupport::PostgresServer::shared().freshDatabase();
    const std::string migrate = testsupport::programCommand(PEMKO_SERVICE_PROGRAM) + " --db '" + file +
                                "' --migrate-to '" + url + "'";
    // A file that is not there is not made into an empty one and copied.
    const testsupport::CommandRun missing =
        testsupport::runCommand(testsupport::programCommand(PEMKO_SERVICE_PROGRAM) + " --db '" + file +
                                ".typo' --migrate-to '" + url + "' 2>&1");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("no such file"), std::string::npos) << missing.output;
    EXPECT_FALSE(std::filesystem::exists(file + ".typo"));
    const testsupport::CommandRun first = testsupport::runCommand(migrate + " 2>&1");
    ASSERT_EQ(first.status, 0) << first.output;
    for (const char* table : {"players", "devices", "backups", "board", "referrals", "outbox",
                              "backup_history", "referral_credits", "resets"}) {
        SCOPED_TRACE(table);
        const auto count = storedColumn(url, std::string("SELECT count(*) FROM ") + table);
        ASSERT_EQ(count.size(), 1u);
        EXPECT_NE(count[0], "0");
        EXPECT_EQ(count, storedColumn(file, std::string("SELECT count(*) FROM ") + table));
    }
    EXPECT_EQ(service::openDatabase(url)->schemaVersion(), service::kSchemaVersion);
    // A second copy finds rows there and changes nothing.
    const testsupport::CommandRun second = testsupport::runCommand(migrate + " 2>&1");
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.output.find("not empty"), std::string::npos) << second.output;
    EXPECT_EQ(storedColumn(url, "SELECT count(*) FROM players"), (std::vector<std::string>{"1"}));

    database_ = url;
    start();
    EXPECT_EQ(lastMail(), mail);
    EXPECT_EQ(service::openDatabase(url)->pendingReset(pid, day_ * 86400 + seconds_),
              service::openDatabase(file)->pendingReset(pid, day_ * 86400 + seconds_));
    EXPECT_EQ(answers(), before);
    auto db = service::openDatabase(url);
    EXPECT_EQ(db->boardScore("rizir", "all", "odd"), 2047.25);
    EXPECT_EQ(db->ahead("rizir", "all", "odd", 1, false).back().name, "Tab\\t");
    const auto moved = db->backupHistory("rizir", pid);
    ASSERT_EQ(moved.size(), history.size());
    for (size_t i = 0; i < moved.size(); ++i) {
        EXPECT_EQ(moved[i].did, history[i].did);
        EXPECT_EQ(moved[i].saved, history[i].saved);
    }
    EXPECT_EQ(bonusOf(owner), "5");
    // New rows take ids after the copied ones: the history's newest entry is still first.
    const std::string third = device();
    ASSERT_EQ(backup(third, 9000, document(9000)).status(), "success");
    ASSERT_EQ(activate(third), "success");
    EXPECT_EQ(db->backupHistory("rizir", pid).front().did, third);
}

// A server that takes the connection and never answers costs the connect time-out, not a thread for
// good.
TEST(PostgresConnect, AServerThatNeverAnswersFailsWithinTheConnectTimeOut) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    service::DatabaseOptions options;
    options.connectSeconds = 2;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_THROW(service::openDatabase("postgresql://pemko@127.0.0.1:" +
                                           std::to_string(ntohs(address.sin_port)) + "/pemko?sslmode=disable",
                                       options),
                 std::runtime_error);
    const auto took = std::chrono::steady_clock::now() - before;
    // libpq keeps its connect deadline in whole seconds: a 2 s time-out ends 1 to 2 s after the start.
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(5));
    ::close(listener);
}

// The database argument chooses the backend; the log shows it without its password.
TEST(ServiceDatabaseArgument, ChoosesTheBackendAndIsShownWithoutAPassword) {
    const struct {
        const char* where;
        bool postgres;
        const char* shown;
    } cases[] = {
        {"/var/lib/pemko/service.db", false, "/var/lib/pemko/service.db"},
        {"postgresql.db", false, "postgresql.db"},
        {"postgresql://pemko@db.example/pemko", true, "postgresql://pemko@db.example/pemko"},
        {"postgres://pemko:s3cret@db.example:5432/pemko", true, "postgres://pemko:***@db.example:5432/pemko"},
        {"postgresql:///pemko?host=/run/pg&password=s3cret&sslmode=require", true,
         "postgresql:///pemko?host=/run/pg&password=***&sslmode=require"},
        {"postgresql://db.example/pemko?password=s3cret", true, "postgresql://db.example/pemko?password=***"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(service::isPostgresUrl(c.where), c.postgres);
        EXPECT_EQ(service::shownDatabase(c.where), c.shown);
    }
}

// What versions 3 to 5 added, taken away again: a file as version 2 wrote it.
const std::string kUndoLaterVersions =
    "DROP TABLE resets; DROP TABLE referral_credits; DROP TABLE backup_history; "
    "ALTER TABLE devices DROP COLUMN backup_scr; "
    "ALTER TABLE backups DROP COLUMN scr;";

// A database of the first schema version is migrated to the current one when it is opened.
TEST(ServiceSchema, AVersionOneFileIsMigrated) {
    const std::string folder = testsupport::makeTempFolder("pemko-schema");
    const std::string file = folder + "/old.db";
    {
        auto db = service::openDatabase(file);
        db->createDevice("a", "g");
        db->createDevice("b", "g");
        db->submitScore({"g", "a", "n", "c", "c", 10, ""}, kDay, kDay / 7);
        db->submitScore({"g", "b", "n", "c", "c", 5000, ""}, kDay, kDay / 7);
    }
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(raw, (kUndoLaterVersions + "PRAGMA user_version=1;").c_str(), nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(raw);
    {
        auto db = service::openDatabase(file);
        EXPECT_EQ(db->schemaVersion(), service::kSchemaVersion);
        auto boards = boardsOf(*db);
        EXPECT_EQ(rankOf(*boards, *db, "all", "a", false), 2);
        EXPECT_EQ(boards->size("g", "all"), 2);
    }
    std::filesystem::remove_all(folder);
}

// A file of version 5 loses its per-bucket and per-point counts and keeps its board.
TEST(ServiceSchema, AVersionFiveFileDropsItsCountTables) {
    const std::string folder = testsupport::makeTempFolder("pemko-schema");
    const std::string file = folder + "/old.db";
    {
        auto db = service::openDatabase(file);
        db->createDevice("a", "g");
        db->submitScore({"g", "a", "n", "c", "c", 10, ""}, kDay, kDay / 7);
    }
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    const auto tables = [&raw] {
        int n = -1;
        sqlite3_exec(
            raw, "SELECT count(*) FROM sqlite_schema WHERE name IN ('buckets', 'points')",
            [](void* out, int, char** row, char**) { return *static_cast<int*>(out) = std::atoi(row[0]), 0; },
            &n, nullptr);
        return n;
    };
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TABLE buckets (game, period, bucket, n); INSERT INTO buckets VALUES "
                           "('g', 'all', 0, 1); CREATE TABLE points (game, period, point, n); "
                           "PRAGMA user_version=5;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(tables(), 2);
    sqlite3_close(raw);
    {
        auto db = service::openDatabase(file);
        EXPECT_EQ(db->schemaVersion(), service::kSchemaVersion);
        EXPECT_EQ(db->boardScore("g", "all", "a"), 10);
    }
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(tables(), 0);
    sqlite3_close(raw);
    std::filesystem::remove_all(folder);
}

// A database of version 2 gains the backup history: each stored backup gets the score its document
// restores, and the account's backup is its first entry.
TEST(ServiceSchema, AVersionTwoFileKeepsItsBackupsWithTheirScores) {
    ASSERT_TRUE(service::initCrypto());
    const std::string folder = testsupport::makeTempFolder("pemko-schema");
    const std::string file = folder + "/old.db";
    {
        auto db = service::openDatabase(file);
        db->createAccount({"P1", "pemko", "hash", "", "", "", ""});
        db->createDevice("a", "g");
        db->submitScore({"g", "a", "n", "c", "c", 10, document(4321)}, kDay, kDay / 7);
        ASSERT_TRUE(db->activateBackup("g", "a", "P1", 1000));
    }
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(raw, (kUndoLaterVersions + "PRAGMA user_version=2;").c_str(), nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(raw);
    {
        auto db = service::openDatabase(file);
        EXPECT_EQ(db->schemaVersion(), service::kSchemaVersion);
        const auto history = db->backupHistory("g", "P1");
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history[0].scr, 4321);
        EXPECT_EQ(history[0].did, "a");
        // The migrated backup is not replaced by a lower one.
        db->createDevice("b", "g");
        db->submitScore({"g", "b", "n", "c", "c", 500, document(500)}, kDay, kDay / 7);
        ASSERT_TRUE(db->activateBackup("g", "b", "P1", 2000));
        EXPECT_EQ(db->backupOf("g", "P1"), document(4321));
    }
    std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

// Under a steady stream of commits from the service's pool the write-ahead log is copied back and
// started over, so it stays a few tens of MiB however long the stream lasts (20 000 commits left it
// at 388 MB when nothing started it over).
TEST(ServiceWal, StaysBoundedUnderASteadyStreamOfCommits) {
    const std::string folder = testsupport::makeTempFolder("pemko-wal");
    const std::string file = folder + "/wal.db";
    {
        std::mutex writers;
        service::DatabaseOptions options;
        options.writers = &writers;
        auto db = service::openDatabase(file, options);
        for (int i = 0; i < 50; ++i) db->createDevice("d" + std::to_string(i), "g");
        std::uintmax_t largest = 0;
        for (int i = 0; i < 20000; ++i) {
            ASSERT_TRUE(db->submitScore({"g", "d" + std::to_string(i % 50), "n", "c", "c", double(i), ""},
                                        kDay + i % 7, (kDay + i % 7) / 7));
            if (i % 100 == 0) largest = std::max(largest, std::filesystem::file_size(file + "-wal"));
        }
        EXPECT_GT(largest, 0u);
        EXPECT_LT(largest, 128u << 20);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
