#pragma once
// The persistent key-value settings store: typed values with defaults, kept in one human-readable
// file in the data folder.
//
// Setters change the values in memory. flush() writes them so that a crash of the process at any
// instant after it returns leaves the new contents on disk (never a torn file); sync() also makes the
// file durable against power loss (fsync), for the app going to the background or exiting. The engine
// flushes pending changes at the end of every frame.
//
// The file: UTF-8 text, a comment line first, then one entry per line, sorted by key:
//
//     # Pemko's World settings
//     i credits=500
//     f musicvol=0.5
//     s name=Ann\nMarie
//
// Each entry is TYPE, one space, KEY, '=', VALUE. TYPE is b (true / false), i (32-bit decimal integer),
// f (float), d (double) or s (text); numbers are written in their shortest exact decimal form. In KEY
// and VALUE a backslash starts an escape: \\ \n \r \t, \= (an '=' that belongs to the key) and \xHH
// (any other byte: control bytes and bytes that are not UTF-8), so every key and text round-trips.
// Lines starting with '#' and empty lines are ignored; when a key appears twice the later line wins.
// Anything else (an unknown type, a value that does not fit its type, a bad escape, a raw control
// byte, invalid UTF-8) makes the whole file unreadable.
//
// The store writes a check line after the first line, "# check GENERATION SIZE CRC32 (...)", which
// covers every byte after it; a file that fails it is torn (or was edited by hand with the line left
// in). A file without one is read as it stands.
//
// Writing: the new contents go to FILE.tmp, which is then swapped with FILE by one rename, so FILE
// always holds a complete version and FILE.tmp the one before. The version last made durable moves
// to FILE.bak while newer ones are not durable yet, so a power cut can only tear versions written
// since. Opening takes the newest of the three that passes its check, and puts it back as FILE.
// Each read and swap holds an flock on the folder: two programs on one folder never swap in a file
// the other is still writing.
//
// Reading a key stored with another type than asked for:
//   bool    from a number: non-zero is true; from text: "true"/"1" and "false"/"0", else the default.
//   integer from bool: 1 / 0; from a float, double or numeric text: truncated toward zero when it fits
//           32 bits, else the default; from other text: the default.
//   float / double from bool: 1 / 0; from an integer or numeric text: its value; from other text, or a
//           double beyond the float range: the default.
//   string  the stored text ("true"/"false", numbers as written).
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace engine {

class SettingsStore {
public:
    enum class ValueType : char { Bool = 'b', Integer = 'i', Float = 'f', Double = 'd', String = 's' };

    static SettingsStore& getInstance();

    enum class OpenMode { ReadWrite, ReadOnly };

    // Opens the store in FILE (created on the first write). A link is resolved once: the files are
    // written beside its target. An unreadable file (damaged, not a regular file, over 4 MiB) is
    // moved aside and logged; the store then takes the previous version when one passes its check,
    // else starts empty. Replaces whatever the store held before (pending changes of the previous
    // file are flushed to it first). ReadOnly reads the newest good version, changes no file and
    // refuses to save.
    void open(const std::string& file, OpenMode mode = OpenMode::ReadWrite);
    const std::string& filePath() const { return path_; }

    bool getBoolForKey(const std::string& key, bool defaultValue = false) const;
    int getIntegerForKey(const std::string& key, int defaultValue = 0) const;
    float getFloatForKey(const std::string& key, float defaultValue = 0.0f) const;
    double getDoubleForKey(const std::string& key, double defaultValue = 0.0) const;
    std::string getStringForKey(const std::string& key, const std::string& defaultValue = {}) const;

    void setBoolForKey(const std::string& key, bool value);
    void setIntegerForKey(const std::string& key, int value);
    void setFloatForKey(const std::string& key, float value);
    void setDoubleForKey(const std::string& key, double value);
    void setStringForKey(const std::string& key, const std::string& value);
    // An untyped set (the desktop program's --store-set): the text keeps the key's current type when it
    // fits it; otherwise "true"/"false" is a bool, a 32-bit decimal an integer, another finite decimal
    // number a double, and anything else text.
    void setValueText(const std::string& key, const std::string& text);
    void removeKey(const std::string& key);

    bool hasKey(const std::string& key) const;
    // The stored type of KEY; String when absent.
    ValueType typeForKey(const std::string& key) const;
    // Every key with its stored text, sorted by key.
    const std::map<std::string, std::string>& entries() const { return values_; }

    bool isDirty() const { return dirty_; }
    // Returns false (after logging) when the file could not be written; the file keeps its last
    // complete contents and the changes stay pending.
    bool flush();
    bool sync();

    // The file format on its own, for tools and fuzzing. parseText returns false and describes the
    // first fault ("line 3: ...") when TEXT is not a readable store; VALUES and TYPES are then
    // unspecified.
    static bool parseText(std::string_view text, std::map<std::string, std::string>& values,
                          std::map<std::string, ValueType>& types, std::string& error);
    static void formatText(const std::map<std::string, std::string>& values,
                           const std::map<std::string, ValueType>& types, std::string& out);

private:
    SettingsStore() = default;
    ~SettingsStore();
    void set(const std::string& key, ValueType type, std::string text);
    void load();
    bool moveAside(const std::string& reason, const std::string& restoredFrom = {});
    bool ensureFolder();
    int openSpare(int& error);
    bool writeFile(bool durable);
    void reportWriteFailure(const std::string& message);
    std::string path_;
    std::string linkedFrom_;  // the name opened, when it is a link to path_
    std::string tmpName_;
    std::string fileName_;
    std::string backupName_;
    uint64_t generation_ = 0;
    bool liveDurable_ = false;
    bool readOnly_ = false;
    std::map<std::string, std::string> values_;
    std::map<std::string, ValueType> types_;
    bool dirty_ = false;
    bool unsynced_ = false;
    bool writable_ = true;
    bool exchangeWorks_ = true;
    int folderFd_ = -1;
    std::string buffer_;
    std::string lastFailure_;
};

}  // namespace engine
