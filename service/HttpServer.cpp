// A few I/O threads, each with an Asio event loop of its own, run the connections dealt out to them:
// they read and write, keep each connection's deadlines and limits, and never wait on anything but
// the sockets (and, briefly, the lock of the table of connections). Each connection's steps run one
// at a time on its own strand. A request read whole goes to the worker threads, whose answer comes
// back to the strand to be written.
#include "service/HttpServer.h"

#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <deque>
#include <limits>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace service {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX escapes (and '+' for a space, in a query) as the characters they stand for; a broken escape stays.
std::string decoded(const std::string& text, bool query) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const int high = text[i] == '%' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += query && text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// Jobs run by a fixed number of threads, taken from their clients in turn: each client's jobs in the
// order they came, and a client with many waiting goes round with the others, so a fresh client waits
// for one job of each busy one rather than for all of theirs.
class WorkerPool {
public:
    void start(int threads) {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
    }
    void post(const std::string& client, std::function<void()> job) {
        {
            std::lock_guard<std::mutex> lock(lock_);
            auto& queue = jobs_[client];
            if (queue.empty()) turns_.push_back(client);
            queue.push_back(std::move(job));
        }
        ready_.notify_one();
    }
    // Runs what is queued, then ends the threads.
    void finish() {
        {
            std::lock_guard<std::mutex> lock(lock_);
            ending_ = true;
        }
        ready_.notify_all();
        for (auto& t : threads_) t.join();
        threads_.clear();
        ending_ = false;
    }

private:
    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(lock_);
                ready_.wait(lock, [this] { return ending_ || !turns_.empty(); });
                if (turns_.empty()) return;
                std::string client = std::move(turns_.front());
                turns_.pop_front();
                auto queue = jobs_.find(client);
                job = std::move(queue->second.front());
                queue->second.pop_front();
                if (queue->second.empty())
                    jobs_.erase(queue);
                else
                    turns_.push_back(std::move(client));
            }
            job();
        }
    }

    std::mutex lock_;
    std::condition_variable ready_;
    std::unordered_map<std::string, std::deque<std::function<void()>>> jobs_;  // by client
    std::deque<std::string> turns_;  // the clients with jobs waiting, the next one first
    std::vector<std::thread> threads_;
    bool ending_ = false;
};

// Where REQUEST came from: its peer, or for the trusted proxy the last address that added to
// "X-Forwarded-For".
std::string originOf(const HttpRequest& request, const std::string& trustedProxy) {
    if (trustedProxy.empty() || request.client != trustedProxy) return request.client;
    const std::string forwarded = request.header("X-Forwarded-For");
    const size_t comma = forwarded.rfind(',');
    std::string last = comma == std::string::npos ? forwarded : forwarded.substr(comma + 1);
    last.erase(0, last.find_first_not_of(' '));
    last.erase(last.find_last_not_of(' ') + 1);
    return last.empty() ? request.client : last;
}

}  // namespace

std::string HttpRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return "";
}

bool HttpRequest::hasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return strcasecmp(h.first.c_str(), name.c_str()) == 0; });
}

std::string HttpRequest::param(const std::string& name) const {
    for (size_t at = 0; at <= query.size();) {
        size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(at, end - at);
        const size_t equals = pair.find('=');
        if (decoded(pair.substr(0, equals), true) == name)
            return equals == std::string::npos ? std::string() : decoded(pair.substr(equals + 1), true);
        at = end + 1;
    }
    return "";
}

class Connection;

struct HttpServer::Impl {
    Impl(HttpSettings s, HttpHandlers h) : settings(std::move(s)), handlers(std::move(h)) {}

    HttpSettings settings;
    HttpHandlers handlers;
    size_t maxConnections = 0;  // the setting, within what the process may open

