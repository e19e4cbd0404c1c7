#include "service/BoardFeed.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <system_error>

#include "service/Crypto.h"

namespace service {

namespace {

constexpr size_t kPayloadBytes = 7000;  // PostgreSQL takes payloads shorter than 8000 bytes
constexpr auto kRetry = std::chrono::milliseconds(100);
// The pages of the board table a read samples to part a board into runs of about equal length.
constexpr long long kSamplePages = 256;

std::string number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// A text as its length, a colon and the text, so any byte may be in it.
void field(std::string& out, const std::string& text) {
    out += std::to_string(text.size());
    out += ':';
    out += text;
}

bool readField(std::string_view& in, std::string& out) {
    size_t length = 0;
    auto [end, error] = std::from_chars(in.data(), in.data() + in.size(), length);
    if (error != std::errc() || end == in.data() + in.size() || *end != ':') return false;
    in.remove_prefix(static_cast<size_t>(end - in.data()) + 1);
    if (length > in.size()) return false;
    out.assign(in.data(), length);
    in.remove_prefix(length);
    return true;
}

bool readNumber(std::string_view& in, double& out) {
    const size_t space = std::min(in.find(' '), in.find('\n'));
    const std::string text(in.substr(0, space));
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    if (*end) return false;
    in.remove_prefix(text.size());
    return true;
}

bool readUnsigned(std::string_view& in, unsigned long long& out) {
    auto [end, error] = std::from_chars(in.data(), in.data() + in.size(), out);
    if (error != std::errc()) return false;
    in.remove_prefix(static_cast<size_t>(end - in.data()));
    return true;
}

bool skip(std::string_view& in, char c) {
    if (in.empty() || in.front() != c) return false;
    in.remove_prefix(1);
    return true;
}

double float8(const char* bytes) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | static_cast<unsigned char>(bytes[i]);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Runs SQL, a binary COPY of one float8 column, and hands each value to TAKE; STARTED once one was
// handed out. False when the server failed or sent something else.
bool copyScores(PGconn* conn, const std::string& sql, const std::function<void(double)>& take, bool& started,
                long long& rows) {
    PGresult* r = PQexec(conn, sql.c_str());
    const bool copying = PQresultStatus(r) == PGRES_COPY_OUT;
    PQclear(r);
    if (!copying) return false;
    // Each row: a 16-bit field count (1), a 32-bit length (8), the double in network order. The first
    // row comes after the 19-byte header; the end is a count of -1.
    bool header = true, ended = false, malformed = false;
    for (;;) {
        char* row = nullptr;
        const int length = PQgetCopyData(conn, &row, 0);
        if (length < 0) break;
        std::string_view in(row, static_cast<size_t>(length));
        if (header) {
            header = false;
            if (in.size() < 19 || in.substr(0, 11) != std::string_view("PGCOPY\n\377\r\n\0", 11))
                malformed = true;
            else
                in.remove_prefix(19);
        }
        if (!malformed && in.size() == 14 && in.substr(0, 6) == std::string_view("\0\1\0\0\0\10", 6)) {
            started = true;
            ++rows;
            try {
                take(float8(in.data() + 6));
            } catch (...) {
                PQfreemem(row);
                throw;
            }
        } else if (!malformed && in.size() == 2 && in == std::string_view("\377\377", 2)) {
            ended = true;
        } else {
            malformed = true;
        }
        PQfreemem(row);
    }
    r = PQgetResult(conn);
    const bool copied = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    while ((r = PQgetResult(conn)) != nullptr) PQclear(r);
    return copied && ended && !malformed;
}

}  // namespace

// Lines "GAME PERIOD OLD NEW\n" (OLD "-" for a new row), after a running number: two payloads of one
// transaction are never equal, which PostgreSQL would deliver once.
std::vector<std::string> boardFeedPayloads(const std::vector<BoardChange>& changes) {
    std::vector<std::string> payloads;
    std::string current;
    auto start = [&] { current = std::to_string(payloads.size()) + "\n"; };
    start();
    for (const BoardChange& c : changes) {
        std::string line;
        field(line, c.game);
        field(line, c.period);
        line += ' ';
        line += c.old ? number(*c.old) : "-";
        line += ' ';
        line += number(c.scr);
        line += '\n';
        if (current.size() + line.size() > kPayloadBytes && current.find('\n') + 1 < current.size()) {
            payloads.push_back(current);
            start();
        }
        current += line;
    }
    if (!changes.empty()) payloads.push_back(current);
    return payloads;
}

std::optional<std::vector<BoardChange>> parseBoardFeedPayload(std::string_view in) {
    unsigned long long index = 0;
    if (!readUnsigned(in, index) || !skip(in, '\n')) return std::nullopt;
    std::vector<BoardChange> changes;
    while (!in.empty()) {
        BoardChange c;
        if (!readField(in, c.game) || !readField(in, c.period) || !skip(in, ' ')) return std::nullopt;
        if (in.rfind("- ", 0) == 0) {
            in.remove_prefix(1);
        } else {
            double old = 0;
            if (!readNumber(in, old)) return std::nullopt;
            c.old = old;
        }
        if (!skip(in, ' ') || !readNumber(in, c.scr) || !skip(in, '\n')) return std::nullopt;
        changes.push_back(std::move(c));
    }
    return changes;
}

std::optional<Snapshot> Snapshot::parse(std::string_view in) {
    Snapshot s;
    if (!readUnsigned(in, s.xmin_) || !skip(in, ':') || !readUnsigned(in, s.xmax_) || !skip(in, ':'))
        return std::nullopt;
    while (!in.empty()) {
        unsigned long long xid = 0;
        if (!readUnsigned(in, xid)) return std::nullopt;
        s.running_.push_back(xid);
        if (!in.empty() && (!skip(in, ',') || in.empty())) return std::nullopt;
    }
    if (s.xmin_ > s.xmax_) return std::nullopt;
    std::sort(s.running_.begin(), s.running_.end());
    return s;
}

bool Snapshot::sees(unsigned long long xid) const {
    if (xid < xmin_) return true;
    if (xid >= xmax_) return false;
    return !std::binary_search(running_.begin(), running_.end(), xid);
}

// One libpq connection, closed with the object.
class BoardFeed::Connection {
public:
    Connection(const std::string& url, const char* name) {
        // The URL may carry its own settings; these only bound how long a dead server holds us.
        const char* keys[] = {"dbname",
                              "connect_timeout",
                              "keepalives_idle",
                              "keepalives_interval",
                              "keepalives_count",
                              "application_name",
                              nullptr};
        const char* values[] = {url.c_str(), "2", "5", "2", "2", name, nullptr};
        conn_ = PQconnectdbParams(keys, values, 1);
    }
    ~Connection() { PQfinish(conn_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool ok() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }
    std::string error() const { return conn_ ? PQerrorMessage(conn_) : "out of memory"; }
    PGconn* get() { return conn_; }

    // A statement without parameters; false with the error kept when it fails.
    bool exec(const char* sql) {
        PGresult* r = PQexec(conn_, sql);
        const auto status = PQresultStatus(r);
        PQclear(r);
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }

private:
    PGconn* conn_ = nullptr;
};

BoardFeed::BoardFeed(std::string url, Sink sink, BoardReading reading)
    : url_(std::move(url)), sink_(std::move(sink)), reading_(reading) {
    token_ = randomHex(8);
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("board feed: no pipe");
    thread_ = std::thread([this] { run(); });
}

BoardFeed::~BoardFeed() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    const char c = 's';
    (void)!write(wake_[1], &c, 1);
    thread_.join();
    close(wake_[0]);
    close(wake_[1]);
}

void BoardFeed::note(const std::string& level, const std::string& text) {
    if (sink_.log) sink_.log(level, text);
}

bool BoardFeed::waitListening(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, timeout, [this] { return listening_; });
}

