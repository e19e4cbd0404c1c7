#include "service/Service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/base/JsonRead.h"
#include "service/BackupDocument.h"
#include "service/BoardFeed.h"
#include "service/CleanText.h"
#include "service/Database.h"
#include "service/DatabasePool.h"
#include "service/HashProcesses.h"
#include "service/HttpServer.h"
#include "service/Leaderboard.h"
#include "service/RateLimit.h"
#include "service/ScoreRise.h"
#include "service/WorkGate.h"

namespace service {

namespace {

// How long a rank waits for the boards to catch up with the database before the request fails.
constexpr std::chrono::milliseconds kBoardSync{2000};
// Score batches written at once on PostgreSQL (each takes a connection of the pool while it writes),
// and the posts one takes at most: the server writes several batches side by side, so posts that
// queue up are shared among the writers rather than all waiting for one long batch.
constexpr int kPostgresScoreWriters = 4;
constexpr size_t kPostgresBatch = 8;

// A request that fails validation; its text becomes the answer's "error".
struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Ids are drawn at random; one that is already taken (drawn before, here or by another process on the
// same database) is drawn afresh, a few times, before the request fails.
template <typename Write>
auto withFreshIds(Write write) {
    constexpr int kDraws = 4;
    for (int draw = 1;; ++draw) {
        try {
            return write();
        } catch (const IdTaken&) {
            if (draw == kDraws) throw;
        }
    }
}

// A text member must be clean text of at most MAXLENGTH characters.
void requireClean(const char* name, const std::string& value, size_t maxLength) {
    const TextCheck check = checkText(value);
    if (check.fault) throw BadRequest(std::string("member ") + name + " " + check.fault);
    if (check.characters > maxLength) throw BadRequest(std::string("member ") + name + " is too long");
}

// The members of a request body, each checked for presence, type and size as it is read.
class Body {
public:
    explicit Body(const std::string& text) {
        if (!engine::readJson(doc_, text.c_str(), text.size()) || !doc_.IsObject())
            throw BadRequest("malformed JSON");
    }
    // The request's "VarnoReferrer" header: the referral key of the link an installation came through.
    std::string referrer;
    std::string text(const char* name, size_t maxLength = 256) const {
        auto it = doc_.FindMember(name);
        if (it == doc_.MemberEnd()) throw BadRequest(std::string("missing member ") + name);
        if (!it->value.IsString()) throw BadRequest(std::string("member ") + name + " is not a string");
        // No character takes more than four bytes: a longer text is refused before it is looked at.
        if (it->value.GetStringLength() > maxLength * 4)
            throw BadRequest(std::string("member ") + name + " is too long");
        std::string value(it->value.GetString(), it->value.GetStringLength());
        requireClean(name, value, maxLength);
        return value;
    }
    int integer(const char* name) const {
        auto it = doc_.FindMember(name);
        if (it == doc_.MemberEnd()) throw BadRequest(std::string("missing member ") + name);
        if (!it->value.IsInt()) throw BadRequest(std::string("member ") + name + " is not an integer");
        return it->value.GetInt();
    }
    double number(const char* name) const {
        auto it = doc_.FindMember(name);
        if (it == doc_.MemberEnd()) throw BadRequest(std::string("missing member ") + name);
        if (!it->value.IsNumber()) throw BadRequest(std::string("member ") + name + " is not a number");
        const double value = it->value.GetDouble();
        if (!(value >= -1e15 && value <= 1e15))
            throw BadRequest(std::string("member ") + name + " is out of range");
        return value;
    }

    // The address the request came from (empty when it did not come over the network).
    std::string client;

private:
    rapidjson::Document doc_;
};

// An answer under construction: "status" first, then the members in order.
class Answer {
public:
    explicit Answer(const char* status = "success") {
        writer_.StartObject();
        add("status", status);
    }
    Answer& add(const char* name, const std::string& value) {
        writer_.Key(name);
        writer_.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
        return *this;
    }
    Answer& add(const char* name, int value) {
        writer_.Key(name);
        writer_.Int(value);
        return *this;
    }
    rapidjson::Writer<rapidjson::StringBuffer>& writer() { return writer_; }
    std::string text() {
        writer_.EndObject();
        return std::string(buffer_.GetString(), buffer_.GetSize());
    }

private:
    rapidjson::StringBuffer buffer_;
    rapidjson::Writer<rapidjson::StringBuffer> writer_{buffer_};
};

const char* const kTooMany = "too many requests, try again later";

std::string failure(const std::string& error) {
    return Answer("failure").add("error", error).text();
}

const char* creditText(Database::Credit credit) {
    switch (credit) {
        case Database::Credit::Credited:
            return "referrer credited";
        case Database::Credit::UnknownKey:
            return "unknown or malformed referral key";
        case Database::Credit::OwnKey:
            return "its own key";
        case Database::Credit::DayFull:
            return "the referrer's referrals for the day are paid";
        case Database::Credit::NotReferred:
            break;
    }
    return "not referred";
}

// The headers of every answer on the share page's paths.
void protectShare(HttpAnswer& answer) {
    answer.headers.insert(answer.headers.end(),
                          {{"X-Content-Type-Options", "nosniff"},
                           {"Content-Security-Policy",
                            "default-src 'none'; style-src 'self'; img-src 'self'; base-uri 'none'; "
                            "form-action 'none'; frame-ancestors 'none'"},
                           {"Referrer-Policy", "no-referrer"},
                           {"X-Frame-Options", "DENY"}});
}

std::string nowStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

}  // namespace

std::string masked(const std::string& text) {
    if (text.size() <= 2) return std::string(text.size(), '*');
    return text.substr(0, 2) + std::string(text.size() - 2, '*');
}

struct Service::Impl {
    explicit Impl(ServiceConfig c) : config(std::move(c)) {}

