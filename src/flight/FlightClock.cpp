/*
 * Tests for an engine first, so the time is zero without one.
 */
#include "flight/FlightClock.h"

#include "engine/core/Engine.h"
#include "engine/core/Time.h"

namespace Orvane {

float FlightNow() { return engine::Engine::TryGet() ? engine::Time::time() : 0.0f; }

}  // namespace Orvane
