// The service's request handling on arbitrary bytes: the first byte picks the path, the rest is the
// body. Every answer must be a JSON object whose "status" is "success" or "failure". A first byte of
// 255 makes the rest the share page's query instead: a key that is not well formed, however it is
// escaped, gives the page without a key.
#include <rapidjson/document.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "service/Crypto.h"
#include "service/HttpServer.h"
#include "service/Service.h"
#include "service/SharePage.h"

namespace {

const char* const kPaths[] = {"/users.svc/Rest/valid1",         "/users.svc/Rest/password1",
                              "/users.svc/Rest/account1",       "/users.svc/Rest/profile1",
                              "/users.svc/Rest/updateprofile1", "/users.svc/Rest/key",
                              "/users.svc/Rest/bonus",          "/Score.svc/Rest/devid",
                              "/Score.svc/Rest/myrank",         "/Score.svc/Rest/topscores",
                              "/Score.svc/Rest/backup",         "/Score.svc/Rest/activate",
                              "/Score.svc/Rest/restore",        "/Score.svc/Rest/none"};

std::string database() {
    static const std::string path = "/tmp/pemko-fuzz-service-" + std::to_string(getpid()) + ".db";
    return path;
}

service::Service& instance() {
    static service::Service* s = [] {
        service::initCrypto();
        // The run's database goes with the process (its name made first, so it outlives the handler).
        database();
        std::atexit([] {
            for (const char* suffix : {"", "-wal", "-shm"}) std::remove((database() + suffix).c_str());
        });
        service::ServiceConfig config;
        config.database = database();
        config.credential = "QUJDREVGR0hJSktM";
        config.modulus = std::string(86, 'A') + "==";
        config.delement = std::string(86, 'A') + "==";
        config.fastPasswordHash = true;
        return new service::Service(config);
    }();
    return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] == 255) {
        service::HttpRequest request;
        request.query.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
        const std::string key = request.param("key");
        const service::ShareLinks links{"https://store.example/app", "https://example.org/d"};
        static const std::string plain = service::sharePage("", links);
        if (!service::wellFormedReferralKey(key) && service::sharePage(key, links) != plain) std::abort();
        return 0;
    }
    const std::string path = kPaths[data[0] % (sizeof kPaths / sizeof kPaths[0])];
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string answer = instance().handle(path, body);
    rapidjson::Document doc;
    doc.Parse(answer.c_str(), answer.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("status") || !doc["status"].IsString())
        std::abort();
    const std::string status = doc["status"].GetString();
    if (status != "success" && status != "failure") std::abort();
    return 0;
}
