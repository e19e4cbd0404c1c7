#pragma once
// The game service: the account and referral paths under /users.svc/Rest/ and the score paths under
// /Score.svc/Rest/, each a POST of one JSON object answered by one JSON object whose "status" is
// "success" or "failure" (with an "error" text). Requests must carry the service credential in the
// "VarnoAuth: Basic ..." header. A key request may carry the referral key of the link the installation
// came through in the "VarnoReferrer" header. GET /pemko.aspx?key=K is the page a shared link opens.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "service/Crypto.h"
#include "service/SharePage.h"

namespace service {

// PostgreSQL connections a process keeps at most unless told otherwise: four processes stay well within
// the server's default of 100.
inline constexpr int kPostgresConnections = 16;
class Leaderboard;

struct ServiceConfig {
    std::string database;    // the SQLite file, or a PostgreSQL URL (postgresql://…)
    std::string credential;  // the 16-character Base64 text after "Basic "
    std::string modulus;     // the account key pair (Base64, 64 bytes each)
    std::string delement;
    int perReferralBonus = 5;  // coins paid for each referred installation
    int referralsPerDay = 10;  // referred installations paid to one referrer per day (UTC)
    std::string shareArt;      // the game's pictures folder, for the share page (empty: none)
    ShareLinks shareLinks{"https://play.google.com/store/apps/details?id=var.ud.udivovivuz",
                          "https://pemkosworld.example/download/pemkos-world-linux.tar.gz"};
    bool fastPasswordHash = false;  // argon2id at its minimum cost: tests and load runs only
    size_t maxBody = 16 * 1024;     // larger request bodies are refused
    int threads = 64;               // requests answered at once (the connections wait without a thread)
    // Connections open at once from one client address (0: no limit) and in all; past the cap the
    // connection idle longest is closed, or the new one refused when none is idle.
    int connectionsPerClient = 100;
    int maxConnections = 20000;
    // How long a connection may sit idle between requests, send a request's head, and its body.
    std::chrono::milliseconds idleTime{5000};
    std::chrono::milliseconds headerTime{5000};
    std::chrono::milliseconds bodyTime{10000};
    // Database connections: at most dbConnections open at once (0: one per thread for a file,
    // kPostgresConnections for PostgreSQL), a request waiting at most dbWaitMs for a free one. On
    // PostgreSQL a statement runs at most dbStatementMs and a connection is made within
    // dbConnectSeconds, or the request fails.
    int dbConnections = 0;
    int dbWaitMs = 2000;
    int dbStatementMs = 5000;
    int dbConnectSeconds = 3;
    // The log: standard error when empty, else this file, which turns over at LOGBYTES into FILE.1
    // (the older ones moving up to FILE.LOGKEEP, the oldest dropped).
    std::string logFile;
    long long logBytes = 10 << 20;
    int logKeep = 5;
    // The address of a reverse proxy in front of the service: for its requests the client address is
    // the last one its "X-Forwarded-For" header names. Empty: no proxy is trusted.
    std::string trustedProxy;
    // Password hashes at once (0: one per core, at most 4: 64 MiB each at the interactive cost) and
    // requests waiting for one; beyond that a request needing a hash is answered "busy, try again".
    int hashSlots = 0;
    int hashQueue = 32;
    // Password resets: at most this many per e-mail address a day, and per client address an hour
    // (0: no limit). A player who lost a password asks once or twice.
    int resetsPerAddress = 3;
    int resetsPerClient = 10;
    // Requests per client address an hour (0: no limit), set well above what a household behind one
    // address sends: a device id per installation, a sign-up per player, logins with a few typing
    // mistakes, and score posts at most one a level of a minute or more, per device too.
    int devicesPerClient = 30;
    int signUpsPerClient = 20;
    int loginsPerClient = 120;
    int postsPerClient = 1200;
    int postsPerDevice = 120;
    // Coins a device's score may rise by an hour (on average since its last rise; 0: no limit). The
    // game pays 5 coins a coin tile and 500 a rewarded video: a player collecting every coin of the
    // densest level in its fastest run (53 tiles in 20 s, 48 000 coins an hour) while watching a video
    // every 30 s (60 000) and taking the hourly bonus earns about 108 000 an hour; no one keeps that
    // pace for an hour, so this is well above any real player.
    double scoreRisePerHour = 120000;
    // A day's or week's board in memory that nobody asked for in this many seconds is dropped (and read
    // from the database again when asked for).
    long long boardIdleSeconds = 3600;
    // Seconds since 1970, for the day's and the week's boards.
    std::function<long long()> clock;
};

class Service {
public:
    // Throws std::runtime_error when the database cannot be opened or the key pair is unusable.
    explicit Service(ServiceConfig config);
    ~Service();

    // Binds to HOST:PORT (0 picks a free port) and returns the port, or -1.
    int bind(const std::string& host, int port);
    // Serves until stop(); returns false when serving failed.
    bool run();
    void stop();

    // The JSON answer to one request, as the HTTP layer would send it (for tests and fuzzing);
    // REFERRER is the request's "VarnoReferrer" header, CLIENT the address it came from.
    std::string handle(const std::string& path, const std::string& body, const std::string& referrer = "",
                       const std::string& client = "");

    // The boards' scores in memory: changes committed by another process on the same database are
    // applied here.
    Leaderboard& leaderboard();

private:
    struct Impl;
    static std::string handleWith(Impl& impl, const std::string& path, const std::string& body,
                                  const std::string& referrer, const std::string& client);
    std::unique_ptr<Impl> impl_;
};

// Masks all but the first two characters of a secret-free identifier for the log ("ab****").
std::string masked(const std::string& text);

}  // namespace service
