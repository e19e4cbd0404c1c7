#include "engine/base/FileUtils.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "engine/base/Log.h"

namespace engine {
namespace {

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

FileUtils& FileUtils::getInstance() {
    static FileUtils instance;
    return instance;
}

void FileUtils::setResourceRoot(const std::string& root) { resourceRoot_ = root; }

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) { searchPaths_ = paths; }

void FileUtils::setWritablePath(const std::string& folder) { writablePath_ = folder; }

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

std::optional<std::string> FileUtils::readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream data;
    data << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return data.str();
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