    // The table of connections, under TABLE (declared before the loop, as connections it still holds
    // at the end leave the table when it is destroyed).
    std::mutex table;
    std::unordered_set<Connection*> connections;
    std::list<std::weak_ptr<Connection>> idle;  // waiting for a request, the longest waiting first
    std::unordered_map<std::string, int> perAddress;
    std::atomic<bool> stopping{false};
    // Kept by the accepting strand.
    long long refused = 0;
    std::chrono::steady_clock::time_point refusalLogged;

    // The accepting loop, on the thread that runs the server; the connections are dealt out over
    // loops of their own, one thread each, so that no two threads share a loop's queue and its locks.
    net::io_context io{1};
    net::strand<net::io_context::executor_type> accepting{io.get_executor()};
    tcp::acceptor acceptor{accepting};
    std::vector<std::unique_ptr<net::io_context>> loops;
    size_t nextLoop = 0;  // kept by the accepting strand
    WorkerPool workers;
    std::optional<net::executor_work_guard<net::io_context::executor_type>> running;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> loopsRunning;

    void note(const std::string& message) {
        if (handlers.log) handlers.log("I", message);
    }
    void accept();
    void admit(tcp::socket socket);
    void refuseConnection(tcp::socket& socket, const char* why);
    void beginStop();
    void ended(Connection* connection);
    void releaseIfDone();  // under TABLE
};

// One client connection, from its accept to its close; its steps run on its strand, and a worker only
// holds it while it makes the answer.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(HttpServer::Impl& server, tcp::socket socket, std::string address, bool counted)
        : server_(server), stream_(std::move(socket)), address_(std::move(address)), counted_(counted) {
        // Headers and body go out in two writes: without this the second waits for the delayed ACK.
        beast::error_code ignored;
        stream_.socket().set_option(tcp::no_delay(true), ignored);
    }
    ~Connection() { server_.ended(this); }

    const std::string& address() const { return address_; }
    auto executor() { return stream_.get_executor(); }
    bool counted() const { return counted_; }
    // Ends the connection unless a request on it is being answered (from any thread).
    void closeUnlessBusy() {
        net::post(stream_.get_executor(), [self = shared_from_this()] {
            if (!self->busy_) self->close();
        });
    }
    // Puts the connection at the end of the idle list, under the table's lock (when it is accepted, so
    // that the list keeps the order connections came in, whichever thread takes them up first).
    void listIdle() {
        if (isIdle_) return;
        idleAt_ = server_.idle.insert(server_.idle.end(), weak_from_this());
        isIdle_ = true;
    }
    // Takes the connection off the idle list, under the table's lock (from the cap's shedding).
    void unlistIdle() {
        if (!isIdle_) return;
        server_.idle.erase(idleAt_);
        isIdle_ = false;
    }

    void waitForRequest() {
        if (server_.stopping) return close();
        if (buffer_.size() > 0) return readHead();
        // Idle until the first byte of the next request comes; the oldest idle go first when the
        // service is full.
        {
            std::lock_guard<std::mutex> lock(server_.table);
            listIdle();
        }
        stream_.expires_after(server_.settings.idleTime);
        stream_.async_read_some(buffer_.prepare(beast::read_size(buffer_, 1024)),
                                [self = shared_from_this()](beast::error_code ec, size_t n) {
                                    self->leaveIdle();
                                    if (ec) return self->close();
                                    self->buffer_.commit(n);
                                    self->readHead();
                                });
    }

