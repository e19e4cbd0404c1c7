#pragma once
// The service's HTTP/1.1 server: it reads requests, hands them to the service as plain values and
// writes the answers back. Nothing of the HTTP library shows outside it.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace service {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string path;   // percent-decoded, without the query
    std::string query;  // what follows '?', as sent
    HttpHeaders headers;
    std::string client;  // the peer's address
    // The address the request came from: the peer's, or for the trusted proxy the last address it
    // added to "X-Forwarded-For" (the ones before it are the client's own claims).
    std::string origin;
    std::string body;  // empty while the head is screened

    // The first header of that name (any case), or "".
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
    // The query parameter of that name, percent-decoded, or "".
    std::string param(const std::string& name) const;
};

struct HttpAnswer {
    int status = 200;
    std::string contentType;
    HttpHeaders headers;
    std::string body;
    bool close = false;  // the connection ends after it
};

struct HttpHandlers {
    // Looks at a request's head before any of its body is read: an answer given here goes out
    // instead, the body is never read and the connection is closed.
    std::function<std::optional<HttpAnswer>(const HttpRequest& head)> screen;
    // The answer to a whole request; it may block (storage, password hashes).
    std::function<HttpAnswer(const HttpRequest& request)> serve;
    // The answer to a request the server refuses itself (STATUS 400, 413, 431 ...).
    std::function<HttpAnswer(const HttpRequest& request, int status)> refuse;
    // What the server itself has to say (LEVEL "I" or "W"): limits raised, connections refused.
    std::function<void(const char* level, const std::string& message)> log;
};

struct HttpSettings {
    size_t maxBody = 16 * 1024;   // a larger body is refused (413) before more of it is read
    size_t maxHeaderLines = 100;  // more header lines, or a longer head, are refused (431)
    size_t maxHeaderBytes = 8 * 1024;
    int threads = 64;   // worker threads: requests answered at once
    int ioThreads = 0;  // threads reading and writing (0: half the cores, 1 to 4)
    // How long a connection may take for each part of a request; past it the connection is closed.
    std::chrono::milliseconds idleTime{5000};    // from the last answer to the next request's first byte
    std::chrono::milliseconds headerTime{5000};  // from that byte to the end of the head
    std::chrono::milliseconds bodyTime{10000};   // for the whole body
    std::chrono::milliseconds writeTime{10000};  // for an answer to be taken
    // Connections open at once, from one client address (0: no limit) and in all. A new connection
    // past the overall cap closes the one idle longest, or is refused when none is idle. The
    // trusted proxy's connections count only towards the overall cap.
    int connectionsPerClient = 100;
    int maxConnections = 20000;
    std::string trustedProxy;
    std::string busyAnswer;  // the body of the 503 answer that refuses a connection
};

class HttpServer {
public:
    HttpServer(HttpSettings settings, HttpHandlers handlers);
    ~HttpServer();

    // Binds to HOST:PORT (0 picks a free port) and returns the port, or -1.
    int bind(const std::string& host, int port);
    // Serves until stop(); returns false when serving failed.
    bool run();
    // Accepts no more connections, lets the requests in progress finish and makes run() return.
    void stop();

    struct Impl;  // known to the server's own file only

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace service
