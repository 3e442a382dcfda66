// Scalar noise. Built with -ffp-contract=off: the batch form (NoiseBatch.cpp) repeats every
// operation below in the same order, and a fused multiply-add on either side would break the
// bit-for-bit agreement between them.
#include "terrain/NoiseGenerator.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace Tarnwell {

using engine::Vector2;
using engine::Vector3;

namespace {
constexpr float kS = 0.70710677f;
constexpr float kT = 0.57735026f;
constexpr float kValue = 2.0f / 255.0f;
constexpr float kSimplexValue = 16.0f / 255.0f;

// floor to the 32-bit lattice coordinate without a branch: the truncation, less one where it
// rounded up (v below it). The compare's 0 or 1 is subtracted, so no branch waits on the data:
// at scattered points one would miss about every other call. Beyond the 32-bit lattice
// (|v| >= 2^31) and for NaN the truncation gives INT_MIN and the result stays INT_MIN, as the
// batch form's floor and truncation give it there.
inline int FloorToInt(float v) {
    const int i = static_cast<int>(v);
    const unsigned below = static_cast<unsigned>(v < static_cast<float>(i)) & static_cast<unsigned>(i != INT_MIN);
    return static_cast<int>(static_cast<unsigned>(i) - below);
}

// The same floor through the rounding instruction where the caller's target has one (SSE4.1:
// floor, then the truncation, INT_MIN beyond the lattice and for NaN as above): one conversion
// shorter than the compare and correction, which coherent rows (where the branching form was
// always predicted) pay for on every call. Elsewhere it is a library call: only for such targets.
inline int FloorToIntRounded(float v) { return static_cast<int>(__builtin_floorf(v)); }

// a + b wrapping as the processor's addition (and the batch form's lane adds) does: beyond the
// 32-bit lattice the simplex corners' coordinate sums leave the int range.
inline int WrappingSum(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b)); }

// floor as a float through the integer lattice coordinate (no library call on plain SSE2;
// -0 becomes +0, as in the batch form).
inline float FloorF(float v) { return static_cast<float>(FloorToInt(v)); }
}  // namespace

// The permutation of 0..255 that both halves of `hash` repeat, usable in constant expressions.
#define TARNWELL_PERMUTATION                                                                                           \
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69, 142, 8, 99, 37, 240,  \
        21, 10, 23, 190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32, 57, 177, 33,   \
        88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175, 74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158,  \
        231, 83, 111, 229, 122, 60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54, 65, 25, 63,   \
        161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169, 200, 196, 135, 130, 116, 188, 159, 86, 164, 100,     \
        109, 198, 173, 186, 3, 64, 52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212, 207, 206, \
        59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213, 119, 248, 152, 2, 44, 154, 163, 70, 221, 153,   \
        101, 155, 167, 43, 172, 9, 129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218,     \
        246, 97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107,   \
        49, 192, 214, 31, 181, 199, 106, 157, 184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205,    \
        93, 222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180

namespace {
constexpr int kPermutation[256] = {TARNWELL_PERMUTATION};
}  // namespace

// the second half repeats the first, so that hash[a + b] never needs masking
const int NoiseGenerator::hash[512] = {TARNWELL_PERMUTATION, TARNWELL_PERMUTATION};
#undef TARNWELL_PERMUTATION

const Vector2 NoiseGenerator::gradients2D[8] = {{1, 0},   {-1, 0},   {0, 1},    {0, -1},
                                                {kS, kS}, {-kS, kS}, {kS, -kS}, {-kS, -kS}};

const Vector3 NoiseGenerator::gradients3D[16] = {
    {1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1},
    {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0}, {-1, 1, 0}, {0, -1, 1}, {0, -1, -1}};

const Vector3 NoiseGenerator::simplexGradients3D[32] = {
    {kS, kS, 0},   {-kS, kS, 0},   {kS, -kS, 0},   {-kS, -kS, 0},  {kS, 0, kS},   {-kS, 0, kS},  {kS, 0, -kS},
    {-kS, 0, -kS}, {0, kS, kS},    {0, -kS, kS},   {0, kS, -kS},   {0, -kS, -kS}, {kS, kS, 0},   {-kS, kS, 0},
    {kS, -kS, 0},  {-kS, -kS, 0},  {kS, 0, kS},    {-kS, 0, kS},   {kS, 0, -kS},  {-kS, 0, -kS}, {0, kS, kS},
    {0, -kS, kS},  {0, kS, -kS},   {0, -kS, -kS},  {kT, kT, kT},   {-kT, kT, kT}, {kT, -kT, kT}, {-kT, -kT, kT},
    {kT, kT, -kT}, {-kT, kT, -kT}, {kT, -kT, -kT}, {-kT, -kT, -kT}};

const NoiseMethod NoiseGenerator::methods[8] = {&NoiseGenerator::Value2D,        &NoiseGenerator::Value3D,
                                                &NoiseGenerator::Perlin2D,       &NoiseGenerator::Perlin3D,
                                                &NoiseGenerator::SimplexValue2D, &NoiseGenerator::SimplexValue3D,
                                                &NoiseGenerator::Simplex2D,      &NoiseGenerator::Simplex3D};