bool BoardFeed::sync(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(lock_);
    // Without the database nothing can be known: the caller fails at once rather than hold its
    // request (and its connection of the pool) until the time-out.
    if (!listening_) return false;
    // A marker sent before this call may have left before the write the caller saw was acknowledged:
    // only one sent after it will do.
    const unsigned long long target = sent_ + 1;
    wanted_ = std::max(wanted_, target);
    lock.unlock();
    const char c = 'm';
    (void)!write(wake_[1], &c, 1);
    lock.lock();
    return changed_.wait_for(lock, timeout, [&] { return seen_ >= target || stopping_ || !listening_; }) &&
           seen_ >= target && !stopping_;
}

void BoardFeed::scan(const std::string& game, const std::string& period, const Runs& runs) {
    std::lock_guard<std::mutex> guard(scanLock_);
    // A connection kept from before may have died with a server restart: one fresh try then.
    for (int attempt = 0;; ++attempt) {
        const bool kept = scanner_ != nullptr;
        if (!scanner_) scanner_ = std::make_unique<Connection>(url_, "pemko-service board read");
        std::string error;
        bool started = false;
        try {
            if (scanOnce(game, period, runs, started, error)) return;
        } catch (...) {
            scanner_.reset();  // left in the middle of a COPY
            throw;
        }
        scanner_.reset();
        // Once scores were handed out, a second pass would hand them out twice.
        if (started || !kept || attempt > 0) throw std::runtime_error("board read: " + error);
    }
}

