#pragma once
// The platform's two back ends, each made ready to run; null (logged) when it cannot start.
#include <memory>

#include "engine/platform/Platform.h"

namespace engine {

// Draws into a picture in memory with the software renderer; no window, no sound card.
std::unique_ptr<Platform> makeHeadlessPlatform(const PlatformOptions& options);
// A window on the screen, with its input and the sound card.
std::unique_ptr<Platform> makeWindowPlatform(const PlatformOptions& options);

}  // namespace engine
