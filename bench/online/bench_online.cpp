// Building a service request and reading its answer in the core, without the host in between.
#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

#include "app/javaInvoke.h"
#include "engine/base/Ref.h"
#include "online/JSONX.h"
#include "online/ServiceResponse.h"
#include "online/base64.h"

namespace {

// The largest request: a backup with its Base64 document, cleaned of line feeds as the transport does.
void BM_BuildBackupRequest(benchmark::State& state) {
    for (auto _ : state) {
        JSONX document;
        document.addfloat("score", 1500.0f);
        document.add("sound", "1");
        const std::string text = document.getJSON();
        JSONX body;
        body.add("game", "pemko");
        body.add("did", "2690b695900afcbda2af019191bf4140");
        body.add("name", "Pemko");
        body.add("city", "Oslo");
        body.add("cont", "Norway");
        body.add("data", base64::base64_encode(reinterpret_cast<const unsigned char*>(text.data()),
                                               static_cast<unsigned int>(text.size())));
        body.addfloat("scr", 1500.0f);
        std::string json = body.getJSON();
        javaInvoke::replaceAll(json, "\n", "");
        benchmark::DoNotOptimize(json);
    }
}
BENCHMARK(BM_BuildBackupRequest);

std::string topScoresAnswer() {
    std::string body = "{\"status\":\"success\",\"rank\":\"17\",\"list\":[";
    for (int i = 0; i < 10; ++i) {
        if (i) body += ",";
        body += "{\"name\":\"Player " + std::to_string(i) +
                "\",\"pid\":\"ab****\",\"city\":\"Oslo\",\"cont\":\"NO\","
                "\"scr\":\"" +
                std::to_string(10000 - i * 7) + "\"}";
    }
    return body + "]}";
}

// The biggest answer the screens read: the envelope made as the host callback makes it, then parsed
// twice over as every handler does (envelope, then body) and the rows read.
void BM_ReadTopScoresAnswer(benchmark::State& state) {
    const std::string body = topScoresAnswer();
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        writer.Key("data");
        writer.String(body.c_str(), static_cast<rapidjson::SizeType>(body.size()));
        writer.Key("command");
        writer.String("topscores");
        writer.EndObject();
        auto* payload = engine::RefString::create(buffer.GetString());
        ServiceResponse response(payload);
        double sum = 0;
        for (const auto& row : response.member("list")->GetArray())
            sum += std::strtod(row["scr"].GetString(), nullptr);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(response.success());
        engine::AutoreleasePool::current().drain();
    }
}
BENCHMARK(BM_ReadTopScoresAnswer);

}  // namespace

BENCHMARK_MAIN();