NoiseSample NoiseGenerator::Value2D(Vector3 point, float frequency) {
    const float X = point.x * frequency, Z = point.z * frequency;
    const float fx = FloorF(X), fz = FloorF(Z);
    const int i0 = static_cast<int>(fx) & 255, k0 = static_cast<int>(fz) & 255;
    const float tx = X - fx, tz = Z - fz;
    const int h0 = hash[i0], h1 = hash[i0 + 1];
    const float h00 = static_cast<float>(hash[h0 + k0]), h10 = static_cast<float>(hash[h1 + k0]);
    const float h01 = static_cast<float>(hash[h0 + k0 + 1]), h11 = static_cast<float>(hash[h1 + k0 + 1]);
    const float u = Smooth(tx), v = Smooth(tz), du = SmoothDerivative(tx), dv = SmoothDerivative(tz);
    const float a = h00, b = h10 - h00, c = h01 - h00, d = h11 - h01 - h10 + h00;
    NoiseSample s;
    s.value = (a + b * u + (c + d * u) * v) * kValue - 1.0f;
    s.derivative = {(b + d * v) * du * frequency * kValue, 0.0f, (c + d * u) * dv * frequency * kValue};
    return s;
}

NoiseSample NoiseGenerator::Value3D(Vector3 point, float frequency) {
    const float X = point.x * frequency, Y = point.y * frequency, Z = point.z * frequency;
    const float fx = FloorF(X), fy = FloorF(Y), fz = FloorF(Z);
    const int i0 = static_cast<int>(fx) & 255, j0 = static_cast<int>(fy) & 255, k0 = static_cast<int>(fz) & 255;
    const float tx = X - fx, ty = Y - fy, tz = Z - fz;
    const int h0 = hash[i0], h1 = hash[i0 + 1];
    const int h00 = hash[h0 + k0], h10 = hash[h1 + k0], h01 = hash[h0 + k0 + 1], h11 = hash[h1 + k0 + 1];
    const float h000 = static_cast<float>(hash[h00 + j0]), h100 = static_cast<float>(hash[h10 + j0]);
    const float h010 = static_cast<float>(hash[h01 + j0]), h110 = static_cast<float>(hash[h11 + j0]);
    const float h001 = static_cast<float>(hash[h00 + j0 + 1]), h101 = static_cast<float>(hash[h10 + j0 + 1]);
    const float h011 = static_cast<float>(hash[h01 + j0 + 1]), h111 = static_cast<float>(hash[h11 + j0 + 1]);
    const float u = Smooth(tx), v = Smooth(tz), w = Smooth(ty);
    const float du = SmoothDerivative(tx), dv = SmoothDerivative(tz), dw = SmoothDerivative(ty);
    const float a = h000, b = h100 - h000, c = h010 - h000, d = h001 - h000;
    const float e = h110 - h010 - h100 + h000, f = h101 - h001 - h100 + h000, g = h011 - h001 - h010 + h000;
    const float h = h111 - h011 - h101 + h001 - h110 + h010 + h100 - h000;
    NoiseSample s;
    s.value = (a + b * u + (c + e * u) * v + (d + f * u + (g + h * u) * v) * w) * kValue - 1.0f;
    s.derivative = {du * (b + e * v + (f + h * v) * w) * frequency * kValue,
                    dw * (d + f * u + (g + h * u) * v) * frequency * kValue,
                    dv * (c + e * u + (g + h * u) * w) * frequency * kValue};
    return s;
}

NoiseSample NoiseGenerator::Perlin2D(Vector3 point, float frequency) {
    const float X = point.x * frequency, Z = point.z * frequency;
    const float fx = FloorF(X), fz = FloorF(Z);
    const int i0 = static_cast<int>(fx) & 255, k0 = static_cast<int>(fz) & 255;
    const float tx0 = X - fx, tz0 = Z - fz;
    const float tx1 = tx0 - 1.0f, tz1 = tz0 - 1.0f;
    const int h0 = hash[i0], h1 = hash[i0 + 1];
    const Vector2 g00 = gradients2D[hash[h0 + k0] & 7], g10 = gradients2D[hash[h1 + k0] & 7];
    const Vector2 g01 = gradients2D[hash[h0 + k0 + 1] & 7], g11 = gradients2D[hash[h1 + k0 + 1] & 7];
    const float v00 = Dot(g00, tx0, tz0), v10 = Dot(g10, tx1, tz0), v01 = Dot(g01, tx0, tz1), v11 = Dot(g11, tx1, tz1);
    const float u = Smooth(tx0), v = Smooth(tz0), du = SmoothDerivative(tx0), dv = SmoothDerivative(tz0);
    const float a = v00, b = v10 - v00, c = v01 - v00, d = v11 - v01 - v10 + v00;
    const float gx = g00.x + (g10.x - g00.x) * u + ((g01.x - g00.x) + (g11.x - g01.x - g10.x + g00.x) * u) * v;
    const float gz = g00.y + (g10.y - g00.y) * u + ((g01.y - g00.y) + (g11.y - g01.y - g10.y + g00.y) * u) * v;
    NoiseSample s;
    s.value = (a + b * u + (c + d * u) * v) * sqr2;
    s.derivative = {(gx + (b + d * v) * du) * frequency * sqr2, 0.0f, (gz + (c + d * u) * dv) * frequency * sqr2};
    return s;
}

