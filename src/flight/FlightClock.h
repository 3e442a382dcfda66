#pragma once
// The game clock as the flight library reads it: the same value for every call within one frame
// or one fixed step. Zero when no engine runs (the pure algorithms are also used standalone).
#include "engine/core/Engine.h"

namespace Orvane {

/// Read several times per body and step, so it reads the clock directly (the same value as
/// engine::Time::time()).
inline float FlightNow() {
    const engine::Engine* e = engine::Engine::TryGet();
    if (!e) return 0.0f;
    const engine::Engine::Clock& c = e->clock();
    return static_cast<float>(c.inFixedStep ? c.fixedTime : c.time);
}

}  // namespace Orvane
