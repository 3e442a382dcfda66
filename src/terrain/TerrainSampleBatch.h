#pragma once
// The last steps of the ground sampling (height mapping, normal, steepness) for a row of noise
// samples at once, and blend curves evaluated over a row. Both match their one-point forms
// (Landweave::FinishTerrainSample outside island mode, AnimationCurve::Evaluate) bit for bit.
#include <cmath>
#include <cstddef>

#include "engine/math/AnimationCurve.h"
#include "terrain/TerrainTypes.h"

namespace Tarnwell {

/// acos on [-1, 1], shared by the one-point and the row forms so that both give the same bits.
inline float SlopeAcos(float x) {
    // Correctly rounded (the double result rounded once): a polynomial's last-bit error would
    // move exact slopes, such as 45 degrees, across the thresholds that compare with them.
    return static_cast<float>(std::acos(static_cast<double>(x)));
}

/// Where a row of samples goes, field by field: each pointer takes `count` values.
struct TerrainSampleFields {
    float *height, *derivativeX, *derivativeY, *derivativeZ, *normalX, *normalY, *normalZ, *steepness;
    /// The sample stored at i, put together.
    TerrainSample Get(size_t i) const {
        return {height[i],
                {derivativeX[i], derivativeY[i], derivativeZ[i]},
                {normalX[i], normalY[i], normalZ[i]},
                steepness[i]};
    }
    void Set(size_t i, const TerrainSample& s) const {
        height[i] = s.height;
        derivativeX[i] = s.derivative.x;
        derivativeY[i] = s.derivative.y;
        derivativeZ[i] = s.derivative.z;
        normalX[i] = s.normal.x;
        normalY[i] = s.normal.y;
        normalZ[i] = s.normal.z;
        steepness[i] = s.steepness;
    }
};

/// Sample i, for the noise (value[i], dx[i], dy[i], dz[i]) with heights scaled by maxHeight,
/// goes to out's fields at i; no island falloff (callers handle island mode one point at a time).
void FinishTerrainSamplesBatch(const float* value, const float* dx, const float* dy, const float* dz, size_t count,
                               float maxHeight, const TerrainSampleFields& out);

/// out[i] = the curve through `keys` at time[i], for keys sorted by time as AnimationCurve keeps
/// them: the same clamping, the same segment (a NaN time takes the last one, as the one-point
/// forms do) and the same Hermite arithmetic, so each value is AnimationCurve::Evaluate's.
void EvaluateCurveBatch(const engine::Keyframe* keys, size_t keyCount, const float* time, size_t count, float* out);

/// relative[i] = height[i * stride] / maxHeight and steepnessOut[i] = steepness[i * stride], for
/// i < count: the inputs of the texture weights for one row of cells.
void GatherHeightAndSlope(const float* height, const float* steepness, size_t stride, size_t count, float maxHeight,
                          float* relative, float* steepnessOut);

/// out[i] = std::clamp(in[i * stride] * scale, 0, 1) for i < count, the same bits (NaN and
/// signed zeros included): a row of the height grid from a row of sample heights.
void ScaleAndClampRow(const float* in, size_t stride, size_t count, float scale, float* out);

/// A blend curve's keys, sorted by time as AnimationCurve keeps them.
struct CurveKeys {
    const engine::Keyframe* keys = nullptr;
    size_t count = 0;
};

/// The texture weights of a row of `count` cells, each cell's heights + slopes layers side by
/// side: with c = the slope curve at steepness[i] (0 without slope layers), cells[i * layers +
/// t] = (1 - c) * heightCurves[t] at relative[i] for the height layers t < heights, then c for
/// each slope layer. Each value is the one EvaluateCurveBatch and that product give.
void TextureWeightsRow(const CurveKeys* heightCurves, int heights, CurveKeys slopeCurve, int slopes,
                       const float* relative, const float* steepness, size_t count, float* cells);

}  // namespace Tarnwell
