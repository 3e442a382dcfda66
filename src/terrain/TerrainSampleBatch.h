#pragma once
// The last steps of the ground sampling (height mapping, normal, steepness) for a row of noise
// samples at once. Matches Landweave::FinishTerrainSample bit for bit outside island mode.
#include <cmath>
#include <cstddef>

#include "terrain/TerrainTypes.h"

namespace Tarnwell {

/// acos on [-1, 1] by the classic sqrt(1 - x) · polynomial form (error below 1e-6 rad). It
/// replaces the library call so that the batch form can repeat it exactly.
inline float SlopeAcos(float x) {
    const float ax = std::fabs(x);
    float p = -0.0012624911f;
    p = p * ax + 0.0066700901f;
    p = p * ax - 0.0170881256f;
    p = p * ax + 0.0308918810f;
    p = p * ax - 0.0501743046f;
    p = p * ax + 0.0889789874f;
    p = p * ax - 0.2145988016f;
    p = p * ax + 1.5707963050f;
    const float r = std::sqrt(1.0f - ax) * p;
    return x < 0.0f ? 3.14159265f - r : r;
}

/// out[i] = the sample for noise (value[i], dx[i], dy[i], dz[i]) with heights scaled by
/// maxHeight; no island falloff (callers handle island mode one point at a time).
void FinishTerrainSamplesBatch(const float* value, const float* dx, const float* dy, const float* dz, size_t count,
                               float maxHeight, TerrainSample* out);

}  // namespace Tarnwell
