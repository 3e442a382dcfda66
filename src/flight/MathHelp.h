#pragma once
// Angle unit conversion, angle wrapping and linear remapping. Conversions and the wrap are done in
// double precision even for the single-precision overloads, so both forms agree after rounding.
namespace Orvane {

class MathHelp {
public:
    static double ConvertRadiansToDegrees(double radians) { return radians * 57.29577951308232; }
    static double ConvertDegreesToRadians(double degrees) { return degrees * 0.017453292519943295; }
    /// Angle wrapped into [-pi, pi]; exactly +-pi is returned unchanged.
    static double RadiansToPiToMinusPi(double radians);
    static float ConvertRadiansToDegrees(float radians) {
        return static_cast<float>(static_cast<double>(radians) * 57.29577951308232);
    }
    static float ConvertDegreesToRadians(float degrees) {
        return static_cast<float>(static_cast<double>(degrees) * 0.017453292519943295);
    }
    static float RadiansToPiToMinusPi(float radians) {
        return static_cast<float>(RadiansToPiToMinusPi(static_cast<double>(radians)));
    }
    /// Linear map from [xmin, xmax] to [ymin, ymax], extrapolating; `u` itself when the input
    /// range is empty or reversed.
    static float Remap(float u, float xmin, float xmax, float ymin, float ymax);
    /// Two-piece linear map through (xpivot, ypivot).
    static float Remap(float u, float xmin, float xpivot, float xmax, float ymin, float ypivot, float ymax);
    /// The larger of `u` and `ceil` (a lower bound, whatever the parameter's name says).
    static float LimitFloor(float u, float ceil) { return u >= ceil ? u : ceil; }
};

}  // namespace Orvane
