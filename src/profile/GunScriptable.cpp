#include "profile/GunScriptable.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace korvath {

namespace {
// Stored upgrade levels are trusted, so a wild one must still give a defined rating.
int Rating(int base, int64_t perLevel, int level) {
    int64_t v = base + perLevel * level;
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
}  // namespace

GunRatings GunScriptable::RatingsAt(int level) const {
    return {Rating(accuracy, 10, level), Rating(reload, 10, level), Rating(scope, 2, level)};
}

}  // namespace korvath