private:
    void leaveIdle() {
        std::lock_guard<std::mutex> lock(server_.table);
        unlistIdle();
    }

    void readHead() {
        request_ = HttpRequest{};
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_.settings.maxHeaderBytes));
        // The body's size is judged after the credential (and boost::none would refuse every length).
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        stream_.expires_after(server_.settings.headerTime);
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, size_t) { self->onHead(ec); });
    }

    void onHead(beast::error_code ec) {
        if (ec == http::error::header_limit) return refuse(431);
        if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == net::error::eof ||
            ec == net::error::operation_aborted || ec == net::error::connection_reset)
            return close();
        if (ec) return refuse(400);
        const auto& head = parser_->get();
        request_ = HttpRequest{};
        request_.method = std::string(head.method_string());
        const std::string target(head.target());
        const size_t question = target.find('?');
        request_.path = decoded(target.substr(0, question), false);
        if (question != std::string::npos) request_.query = target.substr(question + 1);
        for (const auto& field : head) request_.headers.emplace_back(field.name_string(), field.value());
        request_.client = address_;
        request_.origin = originOf(request_, server_.settings.trustedProxy);
        if (request_.headers.size() > server_.settings.maxHeaderLines) return refuse(431);
        // What the headers tell is judged before any of the body is read: a request refused here has
        // its body never read, and its connection is closed.
        if (auto answer = server_.handlers.screen(request_)) {
            answer->close = true;
            return send(std::move(*answer));
        }
        const auto length = parser_->content_length();
        if (length && *length > server_.settings.maxBody) return refuse(413);
        if (strcasecmp(request_.header("Expect").c_str(), "100-continue") == 0 && !parser_->is_done()) {
            static const std::string goOn = "HTTP/1.1 100 Continue\r\n\r\n";
            stream_.expires_after(server_.settings.bodyTime);
            return net::async_write(stream_, net::buffer(goOn),
                                    [self = shared_from_this()](beast::error_code ec, size_t) {
                                        if (ec) return self->close();
                                        self->readBody();
                                    });
        }
        readBody();
    }

    // The body, cut off once it is larger than any request, chunked or not.
    void readBody() {
        parser_->body_limit(server_.settings.maxBody);
        stream_.expires_after(server_.settings.bodyTime);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, size_t) {
                             if (ec == http::error::body_limit || ec == http::error::buffer_overflow)
                                 return self->refuse(413);
                             if (ec) return self->close();
                             self->serve();
                         });
    }

    void serve() {
        request_.body = std::move(parser_->get().body());
        keepAlive_ = parser_->keep_alive();
        head_ = parser_->get().method() == http::verb::head;
        parser_.reset();
        stream_.expires_never();
        busy_ = true;
        // Each client takes its turn, also the many behind the trusted proxy.
        server_.workers.post(request_.origin, [self = shared_from_this()]() mutable {
            HttpAnswer answer;
            try {
                answer = self->server_.handlers.serve(self->request_);
            } catch (const std::exception&) {
                answer = self->server_.handlers.refuse(self->request_, 500);
            }
            // The connection goes back to its strand with its answer; the worker keeps no hold on it.
            auto strand = self->stream_.get_executor();
            net::post(strand, [self = std::move(self), answer = std::move(answer)]() mutable {
                self->busy_ = false;
                self->send(std::move(answer));
            });
        });
    }

    void refuse(int status) {
        HttpAnswer answer = server_.handlers.refuse(request_, status);
        answer.close = true;
        send(std::move(answer));
    }

    void send(HttpAnswer answer) {
        answer_.emplace();
        auto& res = *answer_;
        res.result(static_cast<unsigned>(answer.status));
        res.version(11);
        for (const auto& [name, value] : answer.headers) res.set(name, value);
        if (!answer.contentType.empty()) res.set(http::field::content_type, answer.contentType);
        const bool close = answer.close || !keepAlive_ || server_.stopping;
        res.keep_alive(!close);
        res.content_length(answer.body.size());
        if (!head_) res.body() = std::move(answer.body);
        closeAfter_ = close;
        stream_.expires_after(server_.settings.writeTime);
        http::async_write(stream_, res, [self = shared_from_this()](beast::error_code ec, size_t) {
            self->answer_.reset();
            self->head_ = false;
            if (ec || self->closeAfter_) return self->close();
            self->waitForRequest();
        });
    }

    void close() {
        leaveIdle();
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.close();
    }

    HttpServer::Impl& server_;
    beast::tcp_stream stream_;
    // Room for a whole head and the largest body, and no more.
    beast::flat_buffer buffer_{server_.settings.maxHeaderBytes + server_.settings.maxBody + 1024};
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<http::response<http::string_body>> answer_;
    HttpRequest request_;
    std::string address_;
    bool counted_;
    bool keepAlive_ = true;
    bool head_ = false;
    bool busy_ = false;
    bool closeAfter_ = false;
    bool isIdle_ = false;  // these two under the table's lock
    std::list<std::weak_ptr<Connection>>::iterator idleAt_;
};

