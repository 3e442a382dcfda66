/*
 * Seeds a new profile with its starting values, derives kill quota, rank image, reached maps and
 * motor speed from the level by plain arithmetic, and replaces out-of-range stored indices before
 * they reach an array.
 */
#include "profile/Profile.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/Debug.h"
#include "engine/store/SettingsStore.h"
#include "profile/ProfileKeys.h"

namespace korvath::profile {

using engine::Prefs;

bool InitialiseIfNew() {
    if (Prefs::GetInt(ProfileKeys::EverUsed(), 0) != 0) return false;
    Prefs::SetInt(ProfileKeys::Account(), 0);
    Prefs::SetInt(ProfileKeys::EverUsed(), 1);
    Prefs::SetInt(ProfileKeys::Gun(0), 1);
    Prefs::SetInt(ProfileKeys::Control(), ProfileKeys::kDefaultControl);
    Prefs::SetInt(ProfileKeys::Quality(), ProfileKeys::kDefaultQuality);
    Prefs::SetFloat(ProfileKeys::Sensitivity(), ProfileKeys::kDefaultSensitivity);
    return true;
}

int KillQuota(int level) { return level / 3 + 3; }

int RankIndex(int level, int rankImageCount) {
    if (rankImageCount <= 0) return 0;
    // The C++ remainder keeps the dividend's sign: level -3 with 4 images gives -1 % 4 = -1, which
    // the next line lifts to 3.
    int r = (level / 2) % rankImageCount;
    return r < 0 ? r + rankImageCount : r;
}

bool MapReached(int level, int mapIndex) { return level / 5 >= mapIndex; }

// Widened so the largest stored level cannot overflow.
float MotorSpeed(int level) { return static_cast<float>(static_cast<int64_t>(level) + 50); }

float CurrentMotorSpeed() { return MotorSpeed(Prefs::GetInt(ProfileKeys::Level(), 0)); }

int IndexInRange(int stored, int count, int fallback, const char* what) {
    if (stored >= 0 && stored < count) return stored;
    if (count <= 0) {
        engine::Debug::LogWarning(fmt::format("Stored {} {} has nothing to index; using 0", what, stored));
        return 0;
    }
    // The fallback may exceed a short array: 2 with 2 entries becomes 1. The empty case has to
    // return first, as clamp needs 0 <= count - 1.
    int safe = std::clamp(fallback, 0, count - 1);
    engine::Debug::LogWarning(fmt::format("Stored {} {} is outside 0..{}; using {}", what, stored, count - 1, safe));
    return safe;
}

}  // namespace korvath::profile