bool BoardFeed::scanOnce(const std::string& game, const std::string& period, const Runs& runs, bool& started,
                         std::string& error) {
    const auto began = std::chrono::steady_clock::now();
    Connection& db = *scanner_;
    auto fail = [&](const char* what, Connection& on) {
        error = std::string(what) + ": " + on.error();
        return false;
    };
    if (!db.ok()) return fail("cannot connect", db);
    // Compiling the plan costs more than it saves on a scan that only hands out one column.
    if (!db.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY") || !db.exec("SET LOCAL jit = off"))
        return fail("begin", db);
    // The snapshot twice: as the transactions it saw, which the changes after it are held against, and
    // as a name the other runs' connections read in too.
    std::optional<Snapshot> snapshot;
    std::string exported;
    long long pages = 0;
    PGresult* r = PQexec(db.get(),
                         "SELECT pg_current_snapshot()::text, pg_export_snapshot(), "
                         "pg_relation_size('board') / current_setting('block_size')::bigint");
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) {
        snapshot = Snapshot::parse(PQgetvalue(r, 0, 0));
        exported = PQgetvalue(r, 0, 1);
        pages = std::atoll(PQgetvalue(r, 0, 2));
    }
    PQclear(r);
    if (!snapshot) return fail("snapshot", db);
    std::optional<std::vector<double>> lows = bounds(db, game, period, pages);
    if (!lows) return fail("sample", db);
    const size_t count = lows->size() + 1;
    // The first run on this connection, the others on one each as far as they can be had; a
    // connection that is done takes the next run not yet read.
    std::vector<std::unique_ptr<Connection>> others = helpers(count - 1, exported);
    // Each run as a binary COPY, the quickest way out of the server, row by row: a board of millions
    // of scores never sits whole in one result. COPY takes no parameters: the names go in as
    // literals, quoted by libpq for this connection, the bounds as numbers of our own.
    std::string head = "COPY (SELECT scr FROM board WHERE game = ";
    for (const std::string* name : {&game, &period}) {
        char* literal = PQescapeLiteral(db.get(), name->c_str(), name->size());
        if (!literal) return fail("quote", db);
        head += literal;
        PQfreemem(literal);
        if (name == &game) head += " AND period = ";
    }
    std::vector<std::string> sql(count, head);
    std::vector<std::function<void(double)>> takers;
    for (size_t k = 0; k < count; ++k) {
        if (k > 0) sql[k] += " AND scr >= '" + number((*lows)[k - 1]) + "'::float8";
        if (k + 1 < count) sql[k] += " AND scr < '" + number((*lows)[k]) + "'::float8";
        sql[k] += " ORDER BY scr) TO STDOUT (FORMAT binary)";
        takers.push_back(runs(k));
    }
    struct Reader {
        Connection* db;
        bool ok = true;
        bool started = false;
        long long rows = 0;
        std::exception_ptr thrown;
    };
    std::vector<Reader> readers(1 + others.size());
    readers[0].db = &db;
    for (size_t i = 0; i < others.size(); ++i) readers[i + 1].db = others[i].get();
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto read = [&](Reader& reader) {
        try {
            for (size_t k = 0; reader.ok && !failed && (k = next++) < count;)
                reader.ok = copyScores(reader.db->get(), sql[k], takers[k], reader.started, reader.rows);
        } catch (...) {
            reader.thrown = std::current_exception();
            reader.ok = false;
        }
        if (!reader.ok) failed = true;
    };
    std::vector<std::thread> threads;
    for (size_t i = 1; i < readers.size(); ++i) {
        try {
            threads.emplace_back(read, std::ref(readers[i]));
        } catch (const std::system_error&) {
            break;  // the readers running take the runs of those that are not
        }
    }
    read(readers[0]);
    for (std::thread& t : threads) t.join();
    long long rows = 0;
    for (Reader& reader : readers) {
        started = started || reader.started;
        rows += reader.rows;
        if (reader.thrown) std::rethrow_exception(reader.thrown);
    }
    for (Reader& reader : readers)
        if (!reader.ok) return fail("copy", *reader.db);
    if (!db.exec("COMMIT")) return fail("commit", db);
    snapshots_[{game, period}] = *snapshot;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began)
            .count();
    note("I", "board read: " + std::to_string(rows) + " scores of period " + period + " in " +
                  std::to_string(ms) + " ms, " + std::to_string(count) + (count == 1 ? " run" : " runs") +
                  " on " + std::to_string(readers.size()) +
                  (readers.size() == 1 ? " connection" : " connections"));
    return true;
}