void HttpServer::Impl::accept() {
    // Each connection gets a strand of its own on the next loop.
    net::io_context& loop = *loops[nextLoop++ % loops.size()];
    acceptor.async_accept(net::make_strand(loop), [this](beast::error_code ec, tcp::socket socket) {
        if (stopping) return;
        if (ec == net::error::no_descriptors || ec == net::error::no_buffer_space) {
            // Out of descriptors: wait a little rather than spin on the listening socket.
            auto timer = std::make_shared<net::steady_timer>(accepting, std::chrono::milliseconds(50));
            return timer->async_wait([this, timer](beast::error_code) { accept(); });
        }
        if (!ec) admit(std::move(socket));
        accept();
    });
}

void HttpServer::Impl::admit(tcp::socket socket) {
    beast::error_code ec;
    const auto peer = socket.remote_endpoint(ec);
    if (ec) return;
    std::string address = peer.address().to_string();
    // A trusted proxy carries many clients on its connections: only the overall cap holds for it.
    const bool counted = settings.trustedProxy.empty() || address != settings.trustedProxy;
    std::shared_ptr<Connection> shed;
    {
        std::unique_lock<std::mutex> lock(table);
        if (counted && settings.connectionsPerClient > 0 &&
            perAddress[address] >= settings.connectionsPerClient) {
            lock.unlock();
            return refuseConnection(socket, "too many from one address");
        }
        if (connections.size() >= maxConnections) {
            // The connection that waited longest for a request makes room; one already ending is passed.
            while (!shed && !idle.empty()) {
                shed = idle.front().lock();
                if (shed)
                    shed->unlistIdle();
                else
                    idle.pop_front();
            }
            if (!shed) {
                lock.unlock();
                return refuseConnection(socket, "the service is full");
            }
        }
        if (counted) ++perAddress[address];
    }
    if (shed) shed->closeUnlessBusy();
    auto connection = std::make_shared<Connection>(*this, std::move(socket), std::move(address), counted);
    {
        std::lock_guard<std::mutex> lock(table);
        connections.insert(connection.get());
        connection->listIdle();
    }
    net::dispatch(connection->executor(), [connection] { connection->waitForRequest(); });
}

// A connection turned away at once, with a short answer that says so when the socket takes it.
void HttpServer::Impl::refuseConnection(tcp::socket& socket, const char* why) {
    const std::string text =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
        "Connection: close\r\nContent-Length: " +
        std::to_string(settings.busyAnswer.size()) + "\r\n\r\n" + settings.busyAnswer;
    [[maybe_unused]] const ssize_t sent =
        ::send(socket.native_handle(), text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    beast::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
    ++refused;
    // Counted in the log at most once a second, so a flood does not fill it.
    const auto now = std::chrono::steady_clock::now();
    if (now - refusalLogged >= std::chrono::seconds(1)) {
        refusalLogged = now;
        if (handlers.log)
            handlers.log("W", std::string("connection refused: ") + why + " (" + std::to_string(refused) +
                                  " refused since the start)");
    }
}

void HttpServer::Impl::beginStop() {
    if (stopping.exchange(true)) return;
    beast::error_code ignored;
    acceptor.close(ignored);
    // Connections waiting for or sending a request end now; those being answered end after the answer.
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard<std::mutex> lock(table);
        for (Connection* c : connections)
            if (auto alive = c->weak_from_this().lock()) open.push_back(std::move(alive));
        releaseIfDone();
    }
    for (auto& c : open) c->closeUnlessBusy();
}

