#include "service/HttpServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>

namespace service {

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

struct HttpServer::Impl {
    Impl(HttpSettings s, HttpHandlers h) : settings(std::move(s)), handlers(std::move(h)) {}
    HttpSettings settings;
    HttpHandlers handlers;
    httplib::Server server;

    // The request as the service sees it, without its body.
    static HttpRequest head(const httplib::Request& req) {
        HttpRequest out;
        out.method = req.method;
        out.path = req.path;
        const size_t question = req.target.find('?');
        if (question != std::string::npos) out.query = req.target.substr(question + 1);
        for (const auto& [name, value] : req.headers) out.headers.emplace_back(name, value);
        out.client = req.remote_addr;
        return out;
    }

    static void send(const HttpAnswer& answer, httplib::Response& res) {
        res.status = answer.status;
        for (const auto& [name, value] : answer.headers) res.set_header(name, value);
        if (answer.close) res.set_header("Connection", "close");
        res.set_content(answer.body, answer.contentType.empty() ? "text/plain" : answer.contentType.c_str());
    }
};

HttpServer::HttpServer(HttpSettings settings, HttpHandlers handlers)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(handlers))) {
    Impl* impl = impl_.get();
    auto& server = impl->server;
    server.set_payload_max_length(impl->settings.maxBody);
    // Headers and body go out in two writes: without this the second waits for the client's delayed ACK.
    server.set_tcp_nodelay(true);
    const int threads = std::max(1, impl->settings.threads);
    server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    server.set_keep_alive_timeout(5);
    // A client keeps its connection for as long as it sends; closing after a few requests races with
    // the client's next one.
    server.set_keep_alive_max_count(100000);
    // What the headers tell is checked before any of the body is read: a request refused here has its
    // body never read, and its connection is closed.
    server.set_pre_routing_handler([impl](const httplib::Request& req, httplib::Response& res) {
        const HttpRequest request = Impl::head(req);
        size_t headerBytes = 0;
        for (const auto& [name, value] : req.headers) headerBytes += name.size() + value.size() + 4;
        std::optional<HttpAnswer> answer;
        if (req.headers.size() > impl->settings.maxHeaderLines || headerBytes > impl->settings.maxHeaderBytes)
            answer = impl->handlers.refuse(request, 431);
        else if ((answer = impl->handlers.screen(request)))
            ;
        else if (req.has_header("Content-Length") &&
                 std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10) >
                     impl->settings.maxBody)
            answer = impl->handlers.refuse(request, 413);
        if (!answer) return httplib::Server::HandlerResponse::Unhandled;
        answer->close = true;
        Impl::send(*answer, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    // The body is read as it arrives and cut off once it is larger than any request, chunked or not.
    const httplib::Server::HandlerWithContentReader withBody =
        [impl](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
            HttpRequest request = Impl::head(req);
            bool tooLarge = false;
            read([&](const char* data, size_t size) {
                tooLarge = request.body.size() + size > impl->settings.maxBody;
                if (!tooLarge) request.body.append(data, size);
                return !tooLarge;
            });
            HttpAnswer answer;
            if (tooLarge) {
                answer = impl->handlers.refuse(request, 413);
                answer.close = true;
            } else {
                answer = impl->handlers.serve(request);
            }
            Impl::send(answer, res);
        };
    const httplib::Server::Handler withoutBody = [impl](const httplib::Request& req, httplib::Response& res) {
        HttpRequest request = Impl::head(req);
        request.body = req.body;
        Impl::send(impl->handlers.serve(request), res);
    };
    server.Post(".*", withBody);
    server.Put(".*", withBody);
    server.Patch(".*", withBody);
    server.Delete(".*", withBody);
    server.Get(".*", withoutBody);
    server.Options(".*", withoutBody);
    server.set_error_handler([impl](const httplib::Request& req, httplib::Response& res) {
        // What the library refuses itself (a malformed request, an oversized body): a failure answer
        // all the same.
        if (!res.body.empty()) return;
        const int status = res.status;
        Impl::send(impl->handlers.refuse(Impl::head(req), status), res);
        res.status = status;
    });
}

HttpServer::~HttpServer() {
    stop();
}

namespace {

// The HTTP library listens with a backlog of 5 connections, built into Debian's copy of it: two hundred
// clients connecting at once then lose connections. Listening again on the same socket raises the
// backlog; the socket is found among the process's descriptors by its port.
void widenBacklog(int port) {
    for (int fd = 0; fd < 4096; ++fd) {
        int listening = 0;
        socklen_t size = sizeof listening;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening) continue;
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
        int bound = -1;
        if (address.ss_family == AF_INET) bound = ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        if (address.ss_family == AF_INET6)
            bound = ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
        if (bound == port) ::listen(fd, SOMAXCONN);
    }
}

}  // namespace

int HttpServer::bind(const std::string& host, int port) {
    const int bound = port == 0 ? impl_->server.bind_to_any_port(host)
                                : (impl_->server.bind_to_port(host, port) ? port : -1);
    if (bound > 0) widenBacklog(bound);
    return bound;
}

bool HttpServer::run() {
    return impl_->server.listen_after_bind();
}

void HttpServer::stop() {
    impl_->server.stop();
}

}  // namespace service