namespace {
// Four single-precision lanes (SSE on x86-64; generic vectors elsewhere). Each lane operation is
// the same IEEE operation the scalar expression it replaces performs, in the same order, so
// every lane computes exactly the bits of that expression.
typedef float Lanes4 __attribute__((vector_size(16)));
typedef int Ints4 __attribute__((vector_size(16)));

// gradients3D padded to four lanes; the fourth lane is replaced by the corner value.
alignas(16) constexpr float kGradients3D4[16][4] = {{1, 1, 0, 0}, {-1, 1, 0, 0}, {1, -1, 0, 0}, {-1, -1, 0, 0},
                                                    {1, 0, 1, 0}, {-1, 0, 1, 0}, {1, 0, -1, 0}, {-1, 0, -1, 0},
                                                    {0, 1, 1, 0}, {0, -1, 1, 0}, {0, 1, -1, 0}, {0, -1, -1, 0},
                                                    {1, 1, 0, 0}, {-1, 1, 0, 0}, {0, -1, 1, 0}, {0, -1, -1, 0}};

// The last lattice step and the gradient lookup folded into one load, two rows at a time: entry e
// holds the padded gradients of hash[e + 1] (low four lanes) and of hash[e] (high four lanes), the
// y = 1 and y = 0 corners of a column (16 KiB). The y = 1 row comes first so that the differences
// that go on into h, the longest chain, are in the low half and need no extraction.
struct HashedGradientPairs {
    float rows[512][8];
};
constexpr HashedGradientPairs MakeHashedGradientPairs() {
    HashedGradientPairs t{};
    for (int e = 0; e < 512; e++)
        for (int a = 0; a < 4; a++) {
            t.rows[e][a] = kGradients3D4[kPermutation[(e + 1) & 255] & 15][a];
            t.rows[e][4 + a] = kGradients3D4[kPermutation[e & 255] & 15][a];
        }
    return t;
}
alignas(64) constexpr HashedGradientPairs kHashedGradientPairs = MakeHashedGradientPairs();
// hash[e] as a byte offset into kHashedGradientPairs (32 bytes an entry): the corner columns are
// then addressed by one add each.
struct HashPairOffsets {
    unsigned offset[512];
};
constexpr HashPairOffsets MakeHashPairOffsets() {
    HashPairOffsets t{};
    for (int e = 0; e < 512; e++) t.offset[e] = static_cast<unsigned>(kPermutation[e & 255]) * 32u;
    return t;
}
constexpr HashPairOffsets kHashPairOffsets = MakeHashPairOffsets();
inline Lanes4 GradientRowAt(const char* rows, unsigned byteOffset) {
    return *reinterpret_cast<const Lanes4*>(rows + byteOffset);
}

// Four corners, each (gx, gy, gz, 0): puts each corner's value, Dot(g, offset) = gx·ox + gy·oy +
// gz·oz, into its fourth lane. The products are formed across the corners (one transpose there
// and back) rather than one corner at a time.
inline void CornerValues(Lanes4& c0, Lanes4& c1, Lanes4& c2, Lanes4& c3, Lanes4 ox, Lanes4 oy, Lanes4 oz) {
    const Lanes4 t0 = __builtin_shuffle(c0, c1, Ints4{0, 4, 1, 5}), t1 = __builtin_shuffle(c2, c3, Ints4{0, 4, 1, 5});
    const Lanes4 t2 = __builtin_shuffle(c0, c1, Ints4{2, 6, 3, 7}), t3 = __builtin_shuffle(c2, c3, Ints4{2, 6, 3, 7});
    const Lanes4 gx = __builtin_shuffle(t0, t1, Ints4{0, 1, 4, 5});
    const Lanes4 gy = __builtin_shuffle(t0, t1, Ints4{2, 3, 6, 7});
    const Lanes4 gz = __builtin_shuffle(t2, t3, Ints4{0, 1, 4, 5});
    const Lanes4 dot = gx * ox + gy * oy + gz * oz;
    const Lanes4 zd01 = __builtin_shuffle(gz, dot, Ints4{0, 4, 1, 5}),
                 zd23 = __builtin_shuffle(gz, dot, Ints4{2, 6, 3, 7});
    c0 = __builtin_shuffle(c0, zd01, Ints4{0, 1, 4, 5});
    c1 = __builtin_shuffle(c1, zd01, Ints4{0, 1, 6, 7});
    c2 = __builtin_shuffle(c2, zd23, Ints4{0, 1, 4, 5});
    c3 = __builtin_shuffle(c3, zd23, Ints4{0, 1, 6, 7});
}

// A corner column: the rows of its y = 1 and y = 0 corners, one entry of kHashedGradientPairs, in
// the low and high half of eight lanes (one load). Passed by reference only, so that no function
// takes a 32-byte vector in a register the default build does not have.
typedef float Lanes8 __attribute__((vector_size(32)));
typedef int Ints8 __attribute__((vector_size(32)));
inline void GradientColumnAt(const char* rows, unsigned byteOffset, Lanes8& v) {
    __builtin_memcpy(&v, rows + byteOffset, sizeof v);
}
// Four corner columns, each row (gx, gy, gz, 0): puts each corner's value, Dot(g, offset) =
// gx·ox + gy·oy + gz·oz, into its row's fourth lane. The products are formed across the corners
// (one transpose there and back, within each half, so both y layers at once) rather than one
// corner at a time.
inline void ColumnCornerValues(Lanes8& c0, Lanes8& c1, Lanes8& c2, Lanes8& c3, const Lanes8& ox, const Lanes8& oy,
                               const Lanes8& oz) {
    const Lanes8 t0 = __builtin_shuffle(c0, c1, Ints8{0, 8, 1, 9, 4, 12, 5, 13});
    const Lanes8 t1 = __builtin_shuffle(c2, c3, Ints8{0, 8, 1, 9, 4, 12, 5, 13});
    const Lanes8 t2 = __builtin_shuffle(c0, c1, Ints8{2, 10, 3, 11, 6, 14, 7, 15});
    const Lanes8 t3 = __builtin_shuffle(c2, c3, Ints8{2, 10, 3, 11, 6, 14, 7, 15});
    const Lanes8 gx = __builtin_shuffle(t0, t1, Ints8{0, 1, 8, 9, 4, 5, 12, 13});
    const Lanes8 gy = __builtin_shuffle(t0, t1, Ints8{2, 3, 10, 11, 6, 7, 14, 15});
    const Lanes8 gz = __builtin_shuffle(t2, t3, Ints8{0, 1, 8, 9, 4, 5, 12, 13});
    const Lanes8 dot = gx * ox + gy * oy + gz * oz;
    const Lanes8 zd01 = __builtin_shuffle(gz, dot, Ints8{0, 8, 1, 9, 4, 12, 5, 13});
    const Lanes8 zd23 = __builtin_shuffle(gz, dot, Ints8{2, 10, 3, 11, 6, 14, 7, 15});
    c0 = __builtin_shuffle(c0, zd01, Ints8{0, 1, 8, 9, 4, 5, 12, 13});
    c1 = __builtin_shuffle(c1, zd01, Ints8{0, 1, 10, 11, 4, 5, 14, 15});
    c2 = __builtin_shuffle(c2, zd23, Ints8{0, 1, 8, 9, 4, 5, 12, 13});
    c3 = __builtin_shuffle(c3, zd23, Ints8{0, 1, 10, 11, 4, 5, 14, 15});
}
inline Lanes4 Low(const Lanes8& v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
inline Lanes4 High(const Lanes8& v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }

}  // namespace

const float (*NoiseGenerator::PaddedGradients3D())[4] { return kGradients3D4; }

namespace {
// The point and the sample travel as register types: (x, y) and z, and (value, dx) and (dy, dz),
// in the very registers a Vector3 argument and a NoiseSample result use. Given the structures
// themselves, the compiler moves them through stack slots, on the dependent chain of every call.
typedef float Lanes2 __attribute__((vector_size(8)));
struct SampleLanes {
    Lanes2 valueDx, dyDz;
};
static_assert(sizeof(Vector3) == 12 && sizeof(NoiseSample) == sizeof(SampleLanes));
using Perlin3DForm = NoiseSample (*)(Lanes2 xy, float z, float frequency);

// kColumns: each corner column's two rows as one eight-lane vector (AVX; without it the compiler
// splits eight lanes clumsily), else the rows as four-lane vectors. The same bits either way.
template <bool kColumns>
inline __attribute__((always_inline)) NoiseSample Perlin3DBody(Lanes2 xy, float z, float frequency) {
    using NG = NoiseGenerator;
    const float X = xy[0] * frequency, Y = xy[1] * frequency, Z = z * frequency;
    // floor converted to the 32-bit lattice coordinate; the fraction is taken before masking
    int xi, yi, zi;
    if constexpr (kColumns) {  // the eight-lane form runs where AVX2, and so SSE4.1, is there
        xi = FloorToIntRounded(X), yi = FloorToIntRounded(Y), zi = FloorToIntRounded(Z);
    } else {
        xi = FloorToInt(X), yi = FloorToInt(Y), zi = FloorToInt(Z);
    }
    // Unsigned lattice indices (all in 0..511): no sign extension before each table load.
    const unsigned i0 = static_cast<unsigned>(xi) & 255u, j0 = static_cast<unsigned>(yi) & 255u;
    const unsigned k0 = static_cast<unsigned>(zi) & 255u;
    const float tx0 = X - static_cast<float>(xi), ty0 = Y - static_cast<float>(yi), tz0 = Z - static_cast<float>(zi);
    auto hashAt = [](unsigned index) { return static_cast<unsigned>(NG::hash[index]); };
    const size_t h0 = hashAt(i0), h1 = hashAt(i0 + 1);
    // hash[hXZ + k0] as byte offsets into kHashedGradientPairs: at j0 on, each is the column of the
    // gradients of hash[hash[hXZ + k0] + j0] and of j0 + 1. The tables are offset by k0 and j0
    // before the hashes arrive, so that no add waits for them.
    const unsigned* rowOfK = kHashPairOffsets.offset + k0;
    const char* rowsJ = reinterpret_cast<const char*>(kHashedGradientPairs.rows) + j0 * 32u;
    const unsigned r00 = rowOfK[h0], r10 = rowOfK[h1], r01 = rowOfK[h0 + 1], r11 = rowOfK[h1 + 1];
    // Smooth and SmoothDerivative of (tx, tz, ty) side by side, term for term as the scalar ones.
    const Lanes4 t = {tx0, tz0, ty0, 0.0f};
    Lanes4 sm, sd;                    // (u, v, w) and (du, dv, dw)
    [[maybe_unused]] Lanes8 smooth8;  // (sm | sd) in the eight-lane form
    if constexpr (kColumns) {
        // Both polynomials in one pass over eight lanes, (t·t·t)·(t·(t·6 - 15) + 10) low and
        // (30·t·t)·(t·(t - 2) + 1) high: t·1 and 30·t·t are the very operations of the scalar
        // forms (products commute exactly), so each half keeps its bits.
        const Lanes8 t2 = __builtin_shufflevector(t, t, 0, 1, 2, 3, 0, 1, 2, 3);
        const Lanes8 lead = t2 * __builtin_shufflevector(t, Lanes4{30.0f, 30.0f, 30.0f, 30.0f}, 0, 1, 2, 3, 4, 5, 6, 7);
        const Lanes8 inner = t2 * (t2 * Lanes8{6, 6, 6, 6, 1, 1, 1, 1} - Lanes8{15, 15, 15, 15, 2, 2, 2, 2}) +
                             Lanes8{10, 10, 10, 10, 1, 1, 1, 1};
        smooth8 = lead * t2 * inner;
        sm = Low(smooth8), sd = High(smooth8);
    } else {
        sm = t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
        sd = 30.0f * t * t * (t * (t - 2.0f) + 1.0f);
    }
    const Lanes4 u = __builtin_shuffle(sm, Ints4{0, 0, 0, 0}), v = __builtin_shuffle(sm, Ints4{1, 1, 1, 1});
    const Lanes4 w = __builtin_shuffle(sm, Ints4{2, 2, 2, 2});
    // One combination over the corners gives the gradient interpolation G in lanes x, y, z and
    // the value in the fourth lane:
    //   R = A + B·u + (C + E·u)·v + (D + F·u + (G + H·u)·v)·w
    // with the coefficients A..H (a..h in their fourth lanes), through named steps whose fourth lanes
    // are also parts of the derivative terms
    //   du·(b + e·v + (f + h·v)·w), dw·(d + f·u + (g + h·u)·v), dv·(c + e·u + (g + h·u)·w).
    Lanes4 R, DFuGHuv, termX, termZ;  // DFuGHuv = D + F·u + (G + H·u)·v; termX, termZ below
    if constexpr (kColumns) {
        // cXZ: the corner column at offsets x, z, (y = 1 | y = 0)
        Lanes8 c00, c10, c01, c11;
        GradientColumnAt(rowsJ, r00, c00), GradientColumnAt(rowsJ, r10, c10);
        GradientColumnAt(rowsJ, r01, c01), GradientColumnAt(rowsJ, r11, c11);
        // t0 or t1 = t0 - 1 by corner, as one subtraction from the broadcast fraction (t0 - 0 is t0
        // exactly, -0 included)
        const Lanes8 ox = tx0 - Lanes8{0, 1, 0, 1, 0, 1, 0, 1}, oz = tz0 - Lanes8{0, 0, 1, 1, 0, 0, 1, 1};
        const Lanes8 oy = ty0 - Lanes8{1, 1, 1, 1, 0, 0, 0, 0};
        ColumnCornerValues(c00, c10, c01, c11, ox, oy, oz);
        // Column-wise differences do both layers at once: their y = 1 halves are the first steps of
        // f, g and h, which go on with the y = 0 rows in the same left-to-right order
        //   (c101 - c001 | b), (c011 - c001 | c), (c111 - c011 - c101 + c001 | e)
        const Lanes8 bx = c10 - c00, cx = c01 - c00, ex = c11 - c01 - c10 + c00;
        // The coefficients in pairs (D | A), (F | B), (G | C), (H | E): the remaining steps take the
        // y = 0 rows moved to the low half, with +0 (subtracted) or -0 (added) in the high half,
        // which leaves it exactly as it is (x - +0 = x + -0 = x for every x, -0 included).
        constexpr Lanes8 kNegativeZero = {-0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f};
#define TARNWELL_LOW_PLUS(c) __builtin_shufflevector(c, Lanes8{}, 4, 5, 6, 7, 8, 9, 10, 11)
#define TARNWELL_LOW_MINUS(c) __builtin_shufflevector(c, kNegativeZero, 4, 5, 6, 7, 8, 9, 10, 11)
        const Lanes8 p000 = TARNWELL_LOW_PLUS(c00), m000 = TARNWELL_LOW_MINUS(c00);
        const Lanes8 DA = c00 - p000;
        const Lanes8 FB = bx - TARNWELL_LOW_PLUS(c10) + m000;
        const Lanes8 GC = cx - TARNWELL_LOW_PLUS(c01) + m000;
        const Lanes8 HE = ex - TARNWELL_LOW_PLUS(c11) + TARNWELL_LOW_MINUS(c01) + TARNWELL_LOW_MINUS(c10) - p000;
#undef TARNWELL_LOW_PLUS
#undef TARNWELL_LOW_MINUS
        // Both brackets of R at once, and the steps of the derivative terms
        const Lanes8 u8 = __builtin_shufflevector(smooth8, smooth8, 0, 0, 0, 0, 0, 0, 0, 0);
        const Lanes8 v8 = __builtin_shufflevector(smooth8, smooth8, 1, 1, 1, 1, 1, 1, 1, 1);
        const Lanes8 GHuCEu = GC + HE * u8;                  // (G + H·u | C + E·u)
        const Lanes8 brackets = DA + FB * u8 + GHuCEu * v8;  // (D + F·u + (G + H·u)·v | A + B·u + (C + E·u)·v)
        const Lanes8 FHvBEv = FB + HE * v8;                  // (F + H·v | B + E·v)
        DFuGHuv = Low(brackets);
        R = High(brackets) + DFuGHuv * w;
        termX = High(FHvBEv) + Low(FHvBEv) * w;  // B + E·v + (F + H·v)·w
        termZ = High(GHuCEu) + Low(GHuCEu) * w;  // C + E·u + (G + H·u)·w
    } else {
        const float tx1 = tx0 - 1.0f, ty1 = ty0 - 1.0f, tz1 = tz0 - 1.0f;
        // cXZY: corner offsets along x, z, y
        Lanes4 c000 = GradientRowAt(rowsJ + 16, r00), c100 = GradientRowAt(rowsJ + 16, r10);
        Lanes4 c010 = GradientRowAt(rowsJ + 16, r01), c110 = GradientRowAt(rowsJ + 16, r11);
        Lanes4 c001 = GradientRowAt(rowsJ, r00), c101 = GradientRowAt(rowsJ, r10);
        Lanes4 c011 = GradientRowAt(rowsJ, r01), c111 = GradientRowAt(rowsJ, r11);
        const Lanes4 ox = {tx0, tx1, tx0, tx1}, oz = {tz0, tz0, tz1, tz1};
        CornerValues(c000, c100, c010, c110, ox, Lanes4{ty0, ty0, ty0, ty0}, oz);
        CornerValues(c001, c101, c011, c111, ox, Lanes4{ty1, ty1, ty1, ty1}, oz);
        const Lanes4 A = c000, B = c100 - c000, C = c010 - c000, D = c001 - c000;
        const Lanes4 E = c110 - c010 - c100 + c000, F = c101 - c001 - c100 + c000, G = c011 - c001 - c010 + c000;
        const Lanes4 H = c111 - c011 - c101 + c001 - c110 + c010 + c100 - c000;
        const Lanes4 CEu = C + E * u, GHu = G + H * u;
        DFuGHuv = D + F * u + GHu * v;
        termX = B + E * v + (F + H * v) * w;
        termZ = CEu + GHu * w;
        R = A + B * u + CEu * v + DFuGHuv * w;
    }
    // the three fourth lanes side by side, (x, y, z)
    const Lanes4 xyTerms = __builtin_shuffle(termX, DFuGHuv, Ints4{2, 6, 3, 7});  // (., ., x, y)
    const Lanes4 terms = __builtin_shuffle(xyTerms, termZ, Ints4{2, 3, 7, 7});
    const Lanes4 Dd = __builtin_shuffle(sd, Ints4{0, 2, 1, 1});  // du, dw, dv
    const Lanes4 out = (R + Dd * terms) * frequency;
    const Lanes4 sample = __builtin_shuffle(out, R, Ints4{7, 0, 1, 2});  // value, dx, dy, dz
    // as the two halves NoiseSample's result registers hold (the copy compiles to nothing)
    const SampleLanes r{__builtin_shufflevector(sample, sample, 0, 1), __builtin_shufflevector(sample, sample, 2, 3)};
    NoiseSample s;
    std::memcpy(static_cast<void*>(&s), &r, sizeof s);
    return s;
}

// The hottest method (the height field). Its eight-lane form is built for AVX2 and chosen at
// start-up where the processor has it: same operations, no fused multiply-add
// (-ffp-contract=off), same bits. Chosen by a static initialiser rather than by the loader, which
// runs before a sanitizer's runtime is up; until then (and elsewhere) the four-lane form runs.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define TARNWELL_HOT_OPTIONS __attribute__((optimize("schedule-insns", "sched-pressure")))
// The eight-lane form runs in the order it is written, scheduled neither before register
// allocation (which spilled here) nor after: measured 1-2 % faster than either scheduled order.
__attribute__((optimize("no-schedule-insns2"))) __attribute__((target("avx2"))) NoiseSample Perlin3DColumns(
    Lanes2 xy, float z, float frequency) {
    return Perlin3DBody<true>(xy, z, frequency);
}
#else
#define TARNWELL_HOT_OPTIONS
#endif
TARNWELL_HOT_OPTIONS NoiseSample Perlin3DRows(Lanes2 xy, float z, float frequency) {
    return Perlin3DBody<false>(xy, z, frequency);
}
Perlin3DForm gPerlin3D = &Perlin3DRows;
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
[[maybe_unused]] const bool kPerlin3DChosen = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) gPerlin3D = &Perlin3DColumns;
    return true;
}();
#endif
#undef TARNWELL_HOT_OPTIONS
}  // namespace