    ServiceConfig config;
    AccountCipher cipher;
    std::unique_ptr<HttpServer> http;
    std::mutex writers;  // one write transaction at a time across the pool (an SQLite file's)
    DatabasePool pool{[this] { return openDatabase(config.database, databaseOptions()); }, poolSize(),
                      std::chrono::milliseconds(config.dbWaitMs)};
    // The boards' scores in memory, read through a connection of the pool, or on PostgreSQL through
    // the feed, which then keeps them in step with every process's commits.
    Leaderboard boards{
        [this](const std::string& game, const std::string& period, const Leaderboard::Runs& runs) {
            if (feed) return feed->scan(game, period, runs);
            Lease db(*this);
            db->scanBoard(game, period, runs(0));
        },
        [this] { return now(); }, config.boardIdleSeconds};
    std::unique_ptr<BoardFeed> feed;              // after the boards: its thread ends before they go
    std::map<std::string, std::string> pictures;  // the share page's pictures, by path
    std::mutex logLock;
    // Password hashes take 64 MiB each at the interactive cost: a few at a time and a short queue, so
    // a burst of logins can take neither the machine's memory nor every thread.
    const int hashSlotCount = config.hashSlots > 0
                                  ? config.hashSlots
                                  : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    WorkGate hashes{hashSlotCount, config.hashQueue};

    // The hashes themselves run in helper processes, one for each slot (made once the crypto library
    // is ready).
    std::unique_ptr<HashProcesses> hashProcesses;

    class HashSlot {
    public:
        explicit HashSlot(Impl& impl) : impl_(impl) {
            if (!impl.hashes.enter()) throw BadRequest("busy, try again");
        }
        ~HashSlot() { impl_.hashes.leave(); }
        HashProcesses& helpers() { return *impl_.hashProcesses; }

    private:
        Impl& impl_;
    };

    DatabaseOptions databaseOptions() {
        DatabaseOptions options;
        options.writers = &writers;
        options.statementMs = config.dbStatementMs;
        options.connectSeconds = config.dbConnectSeconds;
        return options;
    }
    int poolSize() const {
        if (config.dbConnections > 0) return config.dbConnections;
        return isPostgresUrl(config.database) ? kPostgresConnections : std::max(1, config.threads);
    }

    // One connection from the pool for the length of a request.
    class Lease {
    public:
        explicit Lease(Impl& impl) : lease_(impl.pool.lease()) {}
        Database* operator->() const { return lease_.operator->(); }
        Database& get() const { return *lease_; }

    private:
        DatabasePool::Lease lease_;
    };

