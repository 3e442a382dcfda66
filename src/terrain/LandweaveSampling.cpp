// The single definition of the ground, and the progress accessors.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "terrain/Landweave.h"
#include "terrain/TerrainSampleBatch.h"

namespace Tarnwell {

using engine::Vector3;

namespace {
// Returns a reference, not a copy, so a caller must finish with it before the shared settings are
// replaced.
const NoiseSampleSettings& HeightSettings() {
    static const NoiseSampleSettings defaults;
    const NoiseSampleSettings* s = Landweave::_heightmapNoiseSettings.get();
    return s ? *s : defaults;
}
}  // namespace

TerrainSample Landweave::GetTerrainSample(Vector3 coordinates) {
    const NoiseSampleSettings& s = HeightSettings();
    // No method, no ground (the generation refuses such settings with an error).
    if (!IsKnownNoiseType(s.type)) return TerrainSample{0.0f, {0, 0, 0}, {0, 1, 0}, 0.0f};
    // Sum's bits, the octaves evaluated side by side
    const NoiseSample n = NoiseGenerator::SumAt(static_cast<int>(s.type),
                                                {coordinates.x - s.offsetX, s.offsetY, coordinates.z - s.offsetZ},
                                                s.frequency, s.octaves, s.lacunarity, s.persistence);
    return FinishTerrainSample(coordinates, n);
}

float Landweave::GetTerrainHeight(Vector3 coordinates) {
    const NoiseSampleSettings& s = HeightSettings();
    if (!IsKnownNoiseType(s.type)) return 0.0f;
    // Sum's value without its derivative (the same bits, the octaves evaluated side by side).
    NoiseSample n;
    n.value = NoiseGenerator::SumValue(static_cast<int>(s.type),
                                       {coordinates.x - s.offsetX, s.offsetY, coordinates.z - s.offsetZ}, s.frequency,
                                       s.octaves, s.lacunarity, s.persistence);
    // The value steps of FinishTerrainSample, in its order (the value never depends on the
    // derivative), without the normal and the slope.
    n = (n + 1.0f) * 0.5f;
    if (_isIsland) {
        const float r0 = _nTilesHorizontal * (_heightmapSize * _islandRadiusMin * 0.5f);
        const float r1 = _nTilesHorizontal * (_heightmapSize * _islandRadiusMax * 0.5f);
        n.value = n.value * QuadraticFallofCurve(coordinates, r0, r1).value;
    }
    return n.value * _heightmapMaxHeight;
}

TerrainSample Landweave::FinishTerrainSample(Vector3 coordinates, NoiseSample n) {
    n = (n + 1.0f) * 0.5f;
    if (_isIsland) {
        const float r0 = _nTilesHorizontal * (_heightmapSize * _islandRadiusMin * 0.5f);
        const float r1 = _nTilesHorizontal * (_heightmapSize * _islandRadiusMax * 0.5f);
        n = n * QuadraticFallofCurve(coordinates, r0, r1);
    }
    n = n * _heightmapMaxHeight;

    TerrainSample out;
    out.height = n.value;
    out.derivative = n.derivative;
    const float dx = n.derivative.x, dz = n.derivative.z;
    const float m = std::sqrt(dx * dx + 1.0f + dz * dz);
    out.normal = m > 0.00001f ? Vector3{-dx / m, 1.0f / m, -dz / m} : Vector3{0, 0, 0};
    const Vector3 up{0, 1, 0};
    const float d =
        std::sqrt((out.normal.x * out.normal.x + out.normal.y * out.normal.y + out.normal.z * out.normal.z) *
                  (up.x * up.x + up.y * up.y + up.z * up.z));
    if (d < 1e-15f) {
        out.steepness = 0.0f;
    } else {
        const float dot = out.normal.x * up.x + out.normal.y * up.y + out.normal.z * up.z;
        out.steepness = SlopeAcos(std::clamp(dot / d, -1.0f, 1.0f)) * 57.29578f;
    }
    return out;
}

NoiseSample Landweave::QuadraticFallofCurve(Vector3 point, float fallofStartRadius, float fallofEndRadius) {
    const float w = fallofEndRadius - fallofStartRadius;
    const float t = (std::sqrt(point.x * point.x + point.z * point.z) - fallofStartRadius) / w;
    // A zero-width band (or a NaN from it) is a hard edge: full height inside, none outside.
    if (!(t > 0.0f)) return {1.0f, {0, 0, 0}};
    if (t >= 1.0f) return {0.0f, {0, 0, 0}};
    const float theta = std::atan2(point.z, point.x);
    // Derivative of the fade (1 - t²)² by t; dividing by w below makes it per world unit. At t =
    // 0.5 the fade is 0.5625 and c is -1.5; c is 0 at both ends, so the band joins without a
    // crease.
    const float c = 4.0f * t * (t * t - 1.0f);
    return {1.0f + t * t * (t * t - 2.0f), {c * std::cos(theta) / w, 0.0f, c * std::sin(theta) / w}};
}

float Landweave::GetUpdateStatusFactor() { return _updateStatus < 0.0f ? 0.0f : std::min(_updateStatus, 1.0f); }

float Landweave::GetUpdateStatusPercentage() { return GetUpdateStatusFactor() * 100.0f; }

// Whole hours are dropped and fractions of a millisecond cut: 1 h 2 min 3.5 s gives 123.5.
float Landweave::ElapsedSecondsWithoutHours(Stopwatch::Clock::duration elapsed) {
    using namespace std::chrono;
    const auto total = duration_cast<milliseconds>(elapsed).count();
    const long long minutes = (total / 60000) % 60;
    const long long seconds = (total / 1000) % 60;
    const long long millis = total % 1000;
    return static_cast<float>(minutes) * 60.0f + static_cast<float>(seconds) + static_cast<float>(millis) * 0.001f;
}

// Wraps after an hour, unlike lastPassSeconds, which reads the same stopwatch in full.
float Landweave::GetStopwatchElapsedSeconds() { return ElapsedSecondsWithoutHours(_stopwatch.Elapsed()); }

}  // namespace Tarnwell
