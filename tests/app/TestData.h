#pragma once
// A fresh data folder with its own settings store for each test.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "engine/base/FileUtils.h"
#include "engine/store/SettingsStore.h"
#include "tests/support/TestFiles.h"

class TempStore {
public:
    TempStore() {
        folder_ = testsupport::makeTempFolder("pemko-app");
        file_ = folder_ + "/settings.txt";
        engine::FileUtils::getInstance().setWritablePath(folder_);
        engine::SettingsStore::getInstance().open(file_);
    }
    ~TempStore() {
        // Point the store elsewhere before the folder goes, so nothing is written into a removed folder.
        engine::SettingsStore::getInstance().open(folder_ + ".closed");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        std::filesystem::remove(folder_ + ".closed", ignored);
    }
    // An empty file under FOLDER/res.
    void addResource(const std::string& name) {
        std::filesystem::path path = std::filesystem::path(folder_) / "res" / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path.string()).put('\n');
    }
    const std::string& folder() const { return folder_; }
    const std::string& file() const { return file_; }

    // What is on disk now (not what the store holds in memory).
    std::map<std::string, std::string> onDisk() const {
        std::map<std::string, std::string> values;
        std::map<std::string, engine::SettingsStore::ValueType> types;
        std::string error;
        auto text = engine::FileUtils::readWholeFile(file_);
        if (text) engine::SettingsStore::parseText(*text, values, types, error);
        return values;
    }

private:
    std::string folder_;
    std::string file_;
};