// The copies cost nothing: the values are in the right registers already.
NoiseSample NoiseGenerator::Perlin3D(Vector3 point, float frequency) {
    Lanes2 xy;
    std::memcpy(&xy, &point, sizeof xy);
    return gPerlin3D(xy, point.z, frequency);
}

NoiseSample NoiseGenerator::Perlin3DFourLane(Vector3 point, float frequency) {
    Lanes2 xy;
    std::memcpy(&xy, &point, sizeof xy);
    return Perlin3DRows(xy, point.z, frequency);
}

NoiseSample NoiseGenerator::SimplexValue2DPart(Vector3 point, int c1, int c2) {
    const float t = static_cast<float>(WrappingSum(c1, c2)) * squaresToTriangles;
    const float dx = point.x - static_cast<float>(c1) + t, dz = point.z - static_cast<float>(c2) + t;
    const float r = 0.5f - dx * dx - dz * dz;
    NoiseSample s;
    if (r > 0.0f) {
        const float h = static_cast<float>(hash[(c2 + hash[c1 & 255]) & 255]);
        const float r2 = r * r;
        const float m = -6.0f * r2 * h;
        s.value = r2 * r * h;
        s.derivative = {dx * m, 0.0f, dz * m};
    }
    return s;
}

NoiseSample NoiseGenerator::Simplex2DPart(Vector3 point, int c1, int c2) {
    const float t = static_cast<float>(WrappingSum(c1, c2)) * squaresToTriangles;
    const float dx = point.x - static_cast<float>(c1) + t, dz = point.z - static_cast<float>(c2) + t;
    const float r = 0.5f - dx * dx - dz * dz;
    NoiseSample s;
    if (r > 0.0f) {
        const Vector2 g = gradients2D[hash[(c2 + hash[c1 & 255]) & 255] & 7];
        const float q = g.x * dx + g.y * dz;
        const float r2 = r * r, r3 = r2 * r;
        const float m = -6.0f * r2 * q;
        s.value = r3 * q;
        s.derivative = {dx * m + r3 * g.x, 0.0f, dz * m + r3 * g.y};
    }
    return s;
}

