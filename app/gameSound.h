#pragma once
// The game's sound switches, the music, and the effects: screens name what happened (a SoundEvent)
// and the one table in gameSound.cpp picks the effect heard for it.
#include <cstddef>
#include <string>

// Everything in the game that is heard as an effect.
enum class SoundEvent {
    Jump,           // the hero leaves the ground
    LongJump,       // a second press while rising carries the jump higher
    Land,           // back on the ground after a jump or a fall
    Coin,           // a coin tile taken
    Star,           // a star taken
    BulletPickup,   // a bullet taken
    Shoot,          // a bullet fired
    EnemyStomped,   // an enemy killed from above
    EnemyShot,      // an enemy killed by a bullet
    HeroHurt,       // the hero loses a life
    Checkpoint,     // a checkpoint flag passed
    HiddenBlock,    // a hidden block opened from below
    RewardAppears,  // the block's reward comes out
    BirdMounted,    // the hero rides a bird
    ClockTick,      // one second of the level clock's last ten
    LevelComplete,  // the last star taken
    LevelFailed,    // no lives left
    TimeUp,         // the level clock ran out
    ButtonPress,    // a button of a menu, a dialog or the HUD pressed
    DialogOpens,    // a dialog comes up
    CoinsCredited,  // coins added to the balance: bonus, video, referral, restore
    BulletBought,   // a bullet bought with coins
};

class gameSound {
public:
    // The music switch as last loaded or set.
    static bool bMusic;
    // The master sound switch as last set.
    static bool bSound;
    // Folder of the sound files, relative to the resource roots.
    static const char* const pref;

    // The background music, pref + "soli.mp3".
    static std::string backgroundMusicPath();
    // Plays the background music looped (from the start, if it was playing already).
    static void playBackgroundMusic();
    static void stopBackgroundMusic();

    // One row of the effects table: the event, its name in the log, and its file under pref.
    struct Effect {
        SoundEvent event;
        const char* name;
        const char* file;
        // Heard while a dialog pauses the level: the dialog's own sounds.
        bool dialogSound;
    };
    static const Effect* effects(size_t* count);
    static const Effect& effectFor(SoundEvent event);
    // The effect's path under the resource roots, pref + file.
    static std::string effectPath(SoundEvent event);

    // Plays the event's effect, when it is to be heard: sound on (bSound), the stored effects switch
    // (soundeffect) on, the app in the foreground, and while a dialog pauses the level only the
    // dialog's own sounds. The stored effects volume (effectvol) applies. Logs
    // "D/Sound: NAME, frame N" (N counting the director's frames from 1). Returns the effect's id,
    // 0 when nothing was played.
    static unsigned play(SoundEvent event);
    // Decodes every effect of the table, so that none is read from a file while the game plays.
    static void preloadEffects();
};
