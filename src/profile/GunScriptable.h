#pragma once
// One launcher of the authored catalogue. The catalogue is an ordered array of these; the array
// index is the launcher index of the lobby carousel, of the profile keys "Gun"/"GunLevel" + i and
// of the level scene's per-launcher arrays.
#include <string>

namespace korvath {

struct GunRatings {
    int accuracy = 0;
    int reload = 0;
    int scope = 0;
};

struct GunScriptable {
    std::string name;      // display name in the lobby
    int reload = 0;        // base reload rating
    int price = 0;         // purchase price, in-game money
    int scope = 0;         // base scope rating
    int accuracy = 0;      // base accuracy rating
    int upgradePrice = 0;  // base upgrade price, in-game money

    /// Ratings at upgrade level `level` ("GunLevel" + i): accuracy + 10 L, reload + 10 L,
    /// scope + 2 L (saturating at the int range). The ratings after the next upgrade are
    /// RatingsAt(level + 1).
    GunRatings RatingsAt(int level) const;
};

}  // namespace korvath