NoiseSample NoiseGenerator::SimplexValue3DPart(Vector3 point, int c1, int c2, int c3) {
    const float t = static_cast<float>(WrappingSum(c1, WrappingSum(c2, c3))) * 0.16666667f;
    const float dx = point.x - static_cast<float>(c1) + t, dz = point.z - static_cast<float>(c2) + t;
    const float dy = point.y - static_cast<float>(c3) + t;
    const float r = 0.5f - dx * dx - dy * dy - dz * dz;
    NoiseSample s;
    if (r > 0.0f) {
        const float h = static_cast<float>(hash[(c3 + hash[(c2 + hash[c1 & 255]) & 255]) & 255]);
        const float r2 = r * r;
        const float m = -6.0f * r2 * h;
        s.value = r2 * r * h;
        s.derivative = {dx * m, dy * m, dz * m};
    }
    return s;
}

NoiseSample NoiseGenerator::Simplex3DPart(Vector3 point, int c1, int c2, int c3) {
    const float t = static_cast<float>(WrappingSum(c1, WrappingSum(c2, c3))) * 0.16666667f;
    const float dx = point.x - static_cast<float>(c1) + t, dz = point.z - static_cast<float>(c2) + t;
    const float dy = point.y - static_cast<float>(c3) + t;
    const float r = 0.5f - dx * dx - dy * dy - dz * dz;
    NoiseSample s;
    if (r > 0.0f) {
        const Vector3 g = simplexGradients3D[hash[(c3 + hash[(c2 + hash[c1 & 255]) & 255]) & 255] & 31];
        const float q = g.x * dx + g.y * dy + g.z * dz;
        const float r2 = r * r, r3 = r2 * r;
        const float m = -6.0f * r2 * q;
        s.value = r3 * q;
        s.derivative = {dx * m + r3 * g.x, dy * m + r3 * g.y, dz * m + r3 * g.z};
    }
    return s;
}

