/*
 * Wraps angles to within half a turn of zero and maps values linearly between ranges, without
 * clamping.
 */
#include "flight/MathHelp.h"

#include <cmath>

#include "flight/VectorCalculation.h"

namespace Orvane {

double MathHelp::RadiansToPiToMinusPi(double radians) {
    constexpr double kTwoPi = 6.283185307179586;
    constexpr double kPi = 3.141592653589793;
    double r = std::fmod(radians, kTwoPi);
    // fmod keeps the sign, so one turn suffices: 4 becomes about -2.283.
    if (r > kPi || r < -kPi) r -= (r > 0 ? 1.0 : -1.0) * kTwoPi;
    return r;
}

float MathHelp::Remap(float u, float xmin, float xmax, float ymin, float ymax) {
    // An empty or reversed source range returns u unmapped.
    if (xmax - xmin < kEpsilon) return u;
    return (u - xmin) * (ymax - ymin) / (xmax - xmin) + ymin;
}

float MathHelp::Remap(float u, float xmin, float xpivot, float xmax, float ymin, float ypivot, float ymax) {
    if (u < xpivot) return Remap(u, xmin, xpivot, ymin, ypivot);
    return Remap(u, xpivot, xmax, ypivot, ymax);
}

}  // namespace Orvane