void HttpServer::Impl::ended(Connection* connection) {
    std::lock_guard<std::mutex> lock(table);
    connections.erase(connection);
    if (connection->counted()) {
        auto it = perAddress.find(connection->address());
        if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
    }
    releaseIfDone();
}

void HttpServer::Impl::releaseIfDone() {
    if (!stopping || !connections.empty()) return;
    running.reset();
    loopsRunning.clear();
}

HttpServer::HttpServer(HttpSettings settings, HttpHandlers handlers)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(handlers))) {}

HttpServer::~HttpServer() {
    stop();
}

namespace {

// Every connection takes a descriptor: the soft limit goes up to the hard one, and the connection cap
// stays below it with room for the database and the log.
size_t raiseFileLimit(HttpServer::Impl& impl) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    const rlim_t before = limit.rlim_cur;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // An unlimited hard limit is more than the kernel gives one process.
        if (setrlimit(RLIMIT_NOFILE, &raised) != 0) {
            raised.rlim_cur = std::min<rlim_t>(limit.rlim_max, 1 << 20);
            setrlimit(RLIMIT_NOFILE, &raised);
        }
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    impl.note("open files: at most " + std::to_string(limit.rlim_cur) +
              (limit.rlim_cur > before            ? " (soft limit raised from " + std::to_string(before) + ")"
               : limit.rlim_cur == limit.rlim_max ? std::string(" (the hard limit)")
                                                  : std::string(" (the soft limit could not be raised)")));
    const rlim_t reserve = 128;
    return limit.rlim_cur > reserve * 2 ? static_cast<size_t>(limit.rlim_cur - reserve) : limit.rlim_cur / 2;
}

}  // namespace

int HttpServer::bind(const std::string& host, int port) {
    auto& impl = *impl_;
    const size_t files = raiseFileLimit(impl);
    impl.maxConnections = std::min(static_cast<size_t>(std::max(1, impl.settings.maxConnections)), files);
    if (impl.maxConnections < static_cast<size_t>(impl.settings.maxConnections))
        impl.note("connections: at most " + std::to_string(impl.maxConnections) + " (open files limit)");
    beast::error_code ec;
    const auto address = net::ip::make_address(host, ec);
    if (ec) return -1;
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    impl.acceptor.open(endpoint.protocol(), ec);
    if (!ec) impl.acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) impl.acceptor.bind(endpoint, ec);
    if (!ec) impl.acceptor.listen(SOMAXCONN, ec);
    if (ec) {
        impl.acceptor.close(ec);
        return -1;
    }
    return impl.acceptor.local_endpoint().port();
}

bool HttpServer::run() {
    auto& impl = *impl_;
    if (!impl.acceptor.is_open()) return false;
    const int ioThreads = impl.settings.ioThreads > 0
                              ? impl.settings.ioThreads
                              : static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u));
    {
        // Made under the table's lock, which a stop's releaseIfDone takes too.
        std::lock_guard<std::mutex> lock(impl.table);
        for (int i = 0; i < ioThreads; ++i) {
            impl.loops.push_back(std::make_unique<net::io_context>(1));
            impl.loopsRunning.push_back(net::make_work_guard(*impl.loops.back()));
        }
        impl.running.emplace(impl.io.get_executor());
    }
    impl.workers.start(std::max(1, impl.settings.threads));
    net::dispatch(impl.accepting, [&impl] { impl.accept(); });
    std::vector<std::thread> threads;
    for (auto& loop : impl.loops) threads.emplace_back([&loop] { loop->run(); });
    impl.io.run();
    for (auto& t : threads) t.join();
    impl.workers.finish();
    return true;
}

void HttpServer::stop() {
    Impl* impl = impl_.get();
    net::post(impl->accepting, [impl] { impl->beginStop(); });
}

}  // namespace service
