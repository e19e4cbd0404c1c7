#include "engine/store/SettingsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/base/Log.h"

namespace engine {
namespace {

using ValueType = SettingsStore::ValueType;

template <typename T>
bool parseWhole(const std::string& text, T& value) {
    if (text.empty()) return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

template <typename T>
std::string formatNumber(T value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string errorText(int error) {
    return std::strerror(error);
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Any stored text read as a number: integers and decimals, "true"/"false" as 1 / 0.
bool textAsDouble(const std::string& text, ValueType type, double& value) {
    if (type == ValueType::Bool) {
        value = text == "true" ? 1.0 : 0.0;
        return true;
    }
    return parseWhole(text, value);
}

bool doubleFitsInt(double value) {
    return !std::isnan(value) && value > -2147483649.0 && value < 2147483648.0;
}

bool readFile(const std::string& path, std::string& contents, int& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    contents.clear();
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            ::close(fd);
            return false;
        }
        contents.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

}  // namespace

SettingsStore& SettingsStore::getInstance() {
    static SettingsStore store;
    return store;
}

SettingsStore::~SettingsStore() {
    if (folderFd_ >= 0) ::close(folderFd_);
}

void SettingsStore::open(const std::string& file) {
    if (dirty_ && !path_.empty()) flush();
    if (folderFd_ >= 0) ::close(folderFd_);
    folderFd_ = -1;
    values_.clear();
    types_.clear();
    dirty_ = false;
    unsynced_ = false;
    writable_ = true;
    lastFailure_.clear();
    path_ = file;
    fileName_ = fileNameOf(file);
    tmpName_ = fileName_ + ".tmp";
    if (file.empty()) return;
    folderFd_ = ::open(folderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    std::string contents;
    int error = 0;
    if (!readFile(file, contents, error)) {
        if (error != ENOENT) moveAside(errorText(error));
        return;
    }
    std::string why;
    if (!parseText(contents, values_, types_, why)) {
        values_.clear();
        types_.clear();
        moveAside(why);
    }
}

void SettingsStore::moveAside(const std::string& reason) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    std::string aside = path_ + ".corrupt-" + stamp;
    struct stat st;
    for (int n = 2; ::lstat(aside.c_str(), &st) == 0; ++n)
        aside = path_ + ".corrupt-" + stamp + "-" + std::to_string(n);
    if (::rename(path_.c_str(), aside.c_str()) == 0) {
        PK_LOGE("Engine", "settings file %s is unreadable (%s); moved it to %s and started from defaults",
                path_.c_str(), reason.c_str(), aside.c_str());
        return;
    }
    // Writing now would replace the only copy of the player's data; keep it and save nothing.
    const int error = errno;
    writable_ = false;
    PK_LOGE("Engine",
            "settings file %s is unreadable (%s) and could not be moved to %s (%s); started from defaults "
            "and will not write the file",
            path_.c_str(), reason.c_str(), aside.c_str(), std::strerror(error));
}

void SettingsStore::reportWriteFailure(const std::string& message) {
    // The engine flushes every frame: one line per distinct failure, not one per frame.
    if (message == lastFailure_) return;
    lastFailure_ = message;
    PK_LOGE("Engine", "%s", message.c_str());
}

bool SettingsStore::ensureFolder() {
    if (folderFd_ >= 0) return true;
    const std::string folder = folderOf(path_);
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            reportWriteFailure("cannot create the settings folder " + part + ": " + errorText(errno));
            return false;
        }
        if (slash == std::string::npos) break;
    }
    folderFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0) {
        reportWriteFailure("cannot open the settings folder " + folder + ": " + errorText(errno));
        return false;
    }
    return true;
}

bool SettingsStore::writeFile(bool durable) {
    if (path_.empty()) {
        reportWriteFailure("settings not saved: no settings file was opened");
        return false;
    }
    if (!writable_) {
        reportWriteFailure("settings not saved: " + path_ + " is kept as it was found");
        return false;
    }
    if (!ensureFolder()) return false;
    formatText(values_, types_, buffer_);
    const std::string tmpPath = folderOf(path_) + "/" + tmpName_;
    auto fail = [&](const char* step, int error) {
        reportWriteFailure("cannot write settings file " + tmpPath + " (" + step + "): " + errorText(error));
        return false;
    };

    // Rewriting the spare file in place, with no truncation to zero, and swapping it with the live one
    // keeps ext4 from forcing the data out on every save (its replace-by-rename and truncate heuristics
    // cost about 0.2 ms each); a SIGKILL still finds one complete file under the name, because the
    // page cache survives the process. The spare then holds the previous version.
    const int fd = ::openat(folderFd_, tmpName_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return fail("open", errno);
    size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n =
            ::pwrite(fd, buffer_.data() + done, buffer_.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return fail("write", error);
        }
        done += static_cast<size_t>(n);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || (st.st_size > static_cast<off_t>(buffer_.size()) &&
                                  ::ftruncate(fd, static_cast<off_t>(buffer_.size())) != 0)) {
        const int error = errno;
        ::close(fd);
        return fail("truncate", error);
    }
    if (durable && ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return fail("fsync", error);
    }
    if (::close(fd) != 0) return fail("close", errno);

    bool swapped = false;
    if (exchangeWorks_) {
        if (::renameat2(folderFd_, tmpName_.c_str(), folderFd_, fileName_.c_str(), RENAME_EXCHANGE) == 0) {
            swapped = true;
        } else if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
            exchangeWorks_ = false;  // not on this file system: plain replacement from now on
        } else if (errno != ENOENT) {
            return fail("rename", errno);
        }
    }
    if (!swapped && ::renameat(folderFd_, tmpName_.c_str(), folderFd_, fileName_.c_str()) != 0)
        return fail("rename", errno);
    if (durable && ::fsync(folderFd_) != 0) return fail("fsync of the folder", errno);