std::optional<std::vector<double>> BoardFeed::bounds(Connection& db, const std::string& game,
                                                     const std::string& period, long long pages) {
    std::vector<double> lows;
    if (reading_.readers <= 1) return lows;
    // A sample of whole pages of the table, about the same number whatever its size: all of a small
    // one, so even a short board splits where it should.
    const double percent = pages <= kSamplePages ? 100.0 : 100.0 * kSamplePages / static_cast<double>(pages);
    const std::string percentText = number(percent);
    const char* values[] = {game.c_str(), period.c_str(), percentText.c_str()};
    PGresult* r = PQexecParams(
        db.get(), "SELECT scr FROM board TABLESAMPLE SYSTEM ($3) WHERE game = $1 AND period = $2", 3, nullptr,
        values, nullptr, nullptr, 1);
    const bool read = PQresultStatus(r) == PGRES_TUPLES_OK && PQnfields(r) == 1;
    std::vector<double> sample;
    for (int i = 0; read && i < PQntuples(r); ++i)
        if (PQgetlength(r, i, 0) == 8) sample.push_back(float8(PQgetvalue(r, i, 0)));
    PQclear(r);
    if (!read) return std::nullopt;
    std::sort(sample.begin(), sample.end());
    // The board's length as the sample tells it, and a run for every scoresPerReader of it.
    const double estimate = static_cast<double>(sample.size()) * 100.0 / percent;
    const size_t count = std::clamp<size_t>(
        static_cast<size_t>(estimate / static_cast<double>(std::max(1LL, reading_.scoresPerReader))), 1,
        reading_.readers);
    for (size_t k = 1; k < count; ++k) {
        // Equal scores stay in one run: a bound equal to the last one adds none.
        const double low = sample[k * sample.size() / count];
        if (std::isfinite(low) && (lows.empty() || low > lows.back())) lows.push_back(low);
    }
    return lows;
}

std::vector<std::unique_ptr<BoardFeed::Connection>> BoardFeed::helpers(size_t count,
                                                                       const std::string& exported) {
    std::vector<std::unique_ptr<Connection>> made(count);
    std::vector<std::string> errors(count, "no thread to make it");
    // Made at once: a connection's start is most of what a short read costs.
    std::vector<std::thread> threads;
    for (size_t k = 0; k < count; ++k) {
        try {
            threads.emplace_back([&, k] {
                auto c = std::make_unique<Connection>(url_, "pemko-service board read");
                char* name = c->ok() ? PQescapeLiteral(c->get(), exported.c_str(), exported.size()) : nullptr;
                const std::string set = name ? std::string("SET TRANSACTION SNAPSHOT ") + name : "";
                if (name) PQfreemem(name);
                if (name && c->exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY") &&
                    c->exec(set.c_str()) && c->exec("SET LOCAL jit = off"))
                    made[k] = std::move(c);
                else
                    errors[k] = c->error();
            });
        } catch (const std::system_error&) {
            break;
        }
    }
    for (std::thread& t : threads) t.join();
    std::vector<std::unique_ptr<Connection>> ready;
    const std::string* error = nullptr;
    for (size_t k = 0; k < count; ++k) {
        if (made[k])
            ready.push_back(std::move(made[k]));
        else if (!error)
            error = &errors[k];
    }
    // Most likely the server's connection limit: the runs then wait for a connection that is done.
    if (error)
        note("W", "board read: " + std::to_string(ready.size() + 1) + " of " + std::to_string(count + 1) +
                      " connections (" + error->substr(0, error->find('\n')) + ")");
    return ready;
}

