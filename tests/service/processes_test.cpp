// Two services on one PostgreSQL database, as two processes behind one proxy: score posts through one,
// ranks through the other right after each acknowledged post, equal to the rank counted in the table.
#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <rapidjson/document.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "service/Service.h"
#include "tests/support/Postgres.h"

namespace {

const std::string kCredential = "QUJDREVGR0hJSktM";
const std::string kModulus = std::string(86, 'A') + "==";

class Running {
public:
    explicit Running(const std::string& url) {
        service::ServiceConfig config;
        config.database = url;
        config.credential = kCredential;
        config.modulus = config.delement = kModulus;
        config.fastPasswordHash = true;
        config.devicesPerClient = config.postsPerClient = config.postsPerDevice = 0;
        service_ = std::make_unique<service::Service>(config);
        port_ = service_->bind("127.0.0.1", 0);
        thread_ = std::thread([this] { service_->run(); });
        httplib::Client probe("127.0.0.1", port_);
        while (!probe.Post("/", "", "text/plain")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~Running() {
        service_->stop();
        thread_.join();
    }

    // The answer's member NAME ("<failed>" when the request failed).
    std::string ask(httplib::Client& client, const std::string& path, const std::string& body,
                    const char* name) {
        auto res = client.Post(path, {{"VarnoAuth", "Basic " + kCredential}}, body, "application/json");
        rapidjson::Document doc;
        if (!res || doc.Parse(res->body.c_str()).HasParseError() || !doc.IsObject()) return "<failed>";
        if (doc["status"] != "success") return "<failed>";
        auto it = doc.FindMember(name);
        return it != doc.MemberEnd() && it->value.IsString() ? it->value.GetString() : "";
    }
    httplib::Client client() const { return httplib::Client("127.0.0.1", port_); }

private:
    std::unique_ptr<service::Service> service_;
    std::thread thread_;
    int port_ = 0;
};

// The rank counted in the table: 1 + the scores strictly higher on the all-time board.
std::string countedRank(PGconn* conn, const std::string& did) {
    const char* values[] = {did.c_str()};
    PGresult* r =
        PQexecParams(conn,
                     "SELECT 1 + count(*) FROM board b, board mine WHERE mine.game = 'pemko' AND "
                     "mine.period = 'all' AND mine.did = $1 AND b.game = 'pemko' AND b.period = 'all' "
                     "AND b.scr > mine.scr",
                     1, nullptr, values, nullptr, nullptr, 0);
    std::string rank = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 ? PQgetvalue(r, 0, 0) : "?";
    PQclear(r);
    return rank;
}

std::string post(const std::string& did, int scr) {
    return "{\"game\":\"pemko\",\"did\":\"" + did +
           "\",\"name\":\"P\",\"city\":\"C\",\"cont\":\"N\",\"data\":\"\","
           "\"scr\":" +
           std::to_string(scr) + "}";
}

std::string rankQuery(const std::string& did) {
    return "{\"game\":\"pemko\",\"devID\":\"" + did + "\",\"asc\":0,\"ahead\":2,\"report\":\"all\"}";
}

TEST(SeveralProcesses, ARankFromEitherAgreesWithTheTableRightAfterAPostThroughTheOther) {
    const std::string url = testsupport::PostgresServer::shared().freshDatabase();
    Running a(url), b(url);
    PGconn* conn = PQconnectdb(url.c_str());
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK);
    std::vector<std::string> devices;
    {
        auto client = a.client();
        for (int i = 0; i < 40; ++i) {
            devices.push_back(a.ask(client, "/Score.svc/Rest/devid", "{\"game\":\"pemko\"}", "devid"));
            ASSERT_EQ(devices.back().size(), 32u);
        }
    }
    // Background posts through both processes, so each one's boards change under it from both sides.
    std::atomic<bool> stop{false};
    std::vector<std::thread> noise;
    for (int t = 0; t < 4; ++t) {
        noise.emplace_back([&, t] {
            Running& via = t % 2 ? a : b;
            auto client = via.client();
            std::mt19937 random(t);
            while (!stop)
                via.ask(client, "/Score.svc/Rest/backup", post(devices[random() % 20], random() % 500), "");
        });
    }
    auto onA = a.client(), onB = b.client();
    std::mt19937 random(99);
    for (int i = 0; i < 150; ++i) {
        // Devices 20..39 are the checked ones: only this loop posts for them, so their rank in the
        // table cannot move between the post and the two reads except through the noise's posts,
        // which all score below 500 and these above.
        const std::string& did = devices[20 + random() % 20];
        Running& poster = i % 2 ? a : b;
        Running& reader = i % 2 ? b : a;
        auto& postClient = i % 2 ? onA : onB;
        auto& readClient = i % 2 ? onB : onA;
        ASSERT_NE(poster.ask(postClient, "/Score.svc/Rest/backup", post(did, 500 + random() % 1000), ""),
                  "<failed>");
        const std::string expected = countedRank(conn, did);
        EXPECT_EQ(reader.ask(readClient, "/Score.svc/Rest/myrank", rankQuery(did), "rank"), expected) << i;
        EXPECT_EQ(poster.ask(postClient, "/Score.svc/Rest/myrank", rankQuery(did), "rank"), expected) << i;
    }
    stop = true;
    for (auto& t : noise) t.join();
    // At rest every device's rank agrees everywhere.
    for (const auto& did : devices) {
        const std::string expected = countedRank(conn, did);
        EXPECT_EQ(a.ask(onA, "/Score.svc/Rest/myrank", rankQuery(did), "rank"), expected);
        EXPECT_EQ(b.ask(onB, "/Score.svc/Rest/myrank", rankQuery(did), "rank"), expected);
    }
    PQfinish(conn);
}

TEST(SeveralProcesses, AProcessStartedLaterAgreesAndSoDoesOneThatLostTheDatabase) {
    const std::string url = testsupport::PostgresServer::shared().freshDatabase();
    auto a = std::make_unique<Running>(url);
    auto onA = a->client();
    std::vector<std::string> devices;
    for (int i = 0; i < 10; ++i) {
        devices.push_back(a->ask(onA, "/Score.svc/Rest/devid", "{\"game\":\"pemko\"}", "devid"));
        a->ask(onA, "/Score.svc/Rest/backup", post(devices.back(), 100 * i), "");
    }
    Running b(url);
    auto onB = b.client();
    EXPECT_EQ(b.ask(onB, "/Score.svc/Rest/myrank", rankQuery(devices[9]), "rank"), "1");
    EXPECT_EQ(b.ask(onB, "/Score.svc/Rest/myrank", rankQuery(devices[0]), "rank"), "10");
    // B's listening session ends (as in a network break) while A posts; B reads its boards anew.
    PGconn* conn = PQconnectdb(url.c_str());
    PQclear(PQexec(conn,
                   "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name LIKE "
                   "'pemko-service board%' AND datname = current_database()"));
    a->ask(onA, "/Score.svc/Rest/backup", post(devices[0], 5000), "");
    // While it reconnects a rank may fail; an answer it gives is right.
    std::string rank;
    for (int i = 0; i < 50; ++i) {
        rank = b.ask(onB, "/Score.svc/Rest/myrank", rankQuery(devices[0]), "rank");
        if (rank != "<failed>") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(rank, "1");
    EXPECT_EQ(b.ask(onB, "/Score.svc/Rest/myrank", rankQuery(devices[9]), "rank"), "2");
    PQfinish(conn);
}

}  // namespace
