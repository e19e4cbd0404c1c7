#include "engine/audio/AudioEngine.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "engine/audio/EffectMixer.h"
#include "engine/audio/MusicFile.h"
#include "engine/audio/WavFile.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

// Threading: SDL_mixer mixes on SDL's audio thread. Our one hook there is the post-mix, where the
// effects' mixer adds the effects to the music under its own short lock; every other query below asks
// the mixer from the calling (main) thread.

namespace engine {
namespace {

constexpr const char* kTag = "Engine";
constexpr int kChannels = 2;

AudioEngine* g_instance = nullptr;
bool g_deviceEnabled = true;
// The driver request (SDL_AUDIODRIVER, empty for SDL's own choice) that last failed to open, so
// that opening the engine again after end() goes straight to the fallback instead of failing (and
// logging) once more.
bool g_requestFailed = false;
std::string g_failedRequest;

std::string driverRequest() {
    const char* requested = SDL_getenv("SDL_AUDIODRIVER");
    return requested ? requested : "";
}

float clampVolume(float volume) {
    if (std::isnan(volume)) return 0.0f;
    return std::clamp(volume, 0.0f, 1.0f);
}

int mixerVolume(float volume) {
    return static_cast<int>(std::lround(volume * MIX_MAX_VOLUME));
}

// Opens SDL's audio subsystem and the mixer on the driver SDL would pick (SDL_AUDIODRIVER or its
// default order), or on the named driver. Leaves nothing open when it fails.
bool openMixer(const char* forcedDriver) {
    if (forcedDriver) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, forcedDriver, SDL_HINT_OVERRIDE);
    const bool subsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (forcedDriver) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (!subsystem) {
        const char* requested = SDL_getenv("SDL_AUDIODRIVER");
        PK_LOGW(kTag, "audio driver %s unavailable: %s",
                forcedDriver ? forcedDriver : (requested ? requested : "(default)"), SDL_GetError());
        return false;
    }
    // Exactly this format, whatever the device prefers (SDL converts behind us): the effects' mixer
    // writes 16-bit stereo at kMixRate.
    if (Mix_OpenAudioDevice(kMixRate, AUDIO_S16SYS, kChannels, AudioEngine::kBufferFrames, nullptr, 0) != 0) {
        PK_LOGW(kTag, "cannot open audio on %s: %s", SDL_GetCurrentAudioDriver(), Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

}  // namespace

struct AudioEngine::State {
    bool device = false;
    std::string driver;

    // Music: what the game asked for is tracked here whether or not a device plays it.
    std::string musicName;  // the current music; empty when none
    Mix_Music* music = nullptr;
    std::string loadedName;  // the name `music` was loaded for (kept after a stop)
    bool musicLoop = true;
    bool musicStarted = false;  // played and not stopped
    bool musicPaused = false;
    float musicVolume = 1.0f;

    float effectsVolume = 1.0f;
    bool effectsPaused = false;
    EffectMixer mixer;
    std::map<std::string, std::shared_ptr<const PcmSound>> effects;
    size_t effectBytes = 0;
    std::set<std::string> reportedEffects;
    unsigned int nextEffectId = 1;
    // Music files whose fault was logged: each is named once, however often it is asked for.
    std::set<std::string> reportedMusic;

    void reportMusic(const std::string& path, const std::string& what) {
        if (reportedMusic.insert(path).second) PK_LOGE(kTag, "music %s %s", path.c_str(), what.c_str());
    }

    void reportEffect(const std::string& path, const std::string& what) {
        if (reportedEffects.insert(path).second) PK_LOGE(kTag, "effect %s %s", path.c_str(), what.c_str());
    }

    // The decoded effect, read on first use; null when it cannot be had (logged once).
    std::shared_ptr<const PcmSound> effect(const std::string& name) {
        if (auto found = effects.find(name); found != effects.end()) return found->second;
        const std::string path = FileUtils::getInstance().fullPathForFilename(name);
        if (path.empty()) {
            FileUtils::getInstance().reportMissing(name);
            return nullptr;
        }
        const auto overBudget = [&] {
            reportEffect(path, "is not loaded: the effects would take more than their " +
                                   std::to_string(kEffectsBudget >> 20) + " MiB");
            return nullptr;
        };
        // Decoded, an effect takes about what its file does: one that cannot fit is not read at all.
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(path, error);
        if (!error && size > kEffectsBudget - effectBytes) return overBudget();
        std::string why;
        const std::optional<std::string> bytes = FileUtils::readWholeFile(path, &why);
        std::optional<PcmSound> sound = bytes ? decodeWav(*bytes, &why) : std::nullopt;
        if (!sound) {
            reportEffect(path, "is unreadable: " + why);
            return nullptr;
        }
        if (sound->bytes() > kEffectsBudget - effectBytes) return overBudget();
        effectBytes += sound->bytes();
        auto shared = std::make_shared<const PcmSound>(std::move(*sound));
        effects.emplace(name, shared);
        return shared;
    }

    void freeMusic() {
        if (music) Mix_FreeMusic(music);
        music = nullptr;
        loadedName.clear();
    }
};

AudioEngine& AudioEngine::getInstance() {
    if (!g_instance) g_instance = new AudioEngine();
    return *g_instance;
}

AudioEngine* AudioEngine::existing() {
    return g_instance;
}

void AudioEngine::end() {
    delete g_instance;
    g_instance = nullptr;
}

void AudioEngine::setDeviceEnabled(bool enabled) {
    g_deviceEnabled = enabled;
}

AudioEngine::AudioEngine() : state_(new State) {
    if (!g_deviceEnabled) {
        PK_LOGI(kTag, "audio: no device (disabled)");
        return;
    }
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    // A machine without a sound card usually has a default driver that initialises and then cannot
    // open a device; SDL's silent "dummy" driver keeps the mixer (and so decoding and timing) alive.
    const std::string request = driverRequest();
    const bool skipRequest = g_requestFailed && g_failedRequest == request;
    bool opened = !skipRequest && openMixer(nullptr);
    if (!opened && !skipRequest) {
        g_requestFailed = true;
        g_failedRequest = request;
    }
    state_->device = opened || openMixer("dummy");
    if (state_->device) {
        state_->driver = SDL_GetCurrentAudioDriver();
        PK_LOGI(kTag, "audio: device on driver %s", state_->driver.c_str());
        Mix_VolumeMusic(mixerVolume(state_->musicVolume));
        Mix_SetPostMix(
            [](void* mixer, Uint8* stream, int bytes) {
                static_cast<EffectMixer*>(mixer)->mixInto(reinterpret_cast<int16_t*>(stream),
                                                          bytes / (kChannels * 2));
            },
            &state_->mixer);
    } else {
        Mix_Quit();
        PK_LOGW(kTag, "audio: no device, sound is off");
    }
}

AudioEngine::~AudioEngine() {
    if (state_->device) {
        Mix_SetPostMix(nullptr, nullptr);
        Mix_HaltMusic();
        state_->freeMusic();
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    delete state_;
}

bool AudioEngine::hasDevice() const {
    return state_->device;
}

const std::string& AudioEngine::audioDriver() const {
    return state_->driver;
}

void AudioEngine::playBackgroundMusic(const std::string& name, bool loop) {
    State& s = *state_;
    // A new request always replaces the music, also when the same name plays: it restarts.
    if (s.device) Mix_HaltMusic();
    s.musicStarted = false;
    s.musicPaused = false;
    s.musicName.clear();

    const std::string path = FileUtils::getInstance().fullPathForFilename(name);
    if (path.empty()) {
        FileUtils::getInstance().reportMissing(name);
        return;
    }
    if (s.device) {
        if (!s.music || s.loadedName != name) {
            s.freeMusic();
            std::string why;
            const std::optional<std::string> bytes = FileUtils::readWholeFile(path, &why);
            const MusicFileCheck check = bytes ? checkMusicFile(*bytes) : MusicFileCheck{};
            if (!bytes || check.verdict == MusicFileCheck::Verdict::Empty) {
                s.reportMusic(path, "is unreadable: " + (bytes ? std::string("the file is empty") : why));
                return;
            }
            s.music = Mix_LoadMUS(path.c_str());
            if (!s.music) {
                s.reportMusic(path, std::string("is unreadable: ") + Mix_GetError());
                return;
            }
            // The mixer plays a cut file up to where it ends: it still plays, and the log says why it
            // stops short.
            if (check.verdict == MusicFileCheck::Verdict::Truncated)
                s.reportMusic(path, "is truncated (" + check.detail + "): playing what is there");
            s.loadedName = name;
        }
        if (Mix_PlayMusic(s.music, loop ? -1 : 0) != 0) {
            PK_LOGE(kTag, "cannot play music %s: %s", name.c_str(), Mix_GetError());
            return;
        }
        Mix_VolumeMusic(mixerVolume(s.musicVolume));
    }
    s.musicName = name;
    s.musicLoop = loop;
    s.musicStarted = true;
}

void AudioEngine::stopBackgroundMusic(bool releaseData) {
    State& s = *state_;
    if (s.device) {
        Mix_HaltMusic();
        if (releaseData) s.freeMusic();
    }
    s.musicStarted = false;
    s.musicPaused = false;
    s.musicName.clear();
}

void AudioEngine::pauseBackgroundMusic() {
    State& s = *state_;
    if (!isBackgroundMusicPlaying()) return;
    if (s.device) Mix_PauseMusic();
    s.musicPaused = true;
}

void AudioEngine::resumeBackgroundMusic() {
    State& s = *state_;
    if (!s.musicStarted || !s.musicPaused) return;
    if (s.device) Mix_ResumeMusic();
    s.musicPaused = false;
}

bool AudioEngine::isBackgroundMusicPlaying() const {
    const State& s = *state_;
    if (!s.musicStarted || s.musicPaused) return false;
    // Music played once (not looped) ends by itself; only the mixer knows when.
    if (s.device && !s.musicLoop) return Mix_PlayingMusic() != 0;
    return true;
}

bool AudioEngine::isBackgroundMusicPaused() const {
    return state_->musicStarted && state_->musicPaused;
}

const std::string& AudioEngine::currentMusic() const {
    return state_->musicName;
}

double AudioEngine::getBackgroundMusicPosition() const {
    const State& s = *state_;
    if (!s.device || !s.musicStarted || !s.music) return -1.0;
    return Mix_GetMusicPosition(s.music);
}

float AudioEngine::getBackgroundMusicVolume() const {
    return state_->musicVolume;
}

void AudioEngine::setBackgroundMusicVolume(float volume) {
    state_->musicVolume = clampVolume(volume);
    if (state_->device) Mix_VolumeMusic(mixerVolume(state_->musicVolume));
}

float AudioEngine::getEffectsVolume() const {
    return state_->effectsVolume;
}

void AudioEngine::setEffectsVolume(float volume) {
    state_->effectsVolume = clampVolume(volume);
    state_->mixer.setVolume(state_->effectsVolume);
}

bool AudioEngine::preloadEffect(const std::string& name) {
    return state_->effect(name) != nullptr;
}

unsigned int AudioEngine::playEffect(const std::string& name, bool loop) {
    State& s = *state_;
    std::shared_ptr<const PcmSound> sound = s.effect(name);
    if (!sound) return 0;
    const unsigned int id = s.nextEffectId++;
    s.mixer.play(std::move(sound), loop, id);
    return id;
}

void AudioEngine::pauseAllEffects() {
    state_->mixer.pauseAll();
    state_->effectsPaused = true;
}

void AudioEngine::resumeAllEffects() {
    state_->mixer.resumeAll();
    state_->effectsPaused = false;
}

void AudioEngine::stopAllEffects() {
    state_->mixer.stopAll();
}

size_t AudioEngine::effectsMemory() const {
    return state_->effectBytes;
}

const EffectMixer& AudioEngine::effectMixer() const {
    return state_->mixer;
}

void AudioEngine::mixWithoutDevice(int16_t* out, int frames) {
    std::fill(out, out + 2 * static_cast<size_t>(std::max(frames, 0)), int16_t{0});
    if (!state_->device) state_->mixer.mixInto(out, frames);
}

bool AudioEngine::effectsPaused() const {
    return state_->effectsPaused;
}

}  // namespace engine
