// The settings loader on arbitrary bytes. Whatever it accepts must write back to text that loads to
// the same entries and writes back identically, and every getter must convert its values safely.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "engine/store/SettingsStore.h"

using engine::SettingsStore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::map<std::string, std::string> values, again;
    std::map<std::string, SettingsStore::ValueType> types, typesAgain;
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!SettingsStore::parseText(text, values, types, error)) {
        if (error.rfind("line ", 0) != 0) std::abort();
        return 0;
    }
    std::string written, rewritten;
    SettingsStore::formatText(values, types, written);
    if (!SettingsStore::parseText(written, again, typesAgain, error)) std::abort();
    if (again != values || typesAgain != types) std::abort();
    SettingsStore::formatText(again, typesAgain, rewritten);
    if (rewritten != written) std::abort();

    auto& store = SettingsStore::getInstance();
    store.open("");  // in memory only
    for (const auto& [key, value] : values) {
        store.setValueText(key, value);
        store.getBoolForKey(key);
        store.getIntegerForKey(key);
        store.getFloatForKey(key);
        store.getDoubleForKey(key);
        if (store.typeForKey(key) == SettingsStore::ValueType::String && store.getStringForKey(key) != value)
            std::abort();
    }
    return 0;
}
