#include "engine/store/SettingsStore.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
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

// A settings file is a few hundred bytes; anything this large is not one the game wrote.
constexpr off_t kMaxFileSize = 4 << 20;

// Reads FILE when it is a regular file of at most kMaxFileSize bytes. A FIFO or a device under the
// name would hang the start or fill the memory: it is refused like a damaged file.
bool readFile(const std::string& path, std::string& contents, std::string& why, bool& missing) {
    missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        missing = errno == ENOENT;
        why = errorText(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file";
        ::close(fd);
        return false;
    }
    contents.clear();
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            why = errorText(errno);
            ::close(fd);
            return false;
        }
        contents.append(chunk, static_cast<size_t>(n));
        if (contents.size() > static_cast<size_t>(kMaxFileSize)) {
            why = "larger than " + std::to_string(kMaxFileSize >> 20) + " MiB, not a settings file";
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

const char kCheckPrefix[] = "# check ";

std::string hex8(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

// The written file: the header line, then a check line that covers every byte after it, then the
// entries. The generation counts writes, so of two complete copies the loader knows the newer.
//
//     # Pemko's World settings
//     # check 42 118 5c1a09e3 (remove this line after editing the file by hand)
std::string withCheckLine(const std::string& formatted, uint64_t generation) {
    const size_t firstLine = formatted.find('\n') + 1;
    const std::string_view body(formatted.data() + firstLine, formatted.size() - firstLine);
    const uint32_t crc = static_cast<uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    std::string out = formatted.substr(0, firstLine);
    out += kCheckPrefix + std::to_string(generation) + " " + std::to_string(body.size()) + " " + hex8(crc) +
           " (remove this line after editing the file by hand)\n";
    out += body;
    return out;
}

// Verifies the check line, if the file has one. A file without one (written before files carried it,
// or edited by hand with the line removed) counts as generation 0 and is marked unchecked; an empty
// file is what a power cut leaves, never what the game writes.
bool verifyCheck(std::string_view text, uint64_t& generation, bool& checked, std::string& why) {
    generation = 0;
    checked = false;
    if (text.empty()) {
        why = "the file is empty";
        return false;
    }
    const size_t firstEnd = text.find('\n');
    if (firstEnd == std::string_view::npos) return true;
    const std::string_view rest = text.substr(firstEnd + 1);
    if (rest.substr(0, sizeof kCheckPrefix - 1) != kCheckPrefix) return true;
    checked = true;
    const size_t lineEnd = rest.find('\n');
    if (lineEnd == std::string_view::npos) {
        why = "the file ends inside its check line";
        return false;
    }
    const std::string_view body = rest.substr(lineEnd + 1);
    const char* p = rest.data() + sizeof kCheckPrefix - 1;
    const char* end = rest.data() + lineEnd;
    uint64_t size = 0;
    uint32_t crc = 0;
    auto number = [&](auto& value, int base) {
        const auto result = std::from_chars(p, end, value, base);
        if (result.ec != std::errc()) return false;
        p = result.ptr;
        if (p < end && *p == ' ') ++p;
        return true;
    };
    if (!number(generation, 10) || !number(size, 10) || !number(crc, 16)) {
        why = "its check line is damaged";
        return false;
    }
    if (size != body.size()) {
        why = "it holds " + std::to_string(body.size()) + " bytes where its check line says " +
              std::to_string(size) + " (cut short or torn)";
        return false;
    }
    const uint32_t actual = static_cast<uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    if (actual != crc) {
        why = "its contents fail the check line (torn, or edited by hand without removing the line)";
        return false;
    }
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

namespace {

// The path the store writes: a link as settings.txt (a save kept in a synced folder) is resolved once,
// and the file is written beside its target. A link to anything but a regular file is not followed.
std::string resolvedStorePath(const std::string& file) {
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return file;
    char resolved[PATH_MAX];
    if (::realpath(file.c_str(), resolved)) {
        struct stat target;
        return ::stat(resolved, &target) == 0 && S_ISREG(target.st_mode) ? std::string(resolved) : file;
    }
    if (errno != ENOENT) return file;
    // A link to a file that does not exist yet: the first save creates it there.
    const ssize_t n = ::readlink(file.c_str(), resolved, sizeof resolved - 1);
    if (n <= 0) return file;
    const std::string target(resolved, static_cast<size_t>(n));
    return target[0] == '/' ? target : folderOf(file) + "/" + target;
}

// Holds the folder's lock while the store reads or swaps its files, so that two programs on one folder
// never swap in a file the other is still writing.
class FolderLock {
public:
    explicit FolderLock(int fd, int how = LOCK_EX) : fd_(fd) {
        while (fd_ >= 0 && ::flock(fd_, how) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::flock(fd_, LOCK_UN);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

struct Candidate {
    std::string path;
    bool present = false;
    bool good = false;
    bool checked = false;  // carries a check line: written by the store, not by hand
    uint64_t generation = 0;
    std::string why;
    std::map<std::string, std::string> values;
    std::map<std::string, ValueType> types;
};

void readCandidate(Candidate& c) {
    std::string contents;
    bool missing = false;
    if (!readFile(c.path, contents, c.why, missing)) {
        c.present = !missing;
        return;
    }
    c.present = true;
    if (!verifyCheck(contents, c.generation, c.checked, c.why)) return;
    if (!SettingsStore::parseText(contents, c.values, c.types, c.why)) return;
    c.good = true;
}

}  // namespace

void SettingsStore::open(const std::string& file, OpenMode mode) {
    if (dirty_ && !path_.empty() && !readOnly_) flush();
    if (folderFd_ >= 0) ::close(folderFd_);
    folderFd_ = -1;
    values_.clear();
    types_.clear();
    dirty_ = false;
    unsynced_ = false;
    writable_ = true;
    readOnly_ = mode == OpenMode::ReadOnly;
    liveDurable_ = false;
    generation_ = 0;
    lastFailure_.clear();
    path_ = file.empty() ? file : resolvedStorePath(file);
    linkedFrom_ = path_ != file ? file : std::string();
    if (path_ != file)
        PK_LOGI("Engine", "settings file %s is a link: the settings are kept in %s", file.c_str(),
                path_.c_str());
    fileName_ = fileNameOf(path_);
    tmpName_ = fileName_ + ".tmp";
    backupName_ = fileName_ + ".bak";
    if (file.empty()) return;
    folderFd_ = ::open(folderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FolderLock lock(folderFd_, readOnly_ ? LOCK_SH : LOCK_EX);
    load();
}

// Three names can hold a version: the live file, the spare (the version before it, or a newer one a
// stopped program did not swap in yet) and the backup (the last version made durable, while newer
// ones are not). The newest that passes its check wins and becomes the live file again.
void SettingsStore::load() {
    const std::string folder = folderOf(path_);
    Candidate candidates[3];
    candidates[0].path = path_;
    candidates[1].path = folder + "/" + tmpName_;
    candidates[2].path = folder + "/" + backupName_;
    Candidate* best = nullptr;
    uint64_t newest = 0;
    for (Candidate& c : candidates) {
        readCandidate(c);
        if (c.good && (!best || c.generation > best->generation)) best = &c;
        if (c.good) newest = std::max(newest, c.generation);
    }
    Candidate& live = candidates[0];
    // A live file without a check line that reads is the player's edit (or a file older than check
    // lines): it is taken as it stands, over any spare, and the next save is numbered above every
    // version still lying beside it, so that edit is never overtaken by an older spare.
    if (live.good && !live.checked) {
        if (best != &live)
            PK_LOGI("Engine", "settings file %s has no check line: taking it as edited by hand",
                    path_.c_str());
        best = &live;
    }
    if (!best) {
        if (!live.present) return;
        if (readOnly_) {
            PK_LOGE("Engine", "settings file %s is unreadable (%s)", path_.c_str(), live.why.c_str());
            return;
        }
        moveAside(live.why);
        return;
    }
    values_ = std::move(best->values);
    types_ = std::move(best->types);
    generation_ = best == &live && !live.checked ? newest : best->generation;
    // The version found at the start stays untouched until a newer one is durable.
    liveDurable_ = best == &live || best == &candidates[2];
    if (best == &live) return;
    if (readOnly_) {
        const std::string state = !live.present ? "missing"
                                  : live.good   ? "older"
                                                : "unreadable (" + live.why + ")";
        PK_LOGW("Engine", "settings file %s is %s; reading the version in %s (nothing is changed)",
                path_.c_str(), state.c_str(), best->path.c_str());
        return;
    }

    if (live.present && !live.good) {
        // An empty file holds nothing to keep; anything else is kept aside for the player.
        struct stat st;
        const bool empty = ::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
        if (empty || moveAside(live.why, best->path)) {
            if (empty)
                PK_LOGE("Engine", "settings file %s is empty; restoring the previous version from %s",
                        path_.c_str(), best->path.c_str());
        } else {
            return;  // kept as found: nothing is written
        }
    } else if (!live.present) {
        PK_LOGW("Engine", "settings file %s is missing; restoring the previous version from %s",
                path_.c_str(), best->path.c_str());
    } else {
        // A program stopped after writing the spare and before swapping it in.
        PK_LOGI("Engine", "settings file %s is older than %s; taking the newer one", path_.c_str(),
                best->path.c_str());
    }
    if (::rename(best->path.c_str(), path_.c_str()) != 0) {
        PK_LOGE("Engine", "cannot restore %s as %s: %s", best->path.c_str(), path_.c_str(),
                std::strerror(errno));
        dirty_ = true;  // the first save writes the restored values under the live name
    }
}

bool SettingsStore::moveAside(const std::string& reason, const std::string& restoredFrom) {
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
        if (restoredFrom.empty())
            PK_LOGE("Engine", "settings file %s is unreadable (%s); moved it to %s and started from defaults",
                    path_.c_str(), reason.c_str(), aside.c_str());
        else
            PK_LOGE("Engine",
                    "settings file %s is unreadable (%s); moved it to %s and restored the previous version "
                    "from %s",
                    path_.c_str(), reason.c_str(), aside.c_str(), restoredFrom.c_str());
        return true;
    }
    // Writing now would replace the only copy of the player's data; keep it and save nothing.
    const int error = errno;
    writable_ = false;
    PK_LOGE("Engine",
            "settings file %s is unreadable (%s) and could not be moved to %s (%s); started from %s "
            "and will not write the file",
            path_.c_str(), reason.c_str(), aside.c_str(), std::strerror(error),
            restoredFrom.empty() ? "defaults" : restoredFrom.c_str());
    return false;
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
    // A link names where the player keeps the file: a folder missing there is not made behind their
    // back (a link left dangling would otherwise grow folders wherever it points).
    if (!linkedFrom_.empty()) {
        reportWriteFailure("settings not saved: " + linkedFrom_ + " is a link to " + path_ +
                           ", whose folder " + folder + " does not exist");
        return false;
    }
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

// The spare is the store's own scratch file. One it cannot write (a read-only settings.txt that a save
// swapped into its place), a link or a special file under its name is replaced; a folder is not.
int SettingsStore::openSpare(int& error) {
    const int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int fd = ::openat(folderFd_, tmpName_.c_str(), flags | O_CREAT, 0644);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
    error = fd < 0 ? errno : EINVAL;
    if (fd >= 0) ::close(fd);
    if (::fstatat(folderFd_, tmpName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
        return -1;
    if (::unlinkat(folderFd_, tmpName_.c_str(), 0) != 0) return -1;
    fd = ::openat(folderFd_, tmpName_.c_str(), flags | O_CREAT | O_EXCL, 0644);
    if (fd < 0) error = errno;
    return fd;
}

bool SettingsStore::writeFile(bool durable) {
    if (path_.empty()) {
        reportWriteFailure("settings not saved: no settings file was opened");
        return false;
    }
    if (readOnly_) {
        reportWriteFailure("settings not saved: " + path_ + " was opened for reading only");
        return false;
    }
    if (!writable_) {
        reportWriteFailure("settings not saved: " + path_ + " is kept as it was found");
        return false;
    }
    if (!ensureFolder()) return false;
    FolderLock lock(folderFd_);
    formatText(values_, types_, buffer_);
    buffer_ = withCheckLine(buffer_, generation_ + 1);
    const std::string tmpPath = folderOf(path_) + "/" + tmpName_;
    auto fail = [&](const char* step, int error) {
        reportWriteFailure("cannot write settings file " + tmpPath + " (" + step + "): " + errorText(error));
        return false;
    };

    // Rewriting the spare file in place, with no truncation to zero, and swapping it with the live one
    // keeps ext4 from forcing the data out on every save (its replace-by-rename and truncate heuristics
    // cost about 0.2 ms each); a SIGKILL still finds one complete file under the name, because the
    // page cache survives the process. The spare then holds the previous version.
    int openError = 0;
    const int fd = openSpare(openError);
    if (fd < 0) return fail("open", openError);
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

    auto replaceFailed = [&](int error) {
        reportWriteFailure("cannot replace settings file " + path_ + " with " + tmpPath + ": " +
                           errorText(error) + " (the folder must be writable)");
        return false;
    };
    // A power cut may tear any file written since the last sync, so the durable version is never
    // rewritten in place: once a newer one is swapped in, it moves to the backup name until the next
    // sync makes a newer one durable.
    const bool keepDurable = liveDurable_ && !durable;
    bool swapped = false;
    if (exchangeWorks_) {
        if (::renameat2(folderFd_, tmpName_.c_str(), folderFd_, fileName_.c_str(), RENAME_EXCHANGE) == 0) {
            swapped = true;
            if (keepDurable) ::renameat(folderFd_, tmpName_.c_str(), folderFd_, backupName_.c_str());
        } else if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
            exchangeWorks_ = false;  // not on this file system: plain replacement from now on
        } else if (errno != ENOENT) {
            return replaceFailed(errno);
        }
    }
    if (!swapped) {
        if (keepDurable) ::renameat(folderFd_, fileName_.c_str(), folderFd_, backupName_.c_str());
        if (::renameat(folderFd_, tmpName_.c_str(), folderFd_, fileName_.c_str()) != 0)
            return replaceFailed(errno);
    }
    if (durable && ::fsync(folderFd_) != 0) return fail("fsync of the folder", errno);

    ++generation_;
    liveDurable_ = durable;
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
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 || ::fsync(fd) != 0 || ::fsync(folderFd_) != 0) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        reportWriteFailure("cannot sync settings file " + path_ + ": " + errorText(error));
        return false;
    }
    ::close(fd);
    unsynced_ = false;
    liveDurable_ = true;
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
