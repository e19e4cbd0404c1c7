#pragma once
// The one place that resolves resource names to files. A name is looked for under each search path in
// turn, then under the resource root itself; absolute names are taken as they are.
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class FileUtils {
public:
    static FileUtils& getInstance();

    // The folder that relative search paths and names are resolved against.
    void setResourceRoot(const std::string& root);
    const std::string& getResourceRoot() const { return resourceRoot_; }

    // Search paths, in order. A relative entry is taken under the resource root; an empty entry stands
    // for the resource root itself.
    void setSearchPaths(const std::vector<std::string>& paths);
    const std::vector<std::string>& getSearchPaths() const { return searchPaths_; }

    // The player's data folder (settings store, the host's files folder).
    void setWritablePath(const std::string& folder);
    const std::string& getWritablePath() const { return writablePath_; }

    // The full path of the first file that exists for the name, or the empty text.
    std::string fullPathForFilename(const std::string& name) const;
    bool isFileExist(const std::string& name) const { return !fullPathForFilename(name).empty(); }
    // The bytes of the resource, or nothing when it cannot be found or read.
    std::optional<std::string> getFileData(const std::string& name) const;

    // Logs "E/Engine: missing resource NAME", once per name for the process.
    void reportMissing(const std::string& name);

    static bool isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }
    static std::string joinPath(const std::string& folder, const std::string& name);
    static std::string directoryOf(const std::string& path);
    // The path of the first entry of any kind (a folder, a FIFO, a device too) for the name, or the
    // empty text: what fullPathForFilename would have found but for its kind, so that a reader can say
    // why it is refused instead of calling it missing.
    std::string anyPathForFilename(const std::string& name) const;

    // The bytes of a regular file of at most maxBytes (256 MiB unless given); otherwise nothing, and
    // WHY (when given) says why. A larger file is refused from its size, before it is read.
    static constexpr size_t kMaxFileBytes = size_t(256) << 20;
    static std::optional<std::string> readWholeFile(const std::string& path, std::string* why = nullptr,
                                                    size_t maxBytes = kMaxFileBytes);
    // "larger than 8 MiB" (or KiB), the reason readWholeFile gives for a file over maxBytes.
    static std::string tooLargeReason(size_t maxBytes);
    // The width and height in a PNG's header, without decoding the picture; nothing when the file is no
    // PNG, too short to tell, or gives a size PNG does not allow (zero, or above 2^31 - 1).
    static std::optional<std::pair<int, int>> pngSize(const std::string& path);

private:
    FileUtils() = default;
    std::string resourceRoot_;
    std::vector<std::string> searchPaths_;
    std::string writablePath_;
    std::mutex missingMutex_;
    std::set<std::string> reportedMissing_;
};

}  // namespace engine
