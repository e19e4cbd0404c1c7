#include "engine/render/TextureCache.h"

#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

namespace engine {
namespace {

// The size the screens expect of a picture, from sizes.txt in the resource root ("NAME WxH" lines,
// made from the resource manifest), so that the stand-in of a missing picture covers what the picture
// would: a missing background is a full-screen checker board, not a small square in a corner. Names it
// does not list get 64 x 64. Read once per resource root.
std::optional<std::pair<int, int>> listedSize(const std::string& name) {
    static std::string root;
    static bool loaded = false;
    static std::map<std::string, std::pair<int, int>> sizes;
    const std::string& current = FileUtils::getInstance().getResourceRoot();
    if (!loaded || root != current) {
        root = current;
        loaded = true;
        sizes.clear();
        std::istringstream lines(
            FileUtils::readWholeFile(FileUtils::joinPath(root, "sizes.txt")).value_or(""));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string key, size;
            int width = 0, height = 0;
            char x = 0;
            if (!(fields >> key >> size) || key[0] == '#') continue;
            std::istringstream dimensions(size);
            if (dimensions >> width >> x >> height && x == 'x' && dimensions.peek() == EOF && width > 0 &&
                height > 0)
                sizes[key] = {width, height};
        }
    }
    auto it = sizes.find(name);
    if (it == sizes.end()) return std::nullopt;
    return it->second;
}

// The listed size of a picture asked for by NAME, also when NAME is the full path of a file under the
// resource root (a map's tile sheet): the name it has there, or below one of the search folders.
std::optional<std::pair<int, int>> listedSizeOf(const std::string& name) {
    if (auto size = listedSize(name)) return size;
    const FileUtils& files = FileUtils::getInstance();
    const std::string root = files.getResourceRoot() + "/";
    if (!FileUtils::isAbsolutePath(name) || files.getResourceRoot().empty() || name.rfind(root, 0) != 0)
        return std::nullopt;
    const std::string relative = name.substr(root.size());
    if (auto size = listedSize(relative)) return size;
    for (const std::string& folder : files.getSearchPaths()) {
        const std::string prefix = folder + "/";
        if (!FileUtils::isAbsolutePath(folder) && relative.rfind(prefix, 0) == 0)
            if (auto size = listedSize(relative.substr(prefix.size()))) return size;
    }
    return std::nullopt;
}

std::pair<int, int> expectedSize(const std::string& name) {
    return listedSizeOf(name).value_or(std::pair<int, int>{64, 64});
}

// A listed picture is shown at its listed size: a file of more than twice that either way is no
// picture of the game's, and is refused from its header (an 8192 x 8192 background, a small file of
// one colour, would take 256 MiB decoded and as much again on the renderer).
constexpr int kUseSlack = 2;

}  // namespace

TextureCache::TextureCache() = default;

TextureCache::~TextureCache() {
    removeAllTextures();
}

Texture2D* TextureCache::addImage(const std::string& name) {
    auto it = textures_.find(name);
    if (it != textures_.end()) return it->second;
    FileUtils& files = FileUtils::getInstance();
    std::string path = files.fullPathForFilename(name);
    const auto listed = listedSizeOf(name);
    Texture2D* texture =
        path.empty() ? nullptr
        : listed     ? Texture2D::createWithFile(path, kUseSlack * listed->first, kUseSlack * listed->second)
                     : Texture2D::createWithFile(path);
    if (!texture) {
        // A missing or unreadable picture must never take the game down: it shows as a checker
        // board of the size the screen expects. An unreadable one was reported with its reason.
        if (path.empty()) files.reportMissing(name);
        const auto [width, height] = expectedSize(name);
        texture = Texture2D::createPlaceholder(width, height);
    }
    texture->setName(name);
    texture->retain();
    textures_[name] = texture;
    return texture;
}

Texture2D* TextureCache::getTextureForKey(const std::string& name) const {
    auto it = textures_.find(name);
    return it == textures_.end() ? nullptr : it->second;
}

void TextureCache::addTexture(const std::string& key, Texture2D* texture) {
    if (!texture) return;
    texture->retain();
    removeTextureForKey(key);
    texture->setName(key);
    textures_[key] = texture;
}

void TextureCache::removeUnusedTextures() {
    // A texture only in the cache (and maybe in the autorelease pool of this frame) is unused.
    std::vector<std::string> unused;
    for (auto& kv : textures_) {
        if (kept_.count(kv.first)) continue;
        uint32_t refs = kv.second->getReferenceCount();
        if (refs == 1 || (refs == 2 && AutoreleasePool::current().contains(kv.second)))
            unused.push_back(kv.first);
    }
    for (const std::string& key : unused) removeTextureForKey(key);
}

void TextureCache::removeAllTextures() {
    std::map<std::string, Texture2D*> all;
    all.swap(textures_);
    for (auto& kv : all) kv.second->release();
}

void TextureCache::removeTextureForKey(const std::string& name) {
    auto it = textures_.find(name);
    if (it == textures_.end()) return;
    Texture2D* t = it->second;
    textures_.erase(it);
    t->release();
}

void TextureCache::releaseBackendTextures() {
    for (auto& kv : textures_) kv.second->releaseBackendTexture();
}

}  // namespace engine