namespace {
// Corner choice of the 2D simplex methods; `Part` is one of the two part functions.
template <NoiseSample (*Part)(Vector3, int, int)>
NoiseSample Simplex2DSum(Vector3 scaled) {
    const float s = (scaled.x + scaled.z) * NoiseGenerator::trianglesToSquares;
    const float xs = scaled.x + s, zs = scaled.z + s;
    const float fx = FloorF(xs), fz = FloorF(zs);
    const int c1 = static_cast<int>(fx), c2 = static_cast<int>(fz);
    NoiseSample sum = Part(scaled, c1, c2) + Part(scaled, c1 + 1, c2 + 1);
    if (xs - fx >= zs - fz)
        sum = sum + Part(scaled, c1 + 1, c2);
    else
        sum = sum + Part(scaled, c1, c2 + 1);
    return sum;
}

template <NoiseSample (*Part)(Vector3, int, int, int)>
NoiseSample Simplex3DSum(Vector3 scaled) {
    const float s = (scaled.x + scaled.y + scaled.z) * 0.33333334f;
    const float xs = scaled.x + s, zs = scaled.z + s, ys = scaled.y + s;
    const float fx = FloorF(xs), fz = FloorF(zs), fy = FloorF(ys);
    const int c1 = static_cast<int>(fx), c2 = static_cast<int>(fz), c3 = static_cast<int>(fy);
    const float A = xs - fx, B = zs - fz, C = ys - fy;
    NoiseSample sum = Part(scaled, c1, c2, c3) + Part(scaled, c1 + 1, c2 + 1, c3 + 1);
    if (A >= B) {
        if (A >= C) {
            sum = sum + Part(scaled, c1 + 1, c2, c3);
            sum = sum + (B >= C ? Part(scaled, c1 + 1, c2 + 1, c3) : Part(scaled, c1 + 1, c2, c3 + 1));
        } else {
            sum = sum + Part(scaled, c1, c2, c3 + 1);
            sum = sum + Part(scaled, c1 + 1, c2, c3 + 1);
        }
    } else {
        if (B >= C) {
            sum = sum + Part(scaled, c1, c2 + 1, c3);
            sum = sum + (A >= C ? Part(scaled, c1 + 1, c2 + 1, c3) : Part(scaled, c1, c2 + 1, c3 + 1));
        } else {
            sum = sum + Part(scaled, c1, c2, c3 + 1);
            sum = sum + Part(scaled, c1, c2 + 1, c3 + 1);
        }
    }
    return sum;
}

// Scales the derivative by the frequency first, then the whole sample by `scale`.
NoiseSample Finish(NoiseSample sum, float frequency, float scale, float bias) {
    NoiseSample s;
    s.value = sum.value * scale - bias;
    s.derivative = {sum.derivative.x * frequency * scale, sum.derivative.y * frequency * scale,
                    sum.derivative.z * frequency * scale};
    return s;
}
}  // namespace

