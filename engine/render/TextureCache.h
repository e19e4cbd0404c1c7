#pragma once
// Pictures by name. A name is resolved through FileUtils, decoded the first time it is asked for,
// and kept until removeUnusedTextures()/removeAllTextures(). A missing or undecodable picture logs
// "E/Engine: missing resource NAME" once and gives the placeholder texture, never null: a checker
// board of the picture's size as sizes.txt in the resource root lists it (64 x 64 for other names).
#include <map>
#include <string>

#include "engine/render/Texture2D.h"

namespace engine {

class TextureCache {
public:
    TextureCache();
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    Texture2D* addImage(const std::string& name);
    // The cached texture of the name, or null when it was never loaded (does not load).
    Texture2D* getTextureForKey(const std::string& name) const;
    // Adds an already made texture under a key (replacing any other under that key).
    void addTexture(const std::string& key, Texture2D* texture);

    // Drops every texture that nothing but the cache holds.
    void removeUnusedTextures();
    void removeAllTextures();
    void removeTextureForKey(const std::string& name);
    size_t getTextureCount() const { return textures_.size(); }

    // Drops every backend copy (the backend is going away); pixels stay.
    void releaseBackendTextures();

private:
    std::map<std::string, Texture2D*> textures_;
};

}  // namespace engine