    dirty_ = false;
    unsynced_ = !durable;
    lastFailure_.clear();
    return true;
}

bool SettingsStore::flush() {
    if (!dirty_) return true;
    return writeFile(false);
}

bool SettingsStore::sync() {
    if (dirty_) return writeFile(true);
    if (!unsynced_) return true;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0 || ::fsync(folderFd_) != 0) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        reportWriteFailure("cannot sync settings file " + path_ + ": " + errorText(error));
        return false;
    }
    ::close(fd);
    unsynced_ = false;
    return true;
}

void SettingsStore::set(const std::string& key, ValueType type, std::string text) {
    auto it = values_.find(key);
    if (it != values_.end()) {
        ValueType& stored = types_[key];
        if (stored == type && it->second == text) return;
        stored = type;
        it->second = std::move(text);
    } else {
        values_.emplace(key, std::move(text));
        types_[key] = type;
    }
    dirty_ = true;
}

void SettingsStore::setBoolForKey(const std::string& key, bool value) {
    set(key, ValueType::Bool, value ? "true" : "false");
}
void SettingsStore::setIntegerForKey(const std::string& key, int value) {
    set(key, ValueType::Integer, formatNumber(value));
}
void SettingsStore::setFloatForKey(const std::string& key, float value) {
    set(key, ValueType::Float, formatNumber(value));
}
void SettingsStore::setDoubleForKey(const std::string& key, double value) {
    set(key, ValueType::Double, formatNumber(value));
}
void SettingsStore::setStringForKey(const std::string& key, const std::string& value) {
    set(key, ValueType::String, value);
}

void SettingsStore::setValueText(const std::string& key, const std::string& text) {
    int i;
    double d;
    float f;
    auto setAs = [&](ValueType type) -> bool {
        switch (type) {
            case ValueType::Bool:
                if (text == "true" || text == "1") return setBoolForKey(key, true), true;
                if (text == "false" || text == "0") return setBoolForKey(key, false), true;
                return false;
            case ValueType::Integer:
                return parseWhole(text, i) ? (setIntegerForKey(key, i), true) : false;
            case ValueType::Float:
                return parseWhole(text, f) ? (setFloatForKey(key, f), true) : false;
            case ValueType::Double:
                return parseWhole(text, d) ? (setDoubleForKey(key, d), true) : false;
            case ValueType::String:
                return setStringForKey(key, text), true;
        }
        return false;
    };
    if (hasKey(key) && setAs(typeForKey(key))) return;
    if (text == "true" || text == "false") {
        setAs(ValueType::Bool);
    } else if (!setAs(ValueType::Integer) &&
               !(parseWhole(text, d) && std::isfinite(d) && setAs(ValueType::Double))) {
        setAs(ValueType::String);
    }
}

void SettingsStore::removeKey(const std::string& key) {
    if (values_.erase(key)) {
        types_.erase(key);
        dirty_ = true;
    }
}

bool SettingsStore::hasKey(const std::string& key) const {
    return values_.count(key) != 0;
}

SettingsStore::ValueType SettingsStore::typeForKey(const std::string& key) const {
    const auto it = types_.find(key);
    return it == types_.end() ? ValueType::String : it->second;
}

bool SettingsStore::getBoolForKey(const std::string& key, bool defaultValue) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const std::string& text = it->second;
    const ValueType type = typeForKey(key);
    if (type == ValueType::Bool) return text == "true";
    if (type == ValueType::String) {
        if (text == "true" || text == "1") return true;
        if (text == "false" || text == "0") return false;
        return defaultValue;
    }
    double value;
    if (!textAsDouble(text, type, value) || std::isnan(value)) return defaultValue;
    return value != 0.0;
}

int SettingsStore::getIntegerForKey(const std::string& key, int defaultValue) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const ValueType type = typeForKey(key);
    int exact;
    if (type != ValueType::Bool && parseWhole(it->second, exact)) return exact;
    double value;
    if (!textAsDouble(it->second, type, value) || !doubleFitsInt(value)) return defaultValue;
    return static_cast<int>(value);
}

float SettingsStore::getFloatForKey(const std::string& key, float defaultValue) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const ValueType type = typeForKey(key);
    float exact;
    if (type == ValueType::Float && parseWhole(it->second, exact)) return exact;
    double value;
    if (!textAsDouble(it->second, type, value)) return defaultValue;
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX) return defaultValue;
    return static_cast<float>(value);
}

double SettingsStore::getDoubleForKey(const std::string& key, double defaultValue) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    double value;
    return textAsDouble(it->second, typeForKey(key), value) ? value : defaultValue;
}

std::string SettingsStore::getStringForKey(const std::string& key, const std::string& defaultValue) const {
    const auto it = values_.find(key);
    return it == values_.end() ? defaultValue : it->second;
}

}  // namespace engine
