// Helper for the durability test: writes counters into the profile at argv[1] as fast as it can
// and reports each completed write on stdout (4 bytes per write), until it is killed.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "engine/store/SettingsStore.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    auto store = engine::SettingsStore::Open(argv[1]);
    if (store->backing() != engine::SettingsStore::Backing::File) return 3;
    int32_t i = store->GetInt("next", 0);
    for (;; ++i) {
        // Alternate kinds so both write paths are killed mid-flight.
        if (i % 2 == 0)
            store->SetInt("k" + std::to_string(i), i);
        else
            store->SetFloat("k" + std::to_string(i), static_cast<float>(i) + 0.5f);
        store->SetInt("next", i + 1);
        if (::write(STDOUT_FILENO, &i, sizeof i) != sizeof i) return 4;
    }
}
