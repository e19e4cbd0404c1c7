#include "engine/render/TextureCache.h"

#include <vector>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

namespace engine {

TextureCache::TextureCache() = default;

TextureCache::~TextureCache() {
    removeAllTextures();
}

Texture2D* TextureCache::addImage(const std::string& name) {
    auto it = textures_.find(name);
    if (it != textures_.end()) return it->second;
    FileUtils& files = FileUtils::getInstance();
    std::string path = files.fullPathForFilename(name);
    Texture2D* texture = path.empty() ? nullptr : Texture2D::createWithFile(path);
    if (!texture) {
        // A missing or unreadable picture must never take the game down: it shows as a checker
        // board. An unreadable one was reported with its reason.
        if (path.empty()) files.reportMissing(name);
        texture = Texture2D::createPlaceholder();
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
