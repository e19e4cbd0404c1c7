#pragma once
// The platform's two back ends, each made ready to run; null (logged) when it cannot start.
#include <memory>

#include "engine/platform/Platform.h"

struct SDL_Renderer;

namespace engine {

class Renderer;

// Lets a back end's renderer go: ours first, then the textures SDL's renderer holds, then SDL's.
void destroyRenderers(std::unique_ptr<Renderer>& renderer, SDL_Renderer* sdlRenderer);

// Draws into a picture in memory with the software renderer; no window, no sound card.
std::unique_ptr<Platform> makeHeadlessPlatform(const PlatformOptions& options);
// A window on the screen, with its input and the sound card.
std::unique_ptr<Platform> makeWindowPlatform(const PlatformOptions& options);

}  // namespace engine
