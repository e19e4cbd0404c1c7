// Kill-test child: store_kill_child FILE REPORT_FD. Continues the counter found in FILE, and after
// every completed flush writes the counter (4 bytes) to REPORT_FD, until it is killed.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/store/SettingsStore.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const int report = std::atoi(argv[2]);
    auto& store = engine::SettingsStore::getInstance();
    store.open(argv[1]);
    int32_t counter = store.getIntegerForKey("counter", 0);
    const std::string name(200, 'n');  // files of a few hundred bytes, like the game's
    for (;;) {
        ++counter;
        store.setIntegerForKey("counter", counter);
        store.setIntegerForKey("credits", counter % 1000);
        store.setDoubleForKey("bonustime", counter * 0.5);
        store.setStringForKey("name", name + std::to_string(counter));
        store.setStringForKey("city", counter % 2 ? "" : "a much longer city name than usual");
        // With several writers on one file a save can fail (another swapped the spare away); go on.
        if (!store.flush()) continue;
        if (write(report, &counter, sizeof counter) != sizeof counter) return 4;
    }
}
