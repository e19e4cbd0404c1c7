/*
 * Resolves resource names to paths and reads files whole, with a size limit. A lookup joins the
 * root, a search path and the name, and takes the first candidate that passes a test; the two
 * public lookups differ only in that test. getFileData feeds the path found into readWholeFile,
 * which works on its own for any path. The mutex guards only the set of names already reported, so
 * the root and search paths are to be set before other threads look names up.
 */
#include "engine/base/FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/base/Log.h"

namespace engine {
namespace {

// stat follows symbolic links, so a link to a regular file passes; a path that cannot be examined
// counts as no file.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

FileUtils& FileUtils::getInstance() {
    static FileUtils instance;
    return instance;
}

void FileUtils::setResourceRoot(const std::string& root) {
    resourceRoot_ = root;
}

// Replaces the whole list. Entries are joined to the root at lookup, so a root set later still
// applies to them.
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

// The part before the last slash: "a/b/c.png" gives "a/b", and a name without a slash gives the
// empty text.
std::string FileUtils::directoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

namespace {

// With root "/res", the search path "hd" and the name "a.png", this tries "/res/hd/a.png", then
// "/res/a.png". An absolute name is tested once and never falls back to the search paths.
template <typename Accept>
std::string findPath(const std::string& name, const std::string& root, const std::vector<std::string>& paths,
                     Accept accept) {
    if (name.empty()) return {};
    if (FileUtils::isAbsolutePath(name)) return accept(name) ? name : std::string();
    for (const std::string& entry : paths) {
        const std::string folder =
            FileUtils::isAbsolutePath(entry) ? entry : FileUtils::joinPath(root, entry);
        const std::string candidate = FileUtils::joinPath(folder, name);
        if (accept(candidate)) return candidate;
    }
    const std::string underRoot = FileUtils::joinPath(root, name);
    return accept(underRoot) ? underRoot : std::string();
}

}  // namespace

std::string FileUtils::fullPathForFilename(const std::string& name) const {
    return findPath(name, resourceRoot_, searchPaths_, isRegularFile);
}

std::string FileUtils::anyPathForFilename(const std::string& name) const {
    return findPath(name, resourceRoot_, searchPaths_, exists);
}

std::optional<std::pair<int, int>> FileUtils::pngSize(const std::string& path) {
    unsigned char header[24];
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    const size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The first 24 bytes are enough: signature (8), chunk length (4), "IHDR" (4), width (4) and
    // height (4), the numbers big-endian.
    if (got != sizeof header || std::memcmp(header, kSignature, 8) != 0 ||
        std::memcmp(header + 12, "IHDR", 4) != 0)
        return std::nullopt;
    auto be32 = [&](int at) {
        return (uint32_t(header[at]) << 24) | (uint32_t(header[at + 1]) << 16) |
               (uint32_t(header[at + 2]) << 8) | uint32_t(header[at + 3]);
    };
    const uint32_t w = be32(16), h = be32(20);
    // The upper bound also makes the casts to int below exact.
    if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return std::nullopt;
    return std::make_pair(static_cast<int>(w), static_cast<int>(h));
}

std::string FileUtils::tooLargeReason(size_t maxBytes) {
    return maxBytes >= (size_t(1) << 20) ? "larger than " + std::to_string(maxBytes >> 20) + " MiB"
                                         : "larger than " + std::to_string(maxBytes >> 10) + " KiB";
}

std::optional<std::string> FileUtils::readWholeFile(const std::string& path, std::string* why,
                                                    size_t maxBytes) {
    auto fail = [&](const std::string& reason) -> std::optional<std::string> {
        if (why) *why = reason;
        return std::nullopt;
    };
    // Only regular files: a FIFO would hang the reader and a device would never end.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fail(std::strerror(errno));
    struct stat st {};
    // Asked of the open descriptor, not of the path, so the file tested is the very one that is
    // read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        ::close(fd);
        return fail(tooLargeReason(maxBytes));
    }
    std::string data;
    data.reserve(static_cast<size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // End of file. An empty file therefore gives an empty string, not nullopt.
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first, because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            return fail(std::strerror(error));
        }
        data.append(chunk, static_cast<size_t>(n));
        // Checked again while reading, since the file can grow after fstat gave its size.
        if (data.size() > maxBytes) {
            ::close(fd);
            return fail(tooLargeReason(maxBytes));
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
        // insert tells whether the name is new. The lock ends with this block, so logging does not
        // hold up other threads.
        if (!reportedMissing_.insert(name).second) return;
    }
    PK_LOGE("Engine", "missing resource %s", name.c_str());
}

}  // namespace engine
