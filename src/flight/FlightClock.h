#pragma once
// The game clock as the flight library reads it: the same value for every call within one frame
// or one fixed step. Zero when no engine runs (the pure algorithms are also used standalone).
namespace Orvane {

float FlightNow();

}  // namespace Orvane
