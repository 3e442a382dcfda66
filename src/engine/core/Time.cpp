/*
 * Answers the static Time queries from the running engine's clock. The delta and game time switch
 * to the fixed-step values while a fixed step runs, so the same game code works in both phases.
 */
#include "engine/core/Time.h"

#include "engine/core/Engine.h"

namespace engine {

namespace {
const Engine::Clock& C() { return Engine::Get().clock(); }
}  // namespace

float Time::deltaTime() { return C().inFixedStep ? C().fixedDeltaTime : C().deltaTime; }
float Time::unscaledDeltaTime() { return C().unscaledDeltaTime; }
float Time::fixedDeltaTime() { return C().fixedDeltaTime; }
void Time::SetFixedDeltaTime(float s) {
    // Zero, negative and NaN steps are ignored, leaving the previous step in force.
    if (s > 0) Engine::Get().clock().fixedDeltaTime = s;
}
float Time::time() { return static_cast<float>(timeAsDouble()); }
double Time::timeAsDouble() { return C().inFixedStep ? C().fixedTime : C().time; }
float Time::fixedTime() { return static_cast<float>(C().fixedTime); }
float Time::unscaledTime() { return static_cast<float>(C().unscaledTime); }
float Time::realtimeSinceStartup() { return static_cast<float>(C().realtime); }
double Time::realtimeSinceStartupAsDouble() { return C().realtime; }
uint64_t Time::frameCount() { return C().frameCount; }
float Time::timeScale() { return C().timeScale; }
// A negative scale is not ignored like a bad fixed step but stored as 0.
void Time::SetTimeScale(float s) { Engine::Get().clock().timeScale = s < 0 ? 0 : s; }
bool Time::inFixedTimeStep() { return C().inFixedStep; }
float Time::maximumDeltaTime() { return C().maximumDeltaTime; }

}  // namespace engine
