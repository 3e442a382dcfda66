#pragma once
// A noise value with its analytic derivative, the method selector and the per-layer settings.
#include <cstdint>

#include "engine/math/Vector.h"

namespace Tarnwell {

struct NoiseSample {
    float value = 0.0f;
    engine::Vector3 derivative{};  ///< d value / d world (x, y, z)

    NoiseSample operator+(float b) const { return {value + b, derivative}; }
    NoiseSample operator-(float b) const { return {value - b, derivative}; }
    NoiseSample operator+(const NoiseSample& b) const {
        return {value + b.value,
                {derivative.x + b.derivative.x, derivative.y + b.derivative.y, derivative.z + b.derivative.z}};
    }
    NoiseSample operator*(float b) const { return {value * b, {derivative.x * b, derivative.y * b, derivative.z * b}}; }
    /// Product rule on the derivative.
    NoiseSample operator*(const NoiseSample& b) const {
        return {value * b.value,
                {value * b.derivative.x + derivative.x * b.value, value * b.derivative.y + derivative.y * b.value,
                 value * b.derivative.z + derivative.z * b.value}};
    }
};

/// Index into NoiseGenerator::methods. Simplex3D (entry 7) has no value here on purpose.
enum class NoiseMethodType : int32_t {
    Value2D = 0,
    Value3D = 1,
    Perlin2D = 2,
    Perlin3D = 3,
    SimplexValue2D = 4,
    SimplexValue3D = 5,
    SimplexGradient2D = 6,
};

/// Whether `t` names one of NoiseGenerator::methods (0..7); any other value is a settings error.
inline bool IsKnownNoiseType(NoiseMethodType t) {
    const int v = static_cast<int>(t);
    return v >= 0 && v <= 7;
}

/// One noise layer. How the offsets enter the sample point is up to each caller.
class NoiseSampleSettings {
public:
    NoiseMethodType type = NoiseMethodType::Perlin3D;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float offsetZ = 0.0f;
    float frequency = 0.001f;  ///< lattice cells per world unit
    int octaves = 1;
    float lacunarity = 2.0f;
    float persistence = 0.5f;
    float threshold = 0.5f;  ///< density masks only
    float falloff = 0.5f;    ///< density masks only
};

}  // namespace Tarnwell
