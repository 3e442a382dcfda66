#pragma once
// Coherent noise with analytic derivatives (value, gradient and simplex lattices in 2D and 3D)
// and a fractal sum over octaves. Pure functions over constant tables: safe on any thread.
#include <cstddef>

#include "terrain/NoiseSample.h"

namespace Tarnwell {

using NoiseMethod = NoiseSample (*)(engine::Vector3 point, float frequency);

class NoiseGenerator {
public:
    /// The eight methods, indexed by (int)NoiseMethodType; entry 7 is Simplex3D.
    static const NoiseMethod methods[8];

    // Constant tables (read-only; built at static initialisation, before any worker exists).
    static const int hash[512];
    static const engine::Vector2 gradients2D[8];
    static const engine::Vector3 gradients3D[16];
    static const engine::Vector3 simplexGradients3D[32];
    /// gradients3D as rows of four (x, y, z, 0), the layout the 3D gradient noise loads (from a
    /// copy indexed by the hash).
    static const float (*PaddedGradients3D())[4];
    static constexpr float sqr2 = 1.4142135f;
    static constexpr float squaresToTriangles = 0.21132487f;
    static constexpr float trianglesToSquares = 0.3660254f;
    static constexpr float simplexScale2D = 32.990772f;
    static constexpr float simplexScale3D = 37.837227f;

    /// The most octaves a sum evaluates: past this a float frequency has no detail left, and an
    /// absurd count (the largest int) would stall its caller for minutes.
    static constexpr int maxOctaves = 32;
    /// Fractal sum of `octaves` evaluations (fewer than 2 evaluate once, more than maxOctaves
    /// evaluate maxOctaves). The value is normalised by the summed amplitudes and clamped to
    /// [-1, 1]; the derivative is scaled, not clamped.
    static NoiseSample Sum(NoiseMethod method, engine::Vector3 point, float frequency, int octaves, float lacunarity,
                           float persistence);

    // Each takes a world point and a frequency in lattice cells per world unit. The 2D methods
    // use world x and z and report a zero y derivative.
    static NoiseSample Value2D(engine::Vector3 point, float frequency);
    static NoiseSample Value3D(engine::Vector3 point, float frequency);
    static NoiseSample Perlin2D(engine::Vector3 point, float frequency);
    static NoiseSample Perlin3D(engine::Vector3 point, float frequency);
    static NoiseSample SimplexValue2D(engine::Vector3 point, float frequency);
    static NoiseSample SimplexValue3D(engine::Vector3 point, float frequency);
    static NoiseSample Simplex2D(engine::Vector3 point, float frequency);
    static NoiseSample Simplex3D(engine::Vector3 point, float frequency);
    /// Perlin3D in the four-lane form it runs as where the processor lacks AVX2: the same bits
    /// (public so that tests hold it to them on any processor).
    static NoiseSample Perlin3DFourLane(engine::Vector3 point, float frequency);

    static float Smooth(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
    static float SmoothDerivative(float t) { return 30.0f * t * t * (t * (t - 2.0f) + 1.0f); }
    static float Dot(engine::Vector2 g, float x, float y) { return g.x * x + g.y * y; }
    static float Dot(engine::Vector3 g, float x, float y, float z) { return g.x * x + g.y * y + g.z * z; }

    // Simplex corner parts: `point` is already scaled by the frequency; (c1, c2[, c3]) are the
    // integer corner coordinates along x, z[, y]. Unscaled sums (see the callers).
    static NoiseSample SimplexValue2DPart(engine::Vector3 point, int c1, int c2);
    static NoiseSample Simplex2DPart(engine::Vector3 point, int c1, int c2);
    static NoiseSample SimplexValue3DPart(engine::Vector3 point, int c1, int c2, int c3);
    static NoiseSample Simplex3DPart(engine::Vector3 point, int c1, int c2, int c3);

    // ---- batch form: many points per call, SIMD with run-time dispatch ----
    // Arrays are structure-of-arrays of `count` entries; outputs may not alias inputs. Every
    // lane returns exactly the bits the scalar form returns for the same point.

    /// methods[methodIndex] at each point; methodIndex in 0..7.
    static void EvaluateBatch(int methodIndex, const float* x, const float* y, const float* z, size_t count,
                              float frequency, float* value, float* dx, float* dy, float* dz);
    /// Sum(methods[methodIndex], ...) at each point.
    static void SumBatch(int methodIndex, const float* x, const float* y, const float* z, size_t count, float frequency,
                         int octaves, float lacunarity, float persistence, float* value, float* dx, float* dy,
                         float* dz);
    /// Sum(methods[methodIndex], ...).value, bit for bit, without forming the derivative: the
    /// octaves are evaluated side by side in vector lanes (a height at one point costs about
    /// one batch vector instead of one point evaluation per octave).
    static float SumValue(int methodIndex, engine::Vector3 point, float frequency, int octaves, float lacunarity,
                          float persistence);
    /// Sum(methods[methodIndex], ...) at one point, bit for bit, with the octaves side by side
    /// in vector lanes as SumValue evaluates them.
    static NoiseSample SumAt(int methodIndex, engine::Vector3 point, float frequency, int octaves, float lacunarity,
                             float persistence);
    /// The SIMD instruction set the batch form runs on here ("AVX2", "SSE4", "EMU128", ...).
    static const char* BatchTargetName();
};

}  // namespace Tarnwell
