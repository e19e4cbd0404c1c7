#include "app/gameSound.h"

#include <cstdio>

#include "engine/audio/AudioEngine.h"

bool gameSound::bMusic = true;
bool gameSound::bSound = true;
const char* const gameSound::pref = "sfx/";

std::string gameSound::backgroundMusicPath() {
    char path[64];
    std::snprintf(path, sizeof path, "%s%s", pref, "soli.mp3");
    return path;
}

void gameSound::playBackgroundMusic() {
    engine::AudioEngine::getInstance().playBackgroundMusic(backgroundMusicPath(), true);
}

void gameSound::stopBackgroundMusic() {
    engine::AudioEngine::getInstance().stopBackgroundMusic();
}
