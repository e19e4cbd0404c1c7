#include "engine/base/FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/base/Log.h"

namespace engine {
namespace {

// No resource of the game comes near this; a larger "file" is a mistake or a device.
constexpr off_t kMaxFileSize = off_t(256) << 20;

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

FileUtils& FileUtils::getInstance() {
    static FileUtils instance;
    return instance;
}

void FileUtils::setResourceRoot(const std::string& root) {
    resourceRoot_ = root;
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    searchPaths_ = paths;
}

void FileUtils::setWritablePath(const std::string& folder) {
    writablePath_ = folder;
}

std::string FileUtils::joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (name.empty()) return folder;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string FileUtils::directoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string FileUtils::fullPathForFilename(const std::string& name) const {
    if (name.empty()) return {};
    if (isAbsolutePath(name)) return isRegularFile(name) ? name : std::string();
    for (const std::string& entry : searchPaths_) {
        const std::string folder = isAbsolutePath(entry) ? entry : joinPath(resourceRoot_, entry);
        const std::string candidate = joinPath(folder, name);
        if (isRegularFile(candidate)) return candidate;
    }
    const std::string underRoot = joinPath(resourceRoot_, name);
    return isRegularFile(underRoot) ? underRoot : std::string();
}

std::optional<std::string> FileUtils::readWholeFile(const std::string& path, std::string* why) {
    auto fail = [&](const std::string& reason) -> std::optional<std::string> {
        if (why) *why = reason;
        return std::nullopt;
    };
    // Only regular files: a FIFO would hang the reader and a device would never end.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fail(std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    if (st.st_size > kMaxFileSize) {
        ::close(fd);
        return fail("larger than " + std::to_string(kMaxFileSize >> 20) + " MiB");
    }
    std::string data;
    data.reserve(static_cast<size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return fail(std::strerror(error));
        }
        data.append(chunk, static_cast<size_t>(n));
        if (data.size() > static_cast<size_t>(kMaxFileSize)) {
            ::close(fd);
            return fail("larger than " + std::to_string(kMaxFileSize >> 20) + " MiB");
        }
    }
    ::close(fd);
    return data;
}

std::optional<std::string> FileUtils::getFileData(const std::string& name) const {
    const std::string path = fullPathForFilename(name);
    if (path.empty()) return std::nullopt;
    return readWholeFile(path);
}

void FileUtils::reportMissing(const std::string& name) {
    {
        std::lock_guard<std::mutex> lock(missingMutex_);
        if (!reportedMissing_.insert(name).second) return;
    }
    PK_LOGE("Engine", "missing resource %s", name.c_str());
}

}  // namespace engine