    // Only the path, the status and the time go to the log: bodies hold account data.
    void log(const char* level, const std::string& message) {
        std::lock_guard<std::mutex> lock(logLock);
        const std::string line = nowStamp() + " " + level + " " + message + "\n";
        if (config.logFile.empty()) {
            std::fputs(line.c_str(), stderr);
            return;
        }
        if (logFd < 0 || logSize + static_cast<long long>(line.size()) > config.logBytes) turnLogOver();
        if (logFd >= 0 && ::write(logFd, line.data(), line.size()) > 0)
            logSize += static_cast<long long>(line.size());
    }
    // Opens the log file, first moving a full one to FILE.1 and the older ones up (once more when the
    // file found at the start is full already).
    void turnLogOver(bool again = false) {
        if (logFd >= 0) {
            ::close(logFd);
            logFd = -1;
            const auto numbered = [this](int n) { return config.logFile + "." + std::to_string(n); };
            std::remove(numbered(std::max(1, config.logKeep)).c_str());
            for (int n = std::max(1, config.logKeep) - 1; n >= 1; --n)
                std::rename(numbered(n).c_str(), numbered(n + 1).c_str());
            std::rename(config.logFile.c_str(), numbered(1).c_str());
        }
        logFd = ::open(config.logFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        struct stat st {};
        logSize = logFd >= 0 && ::fstat(logFd, &st) == 0 ? st.st_size : 0;
        if (logSize >= config.logBytes && logFd >= 0 && !again) turnLogOver(true);
    }
    int logFd = -1;
    long long logSize = 0;

    std::atomic<long long> refusedScores{0};
    ScoreRise scoreRise{config.scoreRisePerHour, static_cast<double>(now())};
    RateLimit resetsByAddress{config.resetsPerAddress, 86400};
    RateLimit resetsByClient{config.resetsPerClient, 3600};
    RateLimit devicesByClient{config.devicesPerClient, 3600};
    RateLimit signUpsByClient{config.signUpsPerClient, 3600};
    RateLimit loginsByClient{config.loginsPerClient, 3600};
    RateLimit postsByClient{config.postsPerClient, 3600};
    RateLimit postsByDevice{config.postsPerDevice, 3600};
    std::atomic<long long> refusedRequests{0};

    // False, counted in the log, when KEY has used up its requests of LIMIT; the answer then says no
    // more than "too many requests, try again later".
    bool allowed(RateLimit& limit, const std::string& key, const char* what) {
        if (limit.take(key, static_cast<double>(now()))) return true;
        log("W", std::string(what) + " refused: too many (" + std::to_string(++refusedRequests) +
                     " requests refused since the start)");
        return false;
    }

    long long now() const { return config.clock ? config.clock() : std::time(nullptr); }
    long long today() const { return now() / 86400; }

    // An encrypted member's plain text; a text that does not open under the key pair is refused.
    std::string opened(const Body& body, const char* name, size_t maxPlain) {
        // Base64 of a nonce, MAXPLAIN characters of up to four bytes each, and a tag.
        auto plain = cipher.open(body.text(name, maxPlain * 6 + 64));
        if (!plain) throw BadRequest(std::string("member ") + name + " is not sealed with the account key");
        requireClean(name, *plain, maxPlain);
        return *plain;
    }

    std::string hashed(const std::string& password) {
        HashSlot slot(*this);
        std::string hash = slot.helpers().hash(password);
        if (hash.empty()) throw std::runtime_error("password hash failed");
        return hash;
    }

    // Score posts that arrive together share one transaction: a poster that finds a writer's turn free
    // writes everything queued so far, the others wait for its commit. Each is acknowledged only after
    // the commit that holds it. SQLite takes one writer at a time; PostgreSQL commits several batches
    // at once (the storage takes each batch's devices in one order, so they never deadlock).
    struct PendingScore {
        const ScoreEntry* entry = nullptr;
        bool finished = false;
        bool posted = false;
        bool failed = false;
        bool leads = false;  // holds a writer's turn
        std::condition_variable wake;
    };
    std::mutex batchLock;
    std::vector<PendingScore*> batch;
    int batchWriting = 0;  // writers' turns held
    int batchWriters() const { return feed ? kPostgresScoreWriters : 1; }

    // Each poster sleeps on its own condition and is woken once: when its batch is committed, or when
    // it is to write the next one (waking everyone at each commit cost more than the commit did). A
    // writer's turn passes to the first poster still queued, or ends when none is.
    bool submitBatched(const ScoreEntry& entry) {
        PendingScore mine;
        mine.entry = &entry;
        std::unique_lock<std::mutex> lock(batchLock);
        batch.push_back(&mine);
        if (batchWriting < batchWriters()) {
            ++batchWriting;
            mine.leads = true;
        }
        for (;;) {
            while (!mine.finished && !mine.leads) mine.wake.wait(lock);
            if (!mine.leads) break;
            mine.leads = false;
            // Another writer may have taken this post along since the turn came; the queue is written
            // all the same.
            if (!batch.empty()) writeBatch(lock);
            if (!giveTurn()) --batchWriting;
            if (mine.finished) break;
        }
        if (mine.failed) throw std::runtime_error("the score could not be stored");
        return mine.posted;
    }

    // Gives a writer's turn to the first poster queued that holds none; false when there is none.
    bool giveTurn() {
        for (PendingScore* p : batch)
            if (!p->leads) {
                p->leads = true;
                p->wake.notify_one();
                return true;
            }
        return false;
    }

    // Writes what is queued (on PostgreSQL at most a batch's worth, passing a free writer's turn to
    // the first poster left) and tells each poster; LOCK (batchLock) is held on entry and on return.
    void writeBatch(std::unique_lock<std::mutex>& lock) {
        std::vector<PendingScore*> work;
        if (feed && batch.size() > kPostgresBatch) {
            work.assign(batch.begin(), batch.begin() + kPostgresBatch);
            batch.erase(batch.begin(), batch.begin() + kPostgresBatch);
            if (batchWriting < batchWriters() && giveTurn()) ++batchWriting;
        } else {
            work.swap(batch);
        }
        lock.unlock();
        std::vector<const ScoreEntry*> entries;
        for (PendingScore* p : work) entries.push_back(p->entry);
        std::vector<bool> posted;
        bool failed = false;
        try {
            if (feed) {
                // The storage sends the changes with the commit; the feed applies them here as in
                // every other process, in commit order.
                Lease db(*this);
                posted = db->submitScores(entries, today(), today() / 7);
            } else {
                posted = boards.commit([&](std::vector<BoardChange>& changes) {
                    Lease db(*this);
                    return db->submitScores(entries, today(), today() / 7, &changes);
                });
            }
        } catch (const std::exception& e) {
            log("E", std::string("score batch: ") + e.what());
            failed = true;
        }
        lock.lock();
        for (size_t i = 0; i < work.size(); ++i) {
            work[i]->failed = failed;
            work[i]->posted = !failed && posted[i];
            work[i]->finished = true;
            work[i]->wake.notify_one();
        }
    }

    // Whether the post's rise over the device's all-time score fits its hourly allowance (taken then).
    // The backup document counts as much as the score beside it (a restore gives its score back), but
    // a document a restore handed out raises nothing up to the score it restores: a new device that
    // restored an account's backup posts it at once.
    bool riseAllowed(const ScoreEntry& e) {
        if (config.scoreRisePerHour <= 0) return true;
        const double claim =
            std::max(e.scr, e.backup.empty() ? e.scr : backupScore(e.backup).value_or(e.scr));
        Lease db(*this);
        const double old = db->boardScore(e.game, "all", e.did).value_or(0);
        const double at = static_cast<double>(now());
        if (claim <= old || scoreRise.take(e.did, claim - old, at)) return true;
        const auto restored = e.backup.empty() ? std::nullopt : db->restoredScore(e.game, e.backup);
        return restored && (claim <= std::max(old, *restored) ||
                            scoreRise.take(e.did, claim - std::max(old, *restored), at));
    }

    // The device's rank on a board, or nothing when it has no row there.
    // Its connection is given back before the board is asked: a board read from the database takes one
    // of its own. Only a board the device has a row on is read, so requests naming made-up games or
    // periods put nothing in memory.
    std::optional<long long> rankOf(const std::string& game, const std::string& period,
                                    const std::string& did, bool asc) {
        // Every post acknowledged before this request, by any process, is on the boards after the sync.
        if (feed && !feed->sync(kBoardSync))
            throw std::runtime_error("the boards are out of step with the database");
        std::optional<double> scr;
        {
            Lease db(*this);
            scr = db->boardScore(game, period, did);
        }
        if (!scr) return std::nullopt;
        if (!feed) return boards.rank(game, period, *scr, asc);
        return feed->read([&] { return boards.rank(game, period, *scr, asc); });
    }

    std::string dispatch(const std::string& path, const Body& body);
    std::optional<HttpAnswer> screen(const HttpRequest& head);
    HttpAnswer serve(const HttpRequest& request);
    HttpAnswer refuse(const HttpRequest& request, int status);
    std::string valid(const Body& body);
    std::string password(const Body& body);
    std::string account(const Body& body);
    std::string profile(const Body& body);
    std::string updateProfile(const Body& body);
    std::string referralKey(const Body& body);
    std::string referralBonus(const Body& body);
    std::string devid(const Body& body);
    std::string myrank(const Body& body);
    std::string topscores(const Body& body);
    std::string backup(const Body& body);
    std::string activate(const Body& body);
    std::string restore(const Body& body);
};

std::string Service::Impl::valid(const Body& body) {
    if (!allowed(loginsByClient, body.client, "login")) return failure(kTooMany);
    const std::string uid = opened(body, "uid", 64);
    const std::string pass = opened(body, "pass", 64);
    // The database connection is given back while the hash waits for its turn, so that logins queued
    // for a hash never hold the connections every other request needs.
    std::optional<Account> account;
    std::optional<std::string> mailed;
    {
        Lease db(*this);
        account = db->accountByUid(uid);
        if (account) mailed = db->pendingReset(account->pid, now());
    }
    // Unknown names take as long as wrong passwords: the hash is checked against a stand-in.
    static const std::string standIn = hashed("stand-in password");
    bool own = false;
    bool viaMail = false;
    {
        HashSlot slot(*this);
        own = slot.helpers().verify(account ? account->passHash : standIn, pass) && account.has_value();
        viaMail = !own && mailed && slot.helpers().verify(*mailed, pass);
    }
    if (!own && !viaMail) return Answer().add("valid", "no").text();
    // Whichever of the two passwords was used stays; the other stops working.
    if (mailed) Lease(*this)->settleReset(account->pid, viaMail ? *mailed : std::string());
    return Answer().add("valid", "yes").add("pid", account->pid).text();
}

std::string Service::Impl::password(const Body& body) {
    const std::string email = opened(body, "email", 128);
    if (email.empty()) return failure("no e-mail address");
    // The limits count the address asked for whether or not an account has it.
    if (!resetsByClient.take(body.client, now()) || !resetsByAddress.take(email, now())) {
        log("W", "password reset refused: too many for " + masked(email) + " or its client");
        return failure("too many password resets, try again later");
    }
    // The mail carries a new random password that works beside the old one, so a stranger who knows
    // the address cannot lock the player out. It is hashed for unknown addresses too: the answer and
    // its time are the same whether or not an account has the address.
    const std::string fresh = randomHex(5);
    const std::string hash = hashed(fresh);
    Lease db(*this);
    auto account = db->accountByEmail(email);
    if (!account) {
        log("I", "password reset for an address without an account");
        return Answer().text();
    }
    const long long at = now();
    db->offerReset(account->pid, hash, at + kResetLifetime, email, "Your Varno account",
                   "Your user name is " + account->uid + ". A new password for it is " + fresh +
                       ". It works for 24 hours beside your old one; once you log in with either, the "
                       "other stops working. You can change it in the game's profile panel.",
                   at);
    log("I", "password reset mail queued for " + masked(email));
    return Answer().text();
}

std::string Service::Impl::account(const Body& body) {
    if (!allowed(signUpsByClient, body.client, "sign-up")) return failure(kTooMany);
    const std::string name = opened(body, "name", 64);
    const std::string email = opened(body, "email", 128);
    const std::string uid = opened(body, "uid", 64);
    const std::string pass = opened(body, "pass", 64);
    const int type = body.integer("type");
    if (type != 1) return failure("unknown account type");
    if (uid.empty() || pass.empty()) return failure("user name and password are required");
    Account a{"", uid, hashed(pass), name, email, "", ""};
    Lease db(*this);
    const bool created = withFreshIds([&] {
        a.pid = randomHex(12);
        return db->createAccount(a);
    });
    if (!created) return failure("User name already exists");
    return Answer().add("pid", a.pid).text();
}

std::string Service::Impl::profile(const Body& body) {
    const std::string pid = body.text("pid", 64);
    Lease db(*this);
    auto a = db->accountByPid(pid);
    if (!a) return failure("unknown player");
    // The password is known only as a hash: the profile hands back an empty one, and an update with an
    // empty password keeps the stored one.
    return Answer()
        .add("name", cipher.seal(a->name))
        .add("email", cipher.seal(a->email))
        .add("pass", cipher.seal(""))
        .add("city", a->city)
        .add("cont", a->cont)
        .text();
}

std::string Service::Impl::updateProfile(const Body& body) {
    Account a;
    a.name = opened(body, "name", 64);
    a.email = opened(body, "email", 128);
    a.pid = body.text("pid", 64);
    const std::string pass = opened(body, "pass", 64);
    a.city = body.text("city", 64);
    a.cont = body.text("cont", 64);
    if (!pass.empty()) a.passHash = hashed(pass);
    Lease db(*this);
    if (!db->updateProfile(a)) return failure("unknown player");
    return Answer().text();
}

std::string Service::Impl::referralKey(const Body& body) {
    const std::string game = body.text("game", 64);
    if (game.empty()) return failure("no game");
    std::string uid, key;
    // A referrer that is not a key at all credits nothing; the installation gets its key all the same.
    const std::string& referrer = wellFormedReferralKey(body.referrer) ? body.referrer : std::string();
    Lease db(*this);
    const auto credit = withFreshIds([&] {
        uid = randomHex(8);
        key = randomHex(4);
        return db->createReferral(uid, game, key, referrer, today(), config.referralsPerDay,
                                  config.perReferralBonus);
    });
    if (!body.referrer.empty()) log("I", "referred installation " + masked(uid) + ": " + creditText(credit));
    return Answer()
        .add("key", key)
        .add("uid", uid)
        .add("type", 1)
        .add("perreferral", config.perReferralBonus)
        .text();
}

std::string Service::Impl::referralBonus(const Body& body) {
    const std::string game = body.text("game", 64);
    const std::string key = body.text("key", 64);
    Lease db(*this);
    auto bonus = db->takeReferralBonus(key, game);
    if (!bonus) return failure("unknown referral");
    return Answer().add("bonus", *bonus).add("type", 1).add("perreferral", config.perReferralBonus).text();
}

std::string Service::Impl::devid(const Body& body) {
    if (!allowed(devicesByClient, body.client, "device id")) return failure(kTooMany);
    const std::string game = body.text("game", 64);
    if (game.empty()) return failure("no game");
    std::string did;
    Lease db(*this);
    withFreshIds([&] {
        did = randomHex(16);
        db->createDevice(did, game);
    });
    scoreRise.fresh(did, static_cast<double>(now()));
    return Answer().add("devid", did).text();
}

namespace {

bool ascending(const Body& body) {
    const int asc = body.integer("asc");
    if (asc != 0 && asc != 1) throw BadRequest("member asc must be 0 or 1");
    return asc == 1;
}

std::string report(const Body& body) {
    std::string r = body.text("report", 16);
    if (r != "daily" && r != "weekly" && r != "all") throw BadRequest("unknown report");
    return r;
}

std::string decimal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

}  // namespace

std::string Service::Impl::myrank(const Body& body) {
    const std::string game = body.text("game", 64);
    const std::string did = body.text("devID", 64);
    const bool asc = ascending(body);
    body.integer("ahead");
    const std::string period = periodKey(report(body), today(), today() / 7);
    if (!Lease(*this)->deviceExists(did, game)) return failure("unknown device");
    auto rank = rankOf(game, period, did, asc);
    return Answer().add("rank", rank ? std::to_string(*rank) : std::string()).text();
}

std::string Service::Impl::topscores(const Body& body) {
    const std::string game = body.text("game", 64);
    const std::string r = report(body);
    const std::string did = body.text("did", 64);
    const int count = body.integer("count");
    const bool asc = ascending(body);
    const int cat = body.integer("cat");
    if (count < 1 || count > 100) return failure("count must be 1 to 100");
    if (cat != 1 && cat != 2) return failure("unknown category");
    const std::string period = periodKey(r, today(), today() / 7);
    auto rank = did.empty() ? std::nullopt : rankOf(game, period, did, asc);
    Lease db(*this);
    auto rows = cat == 2 ? db->ahead(game, period, did, count, asc) : db->top(game, period, count, asc);
    Answer answer;
    answer.add("rank", rank ? std::to_string(*rank) : std::string());
    auto& w = answer.writer();
    w.Key("list");
    w.StartArray();
    for (const auto& row : rows) {
        w.StartObject();
        w.Key("name");
        w.String(row.name.c_str(), static_cast<rapidjson::SizeType>(row.name.size()));
        // The row's service id is the device's: accounts are never shown on the board.
        const std::string pid = masked(row.did);
        w.Key("pid");
        w.String(pid.c_str(), static_cast<rapidjson::SizeType>(pid.size()));
        w.Key("city");
        w.String(row.city.c_str(), static_cast<rapidjson::SizeType>(row.city.size()));
        w.Key("cont");
        w.String(row.cont.c_str(), static_cast<rapidjson::SizeType>(row.cont.size()));
        const std::string scr = decimal(row.scr);
        w.Key("scr");
        w.String(scr.c_str(), static_cast<rapidjson::SizeType>(scr.size()));
        w.EndObject();
    }
    w.EndArray();
    return answer.text();
}

std::string Service::Impl::backup(const Body& body) {
    ScoreEntry e;
    e.game = body.text("game", 64);
    e.did = body.text("did", 64);
    e.name = body.text("name", 64);
    e.city = body.text("city", 64);
    e.cont = body.text("cont", 64);
    e.backup = body.text("data", 4096);
    e.scr = body.number("scr");
    for (unsigned char c : e.backup) {
        if (!(std::isalnum(c) || c == '+' || c == '/' || c == '='))
            return failure("member data is not Base64");
    }
    if (!allowed(postsByClient, body.client, "score post") || !allowed(postsByDevice, e.did, "score post"))
        return failure(kTooMany);
    // A score is a balance of coins, which the game keeps in an int: anything else is no player's. The
    // poster learns only that the score was refused; the log counts the refusals.
    if (!(e.scr >= 0 && e.scr <= std::numeric_limits<int>::max())) {
        log("W", "score post refused: out of range (" + std::to_string(++refusedScores) +
                     " refused since the start)");
        return failure("score refused");
    }
    if (!riseAllowed(e)) {
        log("W", "score post refused: rises faster than the hourly limit (" +
                     std::to_string(++refusedScores) + " refused since the start)");
        return failure("score refused");
    }
    if (!submitBatched(e)) return failure("unknown device");
    return Answer().text();
}

std::string Service::Impl::activate(const Body& body) {
    const std::string game = body.text("game", 64);
    const std::string did = body.text("did", 64);
    const std::string pid = body.text("pid", 64);
    Lease db(*this);
    if (!db->activateBackup(game, did, pid, now()))
        return failure("no backup of that device for that player");
    return Answer().text();
}

std::string Service::Impl::restore(const Body& body) {
    const std::string game = body.text("game", 64);
    const std::string pid = body.text("pid", 64);
    Lease db(*this);
    auto stored = db->backupOf(game, pid);
    if (!stored) return failure("no backup for that player");
    return Answer().add("backup", *stored).text();
}

std::string Service::Impl::dispatch(const std::string& path, const Body& body) {
    using Handler = std::string (Impl::*)(const Body&);
    static const std::map<std::string, Handler> routes = {
        {"/users.svc/Rest/valid1", &Impl::valid},
        {"/users.svc/Rest/password1", &Impl::password},
        {"/users.svc/Rest/account1", &Impl::account},
        {"/users.svc/Rest/profile1", &Impl::profile},
        {"/users.svc/Rest/updateprofile1", &Impl::updateProfile},
        {"/users.svc/Rest/key", &Impl::referralKey},
        {"/users.svc/Rest/bonus", &Impl::referralBonus},
        {"/Score.svc/Rest/devid", &Impl::devid},
        {"/Score.svc/Rest/myrank", &Impl::myrank},
        {"/Score.svc/Rest/topscores", &Impl::topscores},
        {"/Score.svc/Rest/backup", &Impl::backup},
        {"/Score.svc/Rest/activate", &Impl::activate},
        {"/Score.svc/Rest/restore", &Impl::restore},
    };
    auto it = routes.find(path);
    if (it == routes.end()) return failure("unknown path");
    return (this->*(it->second))(body);
}

Service::Service(ServiceConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {
    if (!initCrypto()) throw std::runtime_error("libsodium cannot start");
    if (!impl_->cipher.setKeyPair(impl_->config.modulus, impl_->config.delement))
        throw std::runtime_error("the account key pair must be two Base64 texts of 64 bytes each");
    if (impl_->config.credential.empty()) throw std::runtime_error("no service credential");
    impl_->hashProcesses =
        std::make_unique<HashProcesses>(impl_->hashSlotCount, impl_->config.fastPasswordHash);
    // Opens the file once, creating or migrating it, and keeps the connection for the first request.
    impl_->pool.keep(openDatabase(impl_->config.database, impl_->databaseOptions()));
    // The all-time boards are read before the first request, so no player waits for them.
    std::vector<std::string> games;
    {
        Impl::Lease db(*impl_);
        games = db->boardGames();
    }
    if (isPostgresUrl(impl_->config.database)) {
        // Several processes may share the database: the boards follow every process's commits.
        Impl* impl = impl_.get();
        impl->feed = std::make_unique<BoardFeed>(
            impl->config.database,
            BoardFeed::Sink{[impl](const BoardChange& change) { impl->boards.apply({change}); },
                            [impl] { impl->boards.clear(); },
                            [impl](const std::string& level, const std::string& text) {
                                impl->log(level.c_str(), text);
                            }});
        if (!impl->feed->waitListening(std::chrono::seconds(10)))
            throw std::runtime_error("cannot listen for board changes on the database");
    }
    for (const auto& game : games) {
        if (impl_->feed)
            impl_->feed->read([&] { impl_->boards.load(game, "all"); });
        else
            impl_->boards.load(game, "all");
    }

    Impl* impl = impl_.get();
    for (const auto& picture : kSharePictures) {
        if (impl->config.shareArt.empty()) break;
        std::ifstream in(impl->config.shareArt + "/" + picture.file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in && !bytes.empty()) impl->pictures[std::string("/share/") + picture.served] = std::move(bytes);
    }
    HttpSettings settings;
    settings.maxBody = impl->config.maxBody;
    settings.threads = impl->config.threads;
    settings.idleTime = impl->config.idleTime;
    settings.headerTime = impl->config.headerTime;
    settings.bodyTime = impl->config.bodyTime;
    settings.connectionsPerClient = impl->config.connectionsPerClient;
    settings.maxConnections = impl->config.maxConnections;
    settings.trustedProxy = impl->config.trustedProxy;
    settings.busyAnswer = failure("too many connections, try again later");
    impl->http = std::make_unique<HttpServer>(
        settings,
        HttpHandlers{[impl](const HttpRequest& head) { return impl->screen(head); },
                     [impl](const HttpRequest& request) { return impl->serve(request); },
                     [impl](const HttpRequest& request, int status) { return impl->refuse(request, status); },
                     [impl](const char* level, const std::string& message) { impl->log(level, message); }});
}

namespace {

bool servicePath(const std::string& path) {
    return path.rfind("/users.svc/Rest/", 0) == 0 || path.rfind("/Score.svc/Rest/", 0) == 0;
}

// A service path with a name of letters and digits after its prefix.
bool serviceRoute(const std::string& path) {
    if (!servicePath(path)) return false;
    const std::string name = path.substr(path.find("/Rest/") + 6);
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c); });
}

// A share page picture or style: /share/NAME.png or /share/NAME.css, NAME in small letters.
bool shareRoute(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (path.rfind("/share/", 0) != 0 || dot == std::string::npos || dot == 7) return false;
    const std::string suffix = path.substr(dot + 1);
    return (suffix == "png" || suffix == "css") &&
           std::all_of(path.begin() + 7, path.begin() + static_cast<long>(dot),
                       [](char c) { return c >= 'a' && c <= 'z'; });
}

HttpAnswer answerOf(std::string body, const char* type, int status = 200) {
    HttpAnswer answer;
    answer.status = status;
    answer.contentType = type;
    answer.body = std::move(body);
    return answer;
}

}  // namespace

// What the headers tell is checked before any of the body is read: a request refused here has its
// body never read, and its connection is closed.
std::optional<HttpAnswer> Service::Impl::screen(const HttpRequest& head) {
    if (head.method != "POST" || !servicePath(head.path)) return std::nullopt;
    if (head.header("VarnoAuth") == "Basic " + config.credential) return std::nullopt;
    log("W", head.method + " " + head.path + " 401");
    return answerOf(failure("not authorised"), "application/json", 401);
}

HttpAnswer Service::Impl::refuse(const HttpRequest& request, int status) {
    log("W", request.method + " " + request.path + " " + std::to_string(status));
    return answerOf(failure("HTTP " + std::to_string(status)), "application/json", status);
}

HttpAnswer Service::Impl::serve(const HttpRequest& request) {
    const std::string& path = request.path;
    // The service's answers and the share page's each get a line in the log, with how long they took
    // (never the query: it holds the share key).
    const auto started = std::chrono::steady_clock::now();
    const auto logged = [&](HttpAnswer answer) {
        const auto us =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        log("I", path + " " + std::to_string(answer.status) + " " + std::to_string(us.count()) + " us");
        return answer;
    };
    if (request.method == "POST" && serviceRoute(path))
        return logged(answerOf(
            Service::handleWith(*this, path, request.body, request.header("VarnoReferrer"), request.origin),
            "application/json"));
    // The share page and what it shows: read-only, the same for every key, never framed, no script.
    const bool page = path == "/pemko.aspx";
    const bool get = request.method == "GET" || request.method == "HEAD";
    if (get && page) {
        HttpAnswer answer =
            answerOf(sharePage(request.param("key"), config.shareLinks), "text/html; charset=utf-8");
        protectShare(answer);
        return logged(std::move(answer));
    }
    if (get && shareRoute(path)) {
        HttpAnswer answer;
        if (path == "/share/pemko.css") {
            answer = answerOf(shareStyle(), "text/css; charset=utf-8");
        } else {
            auto it = pictures.find(path);
            answer = it == pictures.end() ? answerOf("not found\n", "text/plain; charset=utf-8", 404)
                                          : answerOf(it->second, "image/png");
        }
        protectShare(answer);
        answer.headers.emplace_back("Cache-Control", "public, max-age=86400");
        return answer;
    }
    if (!get && (page || path.rfind("/share/", 0) == 0)) {
        HttpAnswer answer = answerOf("only GET\n", "text/plain; charset=utf-8", 405);
        protectShare(answer);
        answer.headers.emplace_back("Allow", "GET, HEAD");
        return answer;
    }
    // Unknown paths and methods: a failure answer all the same.
    return refuse(request, 404);
}

Leaderboard& Service::leaderboard() {
    return impl_->boards;
}

Service::~Service() {
    stop();
    if (impl_->logFd >= 0) ::close(impl_->logFd);
}

int Service::bind(const std::string& host, int port) {
    return impl_->http->bind(host, port);
}

bool Service::run() {
    return impl_->http->run();
}

void Service::stop() {
    impl_->http->stop();
}

std::string Service::handle(const std::string& path, const std::string& body, const std::string& referrer,
                            const std::string& client) {
    return handleWith(*impl_, path, body, referrer, client);
}

std::string Service::handleWith(Impl& impl, const std::string& path, const std::string& body,
                                const std::string& referrer, const std::string& client) {
    if (body.size() > impl.config.maxBody) return failure("request too large");
    try {
        Body parsed(body);
        parsed.referrer = referrer;
        parsed.client = client;
        return impl.dispatch(path, parsed);
    } catch (const BadRequest& e) {
        return failure(e.what());
    } catch (const std::exception& e) {
        impl.log("E", path + ": " + e.what());
        return failure("service error");
    }
}

}  // namespace service