NoiseSample NoiseGenerator::SimplexValue2D(Vector3 point, float frequency) {
    const Vector3 p{point.x * frequency, point.y * frequency, point.z * frequency};
    return Finish(Simplex2DSum<&SimplexValue2DPart>(p), frequency, kSimplexValue, 1.0f);
}

NoiseSample NoiseGenerator::Simplex2D(Vector3 point, float frequency) {
    const Vector3 p{point.x * frequency, point.y * frequency, point.z * frequency};
    return Finish(Simplex2DSum<&Simplex2DPart>(p), frequency, simplexScale2D, 0.0f);
}

NoiseSample NoiseGenerator::SimplexValue3D(Vector3 point, float frequency) {
    const Vector3 p{point.x * frequency, point.y * frequency, point.z * frequency};
    return Finish(Simplex3DSum<&SimplexValue3DPart>(p), frequency, kSimplexValue, 1.0f);
}

NoiseSample NoiseGenerator::Simplex3D(Vector3 point, float frequency) {
    const Vector3 p{point.x * frequency, point.y * frequency, point.z * frequency};
    return Finish(Simplex3DSum<&Simplex3DPart>(p), frequency, simplexScale3D, 0.0f);
}

NoiseSample NoiseGenerator::Sum(NoiseMethod method, Vector3 point, float frequency, int octaves, float lacunarity,
                                float persistence) {
    NoiseSample sum = method(point, frequency);
    float amplitude = 1.0f, range = 1.0f;
    octaves = std::min(octaves, maxOctaves);
    for (int o = 1; o < octaves; o++) {
        frequency *= lacunarity;
        amplitude *= persistence;
        range += amplitude;
        sum = sum + method(point, frequency) * amplitude;
    }
    NoiseSample result = sum * (1.0f / range);
    result.value = std::clamp(result.value, -1.0f, 1.0f);
    return result;
}

}  // namespace Tarnwell
