#pragma once
// The lobby's choice (launcher and map) carried into the level scene. Process-wide, not
// persisted: it survives scene loads, and a fresh process starts with launcher 0 and map 0.

namespace korvath {

class GameManager {
public:
    static inline int currentGun = 0;  // launcher index chosen in the lobby
    static inline int currentMap = 0;  // map index chosen in the lobby

    static int GetCurrentGun() { return currentGun; }
    static void SetCurrentGun(int gun) { currentGun = gun; }
    static int GetCurrentMap() { return currentMap; }
    static void SetCurrentMap(int map) { currentMap = map; }
};

}  // namespace korvath
