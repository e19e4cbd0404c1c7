#pragma once
// The game's sound switches and the one sound file it plays.
#include <string>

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
};