void BoardFeed::run() {
    bool reported = false;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (stopping_) return;
        }
        Connection db(url_, "pemko-service board feed");
        if (db.ok() && listen(db)) {
            if (reported) note("I", "board feed: listening again");
            reported = false;
            if (serve(db)) return;
            note("W", "board feed: lost the database (" + db.error() + "), boards are read again");
        } else if (!reported) {
            note("W", "board feed: cannot reach the database: " + db.error());
            reported = true;
        }
        std::unique_lock<std::mutex> lock(lock_);
        listening_ = false;
        changed_.notify_all();
        changed_.wait_for(lock, kRetry, [this] { return stopping_; });
    }
}

// Listens, then drops every board read so far: changes may have been missed while nobody listened.
bool BoardFeed::listen(Connection& db) {
    // Markers carry nothing to keep: their commits need not wait for the disk, which keeps them from
    // holding up the commits of posts (notifying commits take their turn one at a time).
    if (!db.exec("SET synchronous_commit = off") || !db.exec("LISTEN pemko_board")) return false;
    {
        std::unique_lock<std::shared_mutex> alone(applying_);
        {
            std::lock_guard<std::mutex> guard(scanLock_);
            snapshots_.clear();
        }
        if (sink_.missed) sink_.missed();
    }
    {
        // Readers waiting now have every board read after this point: nothing they wait for is missing.
        std::lock_guard<std::mutex> guard(lock_);
        sent_ = seen_ = std::max({wanted_, sent_, seen_});
        listening_ = true;
    }
    changed_.notify_all();
    return true;
}

// Applies notifications and sends markers until the connection fails (false) or the feed stops.
bool BoardFeed::serve(Connection& db) {
    const std::string marker = "m " + token_ + " ";
    for (;;) {
        for (PGnotify* n; (n = PQnotifies(db.get())) != nullptr; PQfreemem(n)) handle(n->extra);
        unsigned long long send = 0;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (stopping_) return true;
            if (wanted_ > sent_) send = sent_ = wanted_;
        }
        if (send) {
            const std::string payload = marker + std::to_string(send);
            const char* values[] = {payload.c_str()};
            PGresult* r = PQexecParams(db.get(), "SELECT pg_notify('pemko_board', $1)", 1, nullptr, values,
                                       nullptr, nullptr, 0);
            const bool sent = PQresultStatus(r) == PGRES_TUPLES_OK;
            PQclear(r);
            if (!sent) return false;
            continue;  // the marker may already be back
        }
        pollfd fds[2] = {{PQsocket(db.get()), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(fds, 2, 1000) < 0 && errno != EINTR) return false;
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (::read(wake_[0], drain, sizeof drain) > 0) {
            }
        }
        if ((fds[0].revents & (POLLIN | POLLERR | POLLHUP)) && !PQconsumeInput(db.get())) return false;
        if (PQstatus(db.get()) != CONNECTION_OK) return false;
    }
}

void BoardFeed::handle(std::string_view payload) {
    if (payload.rfind("m ", 0) == 0) {
        // A marker: ours tells the readers waiting for it that everything before it is applied.
        payload.remove_prefix(2);
        if (payload.rfind(token_ + " ", 0) != 0) return;
        payload.remove_prefix(token_.size() + 1);
        unsigned long long n = 0;
        if (!readUnsigned(payload, n)) return;
        {
            std::lock_guard<std::mutex> guard(lock_);
            seen_ = std::max(seen_, n);
        }
        changed_.notify_all();
        return;
    }
    unsigned long long xid = 0;
    std::optional<std::vector<BoardChange>> changes;
    if (skip(payload, 'c') && skip(payload, ' ') && readUnsigned(payload, xid) && skip(payload, ' '))
        changes = parseBoardFeedPayload(payload);
    if (!changes) {
        note("E", "board feed: a notification that is no board change was ignored");
        return;
    }
    std::unique_lock<std::shared_mutex> alone(applying_);
    for (const BoardChange& c : *changes) {
        bool held = false;
        {
            std::lock_guard<std::mutex> guard(scanLock_);
            auto it = snapshots_.find({c.game, c.period});
            held = it != snapshots_.end() && it->second.sees(xid);
        }
        if (!held) sink_.apply(c);
    }
}

}  // namespace service
