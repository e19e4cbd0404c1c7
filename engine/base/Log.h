#pragma once
// The platform log: every line goes to standard error as "P/TAG: message".
#include <functional>
#include <string>

namespace engine {

enum class LogPriority { Verbose, Debug, Info, Warn, Error };

// One letter per priority: V D I W E.
char logLetter(LogPriority priority);

void logMessage(LogPriority priority, const char* tag, const std::string& message);
void logFormat(LogPriority priority, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Tests capture the log by installing a sink; an empty sink restores standard error.
using LogSink = std::function<void(LogPriority, const std::string& tag, const std::string& message)>;
void setLogSink(LogSink sink);

}  // namespace engine

#define PK_LOGD(tag, ...) ::engine::logFormat(::engine::LogPriority::Debug, tag, __VA_ARGS__)
#define PK_LOGI(tag, ...) ::engine::logFormat(::engine::LogPriority::Info, tag, __VA_ARGS__)
#define PK_LOGW(tag, ...) ::engine::logFormat(::engine::LogPriority::Warn, tag, __VA_ARGS__)
#define PK_LOGE(tag, ...) ::engine::logFormat(::engine::LogPriority::Error, tag, __VA_ARGS__)
