/*
 * Sends three formatted lines through the log macros into a sink that joins letter, tag and
 * message, and removes the sink before the vector it fills goes out of scope.
 */
#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Log, SinkReceivesFormattedLinesAndFormatDirectivesInArgumentsStayLiteral) {
    std::vector<std::string> lines;
    engine::setLogSink([&](engine::LogPriority p, const std::string& tag, const std::string& msg) {
        lines.push_back(std::string(1, engine::logLetter(p)) + "/" + tag + ": " + msg);
    });
    PK_LOGI("Engine", "scene %s", "SplashScene");
    PK_LOGD("JavaInvoke", "Failed to find class of %s", "com/zq/nw/DOZav");
    // The percent sign arrives inside an argument; a second formatting pass would take %d as a
    // directive and look for a value nobody passed.
    PK_LOGE("Engine", "%s", "100%d");
    engine::setLogSink({});
    EXPECT_EQ(lines, (std::vector<std::string>{"I/Engine: scene SplashScene",
                                               "D/JavaInvoke: Failed to find class of com/zq/nw/DOZav",
                                               "E/Engine: 100%d"}));
}

}  // namespace
