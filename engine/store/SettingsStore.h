#pragma once
// The persistent key-value settings store: typed values with defaults, kept in one human-readable
// file in the data folder.
//
// Setters change the values in memory. flush() writes them so that a crash of the process at any
// instant after it returns leaves the new contents on disk (never a torn file); sync() also makes the
// file durable against power loss (fsync), for the app going to the background or exiting. The engine
// flushes pending changes at the end of every frame.
#include <map>
#include <string>

namespace engine {

class SettingsStore {
public:
    static SettingsStore& getInstance();

    // Opens the store in FILE (created on the first write). An unreadable file is moved aside, logged,
    // and the store starts empty. Replaces whatever the store held before.
    void open(const std::string& file);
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

    bool hasKey(const std::string& key) const;
    // Every key with its stored text, sorted by key.
    const std::map<std::string, std::string>& entries() const { return values_; }

    bool isDirty() const { return dirty_; }
    // Returns false (after logging) when the file could not be written.
    bool flush();
    bool sync();

private:
    SettingsStore() = default;
    void set(const std::string& key, std::string text);
    std::string path_;
    std::map<std::string, std::string> values_;
    bool dirty_ = false;
};

}  // namespace engine
