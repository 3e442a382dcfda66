#pragma once
// The clock of the running engine. Real in play, virtual (fixed frame time) in headless runs.
#include <cstdint>

namespace engine {

class Time {
public:
    /// Seconds of the current frame (the fixed step while inside a fixed step), scaled.
    static float deltaTime();
    static float unscaledDeltaTime();
    /// Fixed physics step in seconds (0.02 by default).
    static float fixedDeltaTime();
    static void SetFixedDeltaTime(float seconds);
    /// Game time in seconds since start (scaled); the fixed-step time inside a fixed step.
    static float time();
    static double timeAsDouble();
    static float fixedTime();
    static float unscaledTime();
    /// Real seconds since the engine started (virtual in headless runs).
    static float realtimeSinceStartup();
    static double realtimeSinceStartupAsDouble();
    static uint64_t frameCount();
    static float timeScale();
    static void SetTimeScale(float scale);
    static bool inFixedTimeStep();
    /// The largest frame time the game clock advances by (longer frames are cut).
    static float maximumDeltaTime();
};

}  // namespace engine
