// Batch noise: the scalar methods of NoiseGenerator.cpp evaluated lane-wise with Highway, with
// run-time selection of the instruction set. Every expression mirrors the scalar one operation
// for operation (same order, no fused multiply-add; built with -ffp-contract=off), so each lane
// returns exactly the scalar bits. Keep the two files in step when changing either. The lattice
// and simplex hashes are walked with scalar loads per lane (see LatticeWalk), not gathered.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "terrain/NoiseBatch.cpp"
#include <hwy/foreach_target.h>  // re-includes this file once per target
#include <hwy/highway.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "terrain/NoiseGenerator.h"

#ifndef TARNWELL_NOISE_BATCH_TABLES
#define TARNWELL_NOISE_BATCH_TABLES
// The block driver's code generation (GCC): no auto-vectorisation (it would fold the scalar walk
// into lane extracts and inserts) and scheduling before register allocation. Other compilers
// take the defaults.
#if defined(__GNUC__) && !defined(__clang__)
#define TARNWELL_BLOCK_DRIVER_OPTIONS \
    __attribute__((optimize("no-tree-vectorize", "no-tree-slp-vectorize", "schedule-insns", "sched-pressure")))
#else
#define TARNWELL_BLOCK_DRIVER_OPTIONS
#endif
namespace Tarnwell::batch_detail {
// Gradient tables split by component, for in-register lookups (gathers on narrow targets).
struct Tables {
    float g2x[16], g2z[16];  // 8 entries, repeated to fill a 16-lane register
    float g3x[16], g3y[16], g3z[16];
    float s3x[32], s3y[32], s3z[32];
    // hash pairs for scalar lattice walks: hash[e] in the low byte, hash[e + 1] in the high one.
    uint32_t pair8[512];
    // The last step of the 3D gradient walk: the gradient indices of hash[e] and hash[e + 1] in
    // bytes 3 and 2 (each word is one operation away from the byte-table selectors of its two
    // corners), and in bits 0..11 the components of both gradients as two-bit codes (0: 0,
    // 1: +1, 2: -1), x, y, z of hash[e] from bit 0 up, then those of hash[e + 1]: a lane
    // permute reads a code from the lowest two bits as the component itself.
    uint32_t select8[512];
    // The 2D lattice walk in one load: entry (i << 8 | k) holds the corner hashes
    // hash[hash[i + a] + k + b], (a, b) = (0, 0) in byte 0, (0, 1) in byte 1, (1, 0) in byte 2
    // and (1, 1) in byte 3, the two words of the walk side by side (256 KiB; one load a lane
    // instead of three, two of them dependent).
    uint32_t columns8[256 * 256];
    // gradients3D components as the top byte of a float half their size (0x3F: 0.5, 0xBF: -0.5,
    // 0: 0), one 16-entry byte table per component for in-register lookups.
    alignas(16) uint8_t g3top[3][16];
    // Out of line: inlined, its loops would take part in the register allocation of every block
    // driver that reads the tables.
#if defined(__GNUC__)
    __attribute__((noinline, cold))
#endif
    Tables() {
        for (int i = 0; i < 512; i++) {
            const uint32_t h0 = static_cast<uint32_t>(NoiseGenerator::hash[i]);
            const uint32_t h1 = static_cast<uint32_t>(NoiseGenerator::hash[(i + 1) & 511]);
            pair8[i] = h0 | h1 << 8;
            uint32_t codes = 0;
            for (int corner = 0; corner < 2; corner++) {
                const auto& g = NoiseGenerator::gradients3D[(corner == 0 ? h0 : h1) & 15u];
                const float comp[3] = {g.x, g.y, g.z};
                for (int a = 0; a < 3; a++) {
                    const uint32_t code = comp[a] > 0.0f ? 1u : comp[a] < 0.0f ? 2u : 0u;
                    codes |= code << (2 * (3 * corner + a));
                }
            }
            select8[i] = (h0 & 15u) << 24 | (h1 & 15u) << 16 | codes;
        }
        for (uint32_t i = 0; i < 256; i++) {
            const uint32_t h0 = static_cast<uint32_t>(NoiseGenerator::hash[i]);
            const uint32_t h1 = static_cast<uint32_t>(NoiseGenerator::hash[i + 1]);
            for (uint32_t k = 0; k < 256; k++) {
                auto at = [](uint32_t e) { return static_cast<uint32_t>(NoiseGenerator::hash[e]); };
                columns8[i << 8 | k] = at(h0 + k) | at(h0 + k + 1) << 8 | at(h1 + k) << 16 | at(h1 + k + 1) << 24;
            }
        }
        for (int i = 0; i < 16; i++) {
            const float g[3] = {NoiseGenerator::gradients3D[i].x, NoiseGenerator::gradients3D[i].y,
                                NoiseGenerator::gradients3D[i].z};
            for (int a = 0; a < 3; a++) g3top[a][i] = g[a] > 0.0f ? 0x3F : g[a] < 0.0f ? 0xBF : 0x00;
        }
        for (int i = 0; i < 16; i++) {
            g2x[i] = NoiseGenerator::gradients2D[i & 7].x;
            g2z[i] = NoiseGenerator::gradients2D[i & 7].y;
        }
        for (int i = 0; i < 16; i++) {
            g3x[i] = NoiseGenerator::gradients3D[i].x;
            g3y[i] = NoiseGenerator::gradients3D[i].y;
            g3z[i] = NoiseGenerator::gradients3D[i].z;
        }
        for (int i = 0; i < 32; i++) {
            s3x[i] = NoiseGenerator::simplexGradients3D[i].x;
            s3y[i] = NoiseGenerator::simplexGradients3D[i].y;
            s3z[i] = NoiseGenerator::simplexGradients3D[i].z;
        }
    }
};
inline const Tables& GetTables() {
    static const Tables tables;
    return tables;
}
}  // namespace Tarnwell::batch_detail
#endif

HWY_BEFORE_NAMESPACE();
namespace Tarnwell {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<float>;
using DI = hn::RebindToSigned<D>;
using V = hn::Vec<D>;
using VI = hn::Vec<DI>;

struct SampleV {
    V value, dx, dy, dz;
};

struct Ctx {
    D d;
    DI di;
    const batch_detail::Tables* t;
    VI mask255, one_i;
    V zero, one, two, six, ten, fifteen, thirty, half, minusSix;
    explicit Ctx(const batch_detail::Tables* tables)
        : t(tables),
          mask255(hn::Set(di, 255)),
          one_i(hn::Set(di, 1)),
          zero(hn::Zero(d)),
          one(hn::Set(d, 1.0f)),
          two(hn::Set(d, 2.0f)),
          six(hn::Set(d, 6.0f)),
          ten(hn::Set(d, 10.0f)),
          fifteen(hn::Set(d, 15.0f)),
          thirty(hn::Set(d, 30.0f)),
          half(hn::Set(d, 0.5f)),
          minusSix(hn::Set(d, -6.0f)) {}

    static constexpr size_t kLanes = hn::MaxLanes(D());

    // Truncation to int as the processor does it, as the scalar form's casts compile: out of range
    // gives INT_MIN on x86 (Highway's own conversion spends four more operations to saturate).
    // The emulated targets on x86 give the same INT_MIN (the scalar form runs on the processor's
    // own conversion there); elsewhere the scalar cast and Highway's conversion both saturate.
    VI ToInt(V v) const {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
        return VI{_mm512_cvttps_epi32(v.raw)};
#elif HWY_TARGET == HWY_AVX2
        return VI{_mm256_cvttps_epi32(v.raw)};
#elif HWY_TARGET == HWY_SSE4 || HWY_TARGET == HWY_SSSE3
        return VI{_mm_cvttps_epi32(v.raw)};
#elif HWY_ARCH_X86
        const auto inRange = hn::RebindMask(di, hn::Abs(v) < hn::Set(d, 2147483648.0f));  // false for NaN
        return hn::IfThenElse(inRange, hn::ConvertTo(di, v), hn::Set(di, INT32_MIN));
#else
        return hn::ConvertTo(di, v);
#endif
    }
    VI FloorToInt(V v) const { return ToInt(hn::Floor(v)); }
    // floor through the integer lattice coordinate, as the scalar form does (-0 becomes +0).
    V Fl(V v) const { return hn::ConvertTo(d, FloorToInt(v)); }
    // Small gradient tables are looked up with in-register permutes where the register holds
    // them; gathers are slow on some cores. Indices are already masked to the table size.
    V Lookup8(const float* table16, VI idx) const {
        if constexpr (kLanes >= 8) {
            return hn::TableLookupLanes(hn::LoadU(d, table16), hn::IndicesFromVec(d, idx));
        } else {
            return hn::GatherIndex(d, table16, idx);
        }
    }
    V Lookup16(const float* table, VI idx) const {
        if constexpr (kLanes == 16) {
            return hn::TableLookupLanes(hn::LoadU(d, table), hn::IndicesFromVec(d, idx));
        } else if constexpr (kLanes == 8) {
            const auto low = hn::IndicesFromVec(d, hn::And(idx, hn::Set(di, 7)));
            const V lo = hn::TableLookupLanes(hn::LoadU(d, table), low);
            const V hi = hn::TableLookupLanes(hn::LoadU(d, table + 8), low);
            // Bit 3 of the index moved to the sign: the blend reads it directly, no compare.
            return hn::IfNegativeThenElse(hn::BitCast(d, hn::ShiftLeft<28>(idx)), hi, lo);
        } else {
            return hn::GatherIndex(d, table, idx);
        }
    }
    V Lookup32(const float* table, VI idx) const {
        if constexpr (kLanes >= 8) {
            const VI low = hn::And(idx, hn::Set(di, 15));
            return hn::IfThenElse(hn::RebindMask(d, hn::TestBit(idx, hn::Set(di, 16))), Lookup16(table + 16, low),
                                  Lookup16(table, low));
        } else {
            return hn::GatherIndex(d, table, idx);
        }
    }
    V G(const float* table, VI idx) const { return hn::GatherIndex(d, table, idx); }
    V Smooth(V t) const { return t * t * t * (t * (t * six - fifteen) + ten); }
    V SmoothDerivative(V t) const { return thirty * t * t * (t * (t - two) + one); }
};

// Lattice walk of the 2D and 3D value and gradient noise, one lane at a time with scalar loads:
// vector gathers are slow on some cores (several times the cost of the same loads done one by
// one). For each lane it stores the hash pairs (hash[h + last], hash[h + last + 1]) of the
// corner columns: two words in 2D (x = 0 and x = 1), four in 3D (xz = 00, 10, 01, 11). P is the
// table of the first steps (columns8 for the 2D lattice walk, which it makes one load a lane;
// pair8 for the others), Q the table of the words of the last one. Indices are 64-bit
// (no zero extension before each load) and the tables are offset by k (and j) once per lane.
// The simplex forms hash a corner as hash[(c2 + hash[c1 & 255]) & 255] (and once more with c3 in
// 3D): the same walk over masked sums, which gives the hashes of the whole cell around (c1, c2[, c3]).
enum class Walk { kLattice2, kLattice3, kSimplex2, kSimplex3 };
template <Walk kWalk>
HWY_INLINE void LatticeWalk(const uint32_t* P, const uint32_t* Q, const int32_t* ib, const int32_t* jb,
                            const int32_t* kb, size_t lanes, uint32_t* r00, uint32_t* r10, uint32_t* r01,
                            uint32_t* r11) {
    auto lane = [&](size_t l) {
        if constexpr (kWalk == Walk::kSimplex2) {
            const uint64_t p0 = P[static_cast<uint32_t>(ib[l])];
            const uint64_t k = static_cast<uint32_t>(kb[l]);
            r00[l] = P[(k + (p0 & 255u)) & 255u];  // corners (c1, c2), (c1, c2 + 1)
            r10[l] = P[(k + (p0 >> 8)) & 255u];    // corners (c1 + 1, c2), (c1 + 1, c2 + 1)
        } else if constexpr (kWalk == Walk::kSimplex3) {
            const uint64_t p0 = P[static_cast<uint32_t>(ib[l])];
            const uint64_t k = static_cast<uint32_t>(kb[l]), j = static_cast<uint32_t>(jb[l]);
            const uint64_t a = P[(k + (p0 & 255u)) & 255u], b = P[(k + (p0 >> 8)) & 255u];
            r00[l] = P[(j + (a & 255u)) & 255u];
            r01[l] = P[(j + (a >> 8)) & 255u];
            r10[l] = P[(j + (b & 255u)) & 255u];
            r11[l] = P[(j + (b >> 8)) & 255u];
        } else if constexpr (kWalk == Walk::kLattice2) {
            (void)Q;
            const uint32_t columns = P[static_cast<uint32_t>(ib[l]) << 8 | static_cast<uint32_t>(kb[l])];
            r00[l] = columns & 0xFFFFu;  // (h00, h01)
            r10[l] = columns >> 16;      // (h10, h11)
        } else {
            const uint64_t p0 = P[static_cast<uint32_t>(ib[l])];
            const uint32_t* Pk = P + static_cast<uint32_t>(kb[l]);
            const uint32_t* Qj = Q + static_cast<uint32_t>(jb[l]);
            const uint64_t a = Pk[p0 & 255u], b = Pk[p0 >> 8];  // (h00, h01), (h10, h11)
            r00[l] = Qj[a & 255u];
            r01[l] = Qj[a >> 8];
            r10[l] = Qj[b & 255u];
            r11[l] = Qj[b >> 8];
        }
    };
    // Unrolled, a walk shares one basic block with the arithmetic that follows; the simplex 3D
    // one stays a loop (unrolled, it costs its driver more in registers than it gains there).
    if constexpr (kWalk != Walk::kSimplex3) {
#pragma GCC unroll 16
        for (size_t l = 0; l < lanes; l++) lane(l);
    } else {
        for (size_t l = 0; l < lanes; l++) lane(l);
    }
}

// Corner gradients of the 3D gradient noise, corners numbered x + 2 z + 4 y (000, 100, 010,
// 110, 001, 101, 011, 111 as offsets along x, z, y).
struct Perlin3DGradients {
    V x[8], y[8], z[8];
};

HWY_INLINE Perlin3DGradients Perlin3DLookup(const Ctx& c, const uint32_t* w00, const uint32_t* w10, const uint32_t* w01,
                                            const uint32_t* w11) {
    // Each word holds the gradient index of the y = 0 corner in byte 3 and of the y = 1 corner in
    // byte 2, and the components of both as two-bit codes below (see select8).
    auto lookupPair = [&](const uint32_t* words, V& x0, V& y0, V& z0, V& x1, V& y1, V& z1) {
        const VI w = hn::LoadU(c.di, reinterpret_cast<const int32_t*>(words));
#if HWY_TARGET == HWY_AVX2
        {
            // In-lane permutes of (+0, 1, -1, +0) by the two-bit codes: the components themselves,
            // with no arithmetic (the values the byte lookups below reach by doubling).
            const __m256 table = _mm256_setr_ps(0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 1.0f, -1.0f, 0.0f);
            auto code = [&](VI sel) { return V{_mm256_permutevar_ps(table, sel.raw)}; };
            x0 = code(w), y0 = code(hn::ShiftRight<2>(w)), z0 = code(hn::ShiftRight<4>(w));
            x1 = code(hn::ShiftRight<6>(w)), y1 = code(hn::ShiftRight<8>(w)), z1 = code(hn::ShiftRight<10>(w));
        }
#elif HWY_TARGET != HWY_SCALAR
        {
            // Byte-table lookups: the selected byte lands in the top byte of each lane, giving
            // +-0.5 or 0; doubling that is exact (+-1, or +0). Selector bytes with bit 7 set read
            // as 0 (the codes in bytes 1 and 0 are masked so).
            using DU8 = hn::Repartition<uint8_t, DI>;
            const DU8 du8;
            const VI high = hn::Set(c.di, 0x00808080);
            const auto s0 = hn::BitCast(du8, hn::Or(w, high));
            const auto s1 = hn::BitCast(du8, hn::Or(hn::ShiftLeft<8>(w), high));
            const auto tx = hn::LoadDup128(du8, c.t->g3top[0]), ty = hn::LoadDup128(du8, c.t->g3top[1]);
            const auto tz = hn::LoadDup128(du8, c.t->g3top[2]);
            const V two = c.two;
            auto one = [&](decltype(tx) table, decltype(s0) sel) {
                const V half = hn::BitCast(c.d, hn::TableLookupBytesOr0(table, sel));
                return half * two;
            };
            x0 = one(tx, s0), y0 = one(ty, s0), z0 = one(tz, s0);
            x1 = one(tx, s1), y1 = one(ty, s1), z1 = one(tz, s1);
        }
#else
        {
            const VI q0 = hn::ShiftRight<24>(w), q1 = hn::And(hn::ShiftRight<16>(w), hn::Set(c.di, 15));
            x0 = c.G(c.t->g3x, q0), y0 = c.G(c.t->g3y, q0), z0 = c.G(c.t->g3z, q0);
            x1 = c.G(c.t->g3x, q1), y1 = c.G(c.t->g3y, q1), z1 = c.G(c.t->g3z, q1);
        }
#endif
    };
    Perlin3DGradients g;
    lookupPair(w00, g.x[0], g.y[0], g.z[0], g.x[4], g.y[4], g.z[4]);
    lookupPair(w10, g.x[1], g.y[1], g.z[1], g.x[5], g.y[5], g.z[5]);
    lookupPair(w01, g.x[2], g.y[2], g.z[2], g.x[6], g.y[6], g.z[6]);
    lookupPair(w11, g.x[3], g.y[3], g.z[3], g.x[7], g.y[7], g.z[7]);
    return g;
}

// What of a vector's arithmetic depends only on its cell and on the fractions along y and z:
// along a row in x within one cell, the same for every vector of the row.
struct Perlin3DCellTerms {
    V gx[8];              // the gradients' x components
    V py[8], pz[8];       // the y and z products of each corner's dot product
    V coefficient[3][8];  // the interpolation coefficients of the gradient, per component
    V v, w, dv, dw;       // the smooth steps along z and y and their derivatives
};

HWY_INLINE void Perlin3DCellInto(const Ctx& c, const Perlin3DGradients& g, V ty0, V tz0, Perlin3DCellTerms& t) {
    const V ty1 = ty0 - c.one, tz1 = tz0 - c.one;
    for (int k = 0; k < 8; k++) {
        t.gx[k] = g.x[k];
        t.py[k] = g.y[k] * (k & 4 ? ty1 : ty0);
        t.pz[k] = g.z[k] * (k & 2 ? tz1 : tz0);
    }
    // The gradient components are small integers, so their coefficients are exact in any order
    // of summation (and a zero is +0 either way): shared differences give the same bits with
    // fewer operations. Only the interpolation itself must keep its order.
    auto coefficients = [&](const V* cg, V* out) {
        const V c000 = cg[0], c100 = cg[1], c010 = cg[2], c110 = cg[3], c001 = cg[4], c101 = cg[5];
        const V c011 = cg[6], c111 = cg[7];
        const V gb = c100 - c000, gc = c010 - c000, gd = c001 - c000;
        const V ge = (c110 - c010) - gb, d1 = c101 - c001, gf = d1 - gb, gg = (c011 - c001) - gc;
        out[0] = c000, out[1] = gb, out[2] = gc, out[3] = gd, out[4] = ge, out[5] = gf, out[6] = gg;
        out[7] = ((c111 - c011) - d1) - ge;
    };
    coefficients(g.x, t.coefficient[0]);
    coefficients(g.y, t.coefficient[1]);
    coefficients(g.z, t.coefficient[2]);
    t.v = c.Smooth(tz0), t.w = c.Smooth(ty0);
    t.dv = c.SmoothDerivative(tz0), t.dw = c.SmoothDerivative(ty0);
}

// The rest, given the fractions along x (each dot product as (x + y) + z, as the scalar form).
HWY_INLINE SampleV Perlin3DAlongX(const Ctx& c, const Perlin3DCellTerms& t, V tx0, V fr) {
    const V tx1 = tx0 - c.one;
    V d[8];
    for (int k = 0; k < 8; k++) d[k] = t.gx[k] * (k & 1 ? tx1 : tx0) + t.py[k] + t.pz[k];
    const V v000 = d[0], v100 = d[1], v010 = d[2], v110 = d[3], v001 = d[4], v101 = d[5], v011 = d[6], v111 = d[7];
    const V u = c.Smooth(tx0), du = c.SmoothDerivative(tx0);
    const V v = t.v, w = t.w, dv = t.dv, dw = t.dw;
    const V a = v000, b = v100 - v000, cc = v010 - v000, dd = v001 - v000;
    const V e = v110 - v010 - v100 + v000, f = v101 - v001 - v100 + v000, g = v011 - v001 - v010 + v000;
    const V h = v111 - v011 - v101 + v001 - v110 + v010 + v100 - v000;
    auto interp = [&](const V* k) {
        return k[0] + k[1] * u + (k[2] + k[4] * u) * v + (k[3] + k[5] * u + (k[6] + k[7] * u) * v) * w;
    };
    const V Gx = interp(t.coefficient[0]), Gy = interp(t.coefficient[1]), Gz = interp(t.coefficient[2]);
    SampleV s;
    s.value = a + b * u + (cc + e * u) * v + (dd + f * u + (g + h * u) * v) * w;
    s.dx = (Gx + du * (b + e * v + (f + h * v) * w)) * fr;
    s.dy = (Gy + dw * (dd + f * u + (g + h * u) * v)) * fr;
    s.dz = (Gz + dv * (cc + e * u + (g + h * u) * w)) * fr;
    return s;
}

// The arithmetic of one vector of points, given the pair words of its lattice walk and the
// points' fractions within their cells (found with the cells, before the walk).
HWY_INLINE SampleV Perlin3DFromWords(const Ctx& c, V x, V y, V z, V fr, const uint32_t* w00, const uint32_t* w10,
                                     const uint32_t* w01, const uint32_t* w11) {
    Perlin3DCellTerms t;
    Perlin3DCellInto(c, Perlin3DLookup(c, w00, w10, w01, w11), y, z, t);
    return Perlin3DAlongX(c, t, x, fr);
}

// Value3D on the same lattice walk: the pair words carry the corner hashes themselves.
HWY_INLINE SampleV Value3DFromWords(const Ctx& c, V x, V y, V z, V fr, const uint32_t* w00, const uint32_t* w10,
                                    const uint32_t* w01, const uint32_t* w11) {
    const V kValue = hn::Set(c.d, 2.0f / 255.0f);
    const V tx = x, ty = y, tz = z;  // the fractions within the cell, as for Perlin3DFromWords
    auto corners = [&](const uint32_t* words, V& y0, V& y1) {
        const VI w = hn::LoadU(c.di, reinterpret_cast<const int32_t*>(words));
        y0 = hn::ConvertTo(c.d, hn::And(w, c.mask255));
        y1 = hn::ConvertTo(c.d, hn::ShiftRight<8>(w));
    };
    V h000, h001, h100, h101, h010, h011, h110, h111;
    corners(w00, h000, h001);
    corners(w10, h100, h101);
    corners(w01, h010, h011);
    corners(w11, h110, h111);
    const V u = c.Smooth(tx), v = c.Smooth(tz), w = c.Smooth(ty);
    const V du = c.SmoothDerivative(tx), dv = c.SmoothDerivative(tz), dw = c.SmoothDerivative(ty);
    const V a = h000, b = h100 - h000, cc = h010 - h000, d = h001 - h000;
    const V e = h110 - h010 - h100 + h000, f = h101 - h001 - h100 + h000, g = h011 - h001 - h010 + h000;
    const V h = h111 - h011 - h101 + h001 - h110 + h010 + h100 - h000;
    SampleV s;
    s.value = (a + b * u + (cc + e * u) * v + (d + f * u + (g + h * u) * v) * w) * kValue - c.one;
    s.dx = du * (b + e * v + (f + h * v) * w) * fr * kValue;
    s.dy = dw * (d + f * u + (g + h * u) * v) * fr * kValue;
    s.dz = dv * (cc + e * u + (g + h * u) * w) * fr * kValue;
    return s;
}

// Value2D and Perlin2D on the 2D lattice walk: words (h00, h01) and (h10, h11).
HWY_INLINE SampleV Value2DFromWords(const Ctx& c, V x, V, V z, V f, const uint32_t* w00, const uint32_t* w10,
                                    const uint32_t*, const uint32_t*) {
    const V kValue = hn::Set(c.d, 2.0f / 255.0f);
    const V tx = x, tz = z;  // the fractions within the cell, as for Perlin3DFromWords
    const VI a0 = hn::LoadU(c.di, reinterpret_cast<const int32_t*>(w00));
    const VI a1 = hn::LoadU(c.di, reinterpret_cast<const int32_t*>(w10));
    const V h00 = hn::ConvertTo(c.d, hn::And(a0, c.mask255)), h01 = hn::ConvertTo(c.d, hn::ShiftRight<8>(a0));
    const V h10 = hn::ConvertTo(c.d, hn::And(a1, c.mask255)), h11 = hn::ConvertTo(c.d, hn::ShiftRight<8>(a1));
    const V u = c.Smooth(tx), v = c.Smooth(tz), du = c.SmoothDerivative(tx), dv = c.SmoothDerivative(tz);
    const V a = h00, b = h10 - h00, cc = h01 - h00, d = h11 - h01 - h10 + h00;
    SampleV s;
    s.value = (a + b * u + (cc + d * u) * v) * kValue - c.one;
    s.dx = (b + d * v) * du * f * kValue;
    s.dy = c.zero;
    s.dz = (cc + d * u) * dv * f * kValue;
    return s;
}

HWY_INLINE SampleV Perlin2DFromWords(const Ctx& c, V x, V, V z, V f, const uint32_t* w00, const uint32_t* w10,
                                     const uint32_t*, const uint32_t*) {
    const V sqr2 = hn::Set(c.d, NoiseGenerator::sqr2);
    const VI m7 = hn::Set(c.di, 7);
    const V tx0 = x, tz0 = z;  // the fractions within the cell
    const V tx1 = tx0 - c.one, tz1 = tz0 - c.one;
    const VI a0 = hn::LoadU(c.di, reinterpret_cast<const int32_t*>(w00));
    const VI a1 = hn::LoadU(c.di, reinterpret_cast<const int32_t*>(w10));
    const VI q00 = hn::And(a0, m7), q01 = hn::And(hn::ShiftRight<8>(a0), m7);
    const VI q10 = hn::And(a1, m7), q11 = hn::And(hn::ShiftRight<8>(a1), m7);
    const V g00x = c.Lookup8(c.t->g2x, q00), g00z = c.Lookup8(c.t->g2z, q00);
    const V g10x = c.Lookup8(c.t->g2x, q10), g10z = c.Lookup8(c.t->g2z, q10);
    const V g01x = c.Lookup8(c.t->g2x, q01), g01z = c.Lookup8(c.t->g2z, q01);
    const V g11x = c.Lookup8(c.t->g2x, q11), g11z = c.Lookup8(c.t->g2z, q11);
    const V v00 = g00x * tx0 + g00z * tz0, v10 = g10x * tx1 + g10z * tz0;
    const V v01 = g01x * tx0 + g01z * tz1, v11 = g11x * tx1 + g11z * tz1;
    const V u = c.Smooth(tx0), v = c.Smooth(tz0), du = c.SmoothDerivative(tx0), dv = c.SmoothDerivative(tz0);
    const V a = v00, b = v10 - v00, cc = v01 - v00, d = v11 - v01 - v10 + v00;
    const V gx = g00x + (g10x - g00x) * u + ((g01x - g00x) + (g11x - g01x - g10x + g00x) * u) * v;
    const V gz = g00z + (g10z - g00z) * u + ((g01z - g00z) + (g11z - g01z - g10z + g00z) * u) * v;
    SampleV s;
    s.value = (a + b * u + (cc + d * u) * v) * sqr2;
    s.dx = (gx + (b + d * v) * du) * f * sqr2;
    s.dy = c.zero;
    s.dz = (gz + (cc + d * u) * dv) * f * sqr2;
    return s;
}

// An octave's sample into the block's sums at point i: the first octave is stored, the others
// added with their amplitude.
HWY_INLINE void AddOctave(const Ctx& c, const SampleV& s, bool first, V amp, size_t i, float* pv, float* pdx,
                          float* pdy, float* pdz) {
    if (first) {
        hn::StoreU(s.value, c.d, pv + i);
        hn::StoreU(s.dx, c.d, pdx + i);
        hn::StoreU(s.dy, c.d, pdy + i);
        hn::StoreU(s.dz, c.d, pdz + i);
    } else {
        hn::StoreU(hn::LoadU(c.d, pv + i) + s.value * amp, c.d, pv + i);
        hn::StoreU(hn::LoadU(c.d, pdx + i) + s.dx * amp, c.d, pdx + i);
        hn::StoreU(hn::LoadU(c.d, pdy + i) + s.dy * amp, c.d, pdy + i);
        hn::StoreU(hn::LoadU(c.d, pdz + i) + s.dz * amp, c.d, pdz + i);
    }
}

// One step of the 3D gradient noise over a block of points along x (a terrain row: y and z the
// same for a run of vectors), in one pass that finds each vector's cells itself. A vector whose
// points share their y and z inputs (bit for bit) and one cell takes the cell's terms, found once
// for the run of vectors in that cell (a walk of one lane); a vector across a cell boundary, or
// with different y or z in its lanes, runs the full arithmetic on its own walk. Each lane sees the
// operations of the block driver in its order, so the bits are the same whichever way it goes.
// Out of line, so that the block driver's loop for scattered points keeps its registers.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void Perlin3DRowStep(const Ctx& c, size_t lanes, const float* px, const float* py, const float* pz, V vf, V amp,
                     bool first, float* pv, float* pdx, float* pdy, float* pdz) {
    const size_t N = hn::Lanes(c.d);
    Perlin3DCellTerms cell{};  // (set before use; zeroed for the compiler's flow analysis)
    bool cellValid = false, yzValid = false;
    int32_t cellX = 0, rawY = 0, rawZ = 0;
    VI yCell = hn::Zero(c.di), zCell = hn::Zero(c.di);
    V yFraction = c.zero, zFraction = c.zero;
    HWY_ALIGN int32_t cells[3][Ctx::kLanes];
    HWY_ALIGN uint32_t w[4][Ctx::kLanes];
    auto walk = [&](size_t walkLanes) {
        LatticeWalk<Walk::kLattice3>(c.t->pair8, c.t->select8, cells[0], cells[1], cells[2], walkLanes, w[0], w[1],
                                     w[2], w[3]);
    };
    auto store = [&](size_t i, const SampleV& s) { AddOctave(c, s, first, amp, i, pv, pdx, pdy, pdz); };
    // The cell and fractions along x of a vector, and whether it lies in the row and cell of the
    // terms at hand.
    auto inCell = [&](size_t i, VI& xc, V& tx) {
        const V X = hn::LoadU(c.d, px + i) * vf;
        const VI xi = c.FloorToInt(X);
        tx = X - hn::ConvertTo(c.d, xi);
        xc = hn::And(xi, c.mask255);
        const VI ry = hn::BitCast(c.di, hn::LoadU(c.d, py + i)), rz = hn::BitCast(c.di, hn::LoadU(c.d, pz + i));
        return cellValid &&
               hn::AllTrue(c.di, hn::And(hn::And(hn::Eq(ry, hn::Set(c.di, rawY)), hn::Eq(rz, hn::Set(c.di, rawZ))),
                                         hn::Eq(xc, hn::Set(c.di, cellX))));
    };
    for (size_t i = 0; i < lanes;) {
        VI xc;
        V tx;
        if (inCell(i, xc, tx)) {
            // The arithmetic is one long chain of dependent operations: two vectors side by side
            // keep the pipes busy.
            VI xc2;
            V tx2;
            if (i + N < lanes && inCell(i + N, xc2, tx2)) {
                const SampleV s0 = Perlin3DAlongX(c, cell, tx, vf), s1 = Perlin3DAlongX(c, cell, tx2, vf);
                store(i, s0);
                store(i + N, s1);
                i += 2 * N;
            } else {
                store(i, Perlin3DAlongX(c, cell, tx, vf));
                i += N;
            }
            continue;
        }
        const VI ry = hn::BitCast(c.di, hn::LoadU(c.d, py + i)), rz = hn::BitCast(c.di, hn::LoadU(c.d, pz + i));
        SampleV s;
        bool row =
            yzValid && hn::AllTrue(c.di, hn::And(hn::Eq(ry, hn::Set(c.di, rawY)), hn::Eq(rz, hn::Set(c.di, rawZ))));
        if (!row) {
            const int32_t y0 = hn::GetLane(ry), z0 = hn::GetLane(rz);
            row = hn::AllTrue(c.di, hn::And(hn::Eq(ry, hn::Set(c.di, y0)), hn::Eq(rz, hn::Set(c.di, z0))));
            if (row) {  // a new row: its cell and fractions along y and z
                const V Y = hn::LoadU(c.d, py + i) * vf, Z = hn::LoadU(c.d, pz + i) * vf;
                const VI yi = c.FloorToInt(Y), zi = c.FloorToInt(Z);
                yCell = hn::And(yi, c.mask255), zCell = hn::And(zi, c.mask255);
                yFraction = Y - hn::ConvertTo(c.d, yi), zFraction = Z - hn::ConvertTo(c.d, zi);
                yzValid = true, cellValid = false, rawY = y0, rawZ = z0;
            }
        }
        const int32_t x0 = hn::GetLane(xc);
        if (row && hn::AllTrue(c.di, hn::Eq(xc, hn::Set(c.di, x0)))) {
            // a new cell of the row: its terms, from a walk of one lane
            cells[0][0] = x0, cells[1][0] = hn::GetLane(yCell), cells[2][0] = hn::GetLane(zCell);
            walk(1);
            HWY_ALIGN uint32_t b[4][Ctx::kLanes];
            for (int k = 0; k < 4; k++)
                hn::Store(hn::Set(c.di, static_cast<int32_t>(w[k][0])), c.di, reinterpret_cast<int32_t*>(b[k]));
            Perlin3DCellInto(c, Perlin3DLookup(c, b[0], b[1], b[2], b[3]), yFraction, zFraction, cell);
            cellValid = true, cellX = x0;
            store(i, Perlin3DAlongX(c, cell, tx, vf));
            i += N;
            continue;
        }
        V ty, tz;
        hn::Store(xc, c.di, cells[0]);
        if (row) {
            hn::Store(yCell, c.di, cells[1]);
            hn::Store(zCell, c.di, cells[2]);
            ty = yFraction, tz = zFraction;
        } else {
            const V Y = hn::LoadU(c.d, py + i) * vf, Z = hn::LoadU(c.d, pz + i) * vf;
            const VI yi = c.FloorToInt(Y), zi = c.FloorToInt(Z);
            hn::Store(hn::And(yi, c.mask255), c.di, cells[1]);
            hn::Store(hn::And(zi, c.mask255), c.di, cells[2]);
            ty = Y - hn::ConvertTo(c.d, yi), tz = Z - hn::ConvertTo(c.d, zi);
        }
        walk(Ctx::kLanes);
        s = Perlin3DFromWords(c, tx, ty, tz, vf, w[0], w[1], w[2], w[3]);
        store(i, s);
        i += N;
    }
}

#if defined(__GNUC__)
#define TARNWELL_INLINE_LAMBDA __attribute__((always_inline))
#else
#define TARNWELL_INLINE_LAMBDA
#endif

using FromWords = SampleV (*)(const Ctx&, V, V, V, V, const uint32_t*, const uint32_t*, const uint32_t*,
                              const uint32_t*);

// Sum of any of the methods, one block of points and one octave at a time ("steps"). The lattice
// walk of the next step runs slice by slice between the vector arithmetic of the current one, so
// the words a walk stores are long written when the vector loads read them (a load that overlaps
// several pending stores waits for all of them). The octaves accumulate in the outputs; each lane
// sees the operations of Sum in its order. kWalk: which hashes the walk gathers; kSelectWords: its
// last step stores selector words (3D gradient noise) instead of hash pairs.
template <FromWords M, Walk kWalk, bool kSelectWords>
TARNWELL_BLOCK_DRIVER_OPTIONS void RunLatticeBlocks(const float* x, const float* y, const float* z, size_t count,
                                                    float frequency, int octaves, float lacunarity, float persistence,
                                                    float* value, float* dx, float* dy, float* dz) {
    if (count == 0) return;
    const Ctx c(&batch_detail::GetTables());
    const size_t N = hn::Lanes(c.d);
    constexpr size_t kBlock = 128;  // a multiple of every lane count
    const int octaveCount = std::max(octaves, 1);
    float range = 1.0f;
    {
        float amplitude = 1.0f;
        for (int o = 1; o < octaveCount; o++) {
            amplitude *= persistence;
            range += amplitude;
        }
    }
    HWY_ALIGN float tail[7][kBlock];               // padded inputs x, y, z and outputs of the last, partial block
    HWY_ALIGN int32_t lattice[2][3][kBlock] = {};  // always valid indices, also where no step reads them
    // the 3D lattice methods: the fractions of each point within its cell, found with the cell
    constexpr bool kFractions = kWalk == Walk::kLattice2 || kWalk == Walk::kLattice3;
    HWY_ALIGN float fraction[2][kFractions ? 3 : 1][kBlock];
    HWY_ALIGN uint32_t words[2][4][kBlock];
    // Per vector of points: whether all its points lie in one lattice cell (the same walk for
    // every lane). Along a terrain row that holds for most vectors of the low octaves (at the
    // samples stage's spacing about 256 points of a row share a cell of the first octave), and
    // one lane's walk then serves them all; at scattered points it never holds, and the test
    // that says so is predicted.
    bool oneCell[2][kBlock] = {};
    // 3D gradient noise: a step whose block begins or ends as a row along x (two vectors at one
    // y and z, with 64 points a cell or more along x) runs in Perlin3DRowStep, which finds the
    // cells itself and shares a cell's terms (Perlin3DCellInto) between the vectors of a row in
    // that cell. With fewer points a cell the terms cost more than they save (at the samples
    // stage's spacing, the first three octaves take it). The test reads a few points a step.
    // Sixteen-lane targets keep the block driver throughout: with their 32 registers the full
    // arithmetic of a vector in one cell (one lane's walk) runs faster than the row step.
    constexpr bool kAlongX = kWalk == Walk::kLattice3 && kSelectWords && hn::MaxLanes(D()) <= 8;
    bool rowStep[2] = {};
    struct Step {
        size_t block;  // first point
        int octave;
        float frequency, amplitude;
    };
    const size_t lastBlock = (count - 1) / kBlock * kBlock;
    const size_t tailCount = count - lastBlock;
    if (tailCount < kBlock) {
        for (int a = 0; a < 3; a++) std::fill(tail[a], tail[a] + kBlock, 0.0f);
        std::memcpy(tail[0], x + lastBlock, tailCount * sizeof(float));
        std::memcpy(tail[1], y + lastBlock, tailCount * sizeof(float));
        std::memcpy(tail[2], z + lastBlock, tailCount * sizeof(float));
    }
    auto inputs = [&](size_t block, int axis) -> const float* {
        if (block == lastBlock && tailCount < kBlock) return tail[axis];
        return (axis == 0 ? x : axis == 1 ? y : z) + block;
    };
    auto lanesOf = [&](size_t block) { return block == lastBlock ? (tailCount + N - 1) / N * N : kBlock; };
    constexpr size_t kFixedLanes = hn::MaxLanes(D());
    // Inlined (out of line, it reads every capture and constant through memory in its loop).
    auto prepare = [&](const Step& st, int buf) TARNWELL_INLINE_LAMBDA {
        const V vf = hn::Set(c.d, st.frequency);
        const float *px = inputs(st.block, 0), *py = inputs(st.block, 1), *pz = inputs(st.block, 2);
        if constexpr (kAlongX) {
            rowStep[buf] = false;
            auto bits = [](float f) {
                uint32_t u;
                std::memcpy(&u, &f, sizeof u);
                return u;
            };
            constexpr size_t kRowPointsPerCell = 64;
            // a row along x from the vector at i to the next
            auto rowAt = [&](size_t i) {
                const float advance = std::fabs(px[i + N] * st.frequency - px[i] * st.frequency);
                return advance * static_cast<float>(kRowPointsPerCell) <= static_cast<float>(N) &&
                       bits(py[i]) == bits(py[i + N]) && bits(pz[i]) == bits(pz[i + N]);
            };
            // Either end of the block (one of them is clear of a change of rows, where a block
            // holds the end of one row and the start of the next).
            const size_t lanes = lanesOf(st.block);
            rowStep[buf] = lanes >= 2 * N && (rowAt(0) || rowAt(lanes - 2 * N));
            if (rowStep[buf]) return;
        }
        for (size_t i = 0; i < lanesOf(st.block); i += N) {
            const V X = hn::LoadU(c.d, px + i) * vf, Y = hn::LoadU(c.d, py + i) * vf, Z = hn::LoadU(c.d, pz + i) * vf;
            // the cell of each point, as the method's own arithmetic finds it
            V cx = X, cy = Y, cz = Z;
            if constexpr (kWalk == Walk::kSimplex2) {
                const V sk = (X + Z) * hn::Set(c.d, NoiseGenerator::trianglesToSquares);
                cx = X + sk, cz = Z + sk;
            } else if constexpr (kWalk == Walk::kSimplex3) {
                const V sk = (X + Y + Z) * hn::Set(c.d, 0.33333334f);
                cx = X + sk, cz = Z + sk, cy = Y + sk;
            }
            if constexpr (kWalk == Walk::kLattice2) {
                const VI xi = c.FloorToInt(X), zi = c.FloorToInt(Z);
                hn::Store(hn::And(xi, c.mask255), c.di, lattice[buf][0] + i);
                hn::Store(hn::And(zi, c.mask255), c.di, lattice[buf][2] + i);
                hn::Store(X - hn::ConvertTo(c.d, xi), c.d, fraction[buf][0] + i);
                hn::Store(Z - hn::ConvertTo(c.d, zi), c.d, fraction[buf][2] + i);
            } else if constexpr (kWalk == Walk::kLattice3) {
                // cell and fraction as the scalar form finds them (floor through the integer)
                const VI xi = c.FloorToInt(X), yi = c.FloorToInt(Y), zi = c.FloorToInt(Z);
                hn::Store(hn::And(xi, c.mask255), c.di, lattice[buf][0] + i);
                hn::Store(hn::And(yi, c.mask255), c.di, lattice[buf][1] + i);
                hn::Store(hn::And(zi, c.mask255), c.di, lattice[buf][2] + i);
                hn::Store(X - hn::ConvertTo(c.d, xi), c.d, fraction[buf][0] + i);
                hn::Store(Y - hn::ConvertTo(c.d, yi), c.d, fraction[buf][1] + i);
                hn::Store(Z - hn::ConvertTo(c.d, zi), c.d, fraction[buf][2] + i);
            } else {
                hn::Store(hn::And(c.FloorToInt(cx), c.mask255), c.di, lattice[buf][0] + i);
                if constexpr (kWalk == Walk::kSimplex3)
                    hn::Store(hn::And(c.FloorToInt(cy), c.mask255), c.di, lattice[buf][1] + i);
                hn::Store(hn::And(c.FloorToInt(cz), c.mask255), c.di, lattice[buf][2] + i);
            }
            // The cell as one key (each index is within 0..255), compared with the first lane's.
            const VI key = hn::Or(hn::Load(c.di, lattice[buf][0] + i),
                                  hn::Or(hn::ShiftLeft<8>(hn::Load(c.di, lattice[buf][1] + i)),
                                         hn::ShiftLeft<16>(hn::Load(c.di, lattice[buf][2] + i))));
            oneCell[buf][i / N] = hn::AllTrue(c.di, hn::Eq(key, hn::Set(c.di, hn::GetLane(key))));
        }
    };
    const uint32_t* const Q = kSelectWords ? c.t->select8 : c.t->pair8;
    const uint32_t* const P = kWalk == Walk::kLattice2 ? c.t->columns8 : c.t->pair8;
    auto walk = [&](int buf, size_t from, size_t lanes) {
        LatticeWalk<kWalk>(P, Q, lattice[buf][0] + from, lattice[buf][1] + from, lattice[buf][2] + from, lanes,
                           words[buf][0] + from, words[buf][1] + from, words[buf][2] + from, words[buf][3] + from);
    };
    // One vector of a step's walk, as the interleaved walk below does it.
    auto walkVector = [&](int nb, size_t i) {
        if (oneCell[nb][i / N]) {
            LatticeWalk<kWalk>(P, Q, lattice[nb][0] + i, lattice[nb][1] + i, lattice[nb][2] + i, 1, words[nb][0] + i,
                               words[nb][1] + i, words[nb][2] + i, words[nb][3] + i);
            constexpr int kWords = kWalk == Walk::kLattice2 || kWalk == Walk::kSimplex2 ? 2 : 4;
            for (int k = 0; k < kWords; k++) {
                uint32_t* w = words[nb][k] + i;
                hn::Store(hn::Set(c.di, static_cast<int32_t>(w[0])), c.di, reinterpret_cast<int32_t*>(w));
            }
        } else {
            walk(nb, i, kFixedLanes);
        }
    };
    const V minus1 = hn::Set(c.d, -1.0f);
    Step cur{0, 0, frequency, 1.0f};
    int buf = 0;
    prepare(cur, buf);
    walk(buf, 0, lanesOf(0));
    for (;;) {
        Step next = cur;
        bool hasNext = true;
        if (cur.octave + 1 < octaveCount) {
            next.octave++;
            next.frequency *= lacunarity;
            next.amplitude *= persistence;
        } else if (cur.block != lastBlock) {
            next = Step{cur.block + kBlock, 0, frequency, 1.0f};
        } else {
            hasNext = false;
        }
        const size_t lanes = lanesOf(cur.block), nextLanes = hasNext ? lanesOf(next.block) : 0;
        if (hasNext) prepare(next, buf ^ 1);
        const bool partial = cur.block == lastBlock && tailCount < kBlock;
        const float *px = inputs(cur.block, 0), *py = inputs(cur.block, 1), *pz = inputs(cur.block, 2);
        float* pv = partial ? tail[3] : value + cur.block;
        float* pdx = partial ? tail[4] : dx + cur.block;
        float* pdy = partial ? tail[5] : dy + cur.block;
        float* pdz = partial ? tail[6] : dz + cur.block;
        const V vf = hn::Set(c.d, cur.frequency), amp = hn::Set(c.d, cur.amplitude);
        // The buffer parity as a constant: the walk's buffers are then addressed from the stack
        // pointer, with no pointer registers of their own (fewer registers saved around the walk).
        auto run = [&](auto parity) {
            constexpr int b = decltype(parity)::value, nb = b ^ 1;
            for (size_t i = 0; i < lanes; i += N) {
                // Of a fixed lane count; past the next step's lanes it walks indices nobody reads. A
                // vector in one cell walks its first lane and repeats that lane's words.
                if (oneCell[nb][i / N]) {
                    LatticeWalk<kWalk>(P, Q, lattice[nb][0] + i, lattice[nb][1] + i, lattice[nb][2] + i, 1,
                                       words[nb][0] + i, words[nb][1] + i, words[nb][2] + i, words[nb][3] + i);
                    constexpr int kWords = kWalk == Walk::kLattice2 || kWalk == Walk::kSimplex2 ? 2 : 4;
                    for (int k = 0; k < kWords; k++) {
                        uint32_t* w = words[nb][k] + i;
                        hn::Store(hn::Set(c.di, static_cast<int32_t>(w[0])), c.di, reinterpret_cast<int32_t*>(w));
                    }
                } else {
                    LatticeWalk<kWalk>(P, Q, lattice[nb][0] + i, lattice[nb][1] + i, lattice[nb][2] + i, kFixedLanes,
                                       words[nb][0] + i, words[nb][1] + i, words[nb][2] + i, words[nb][3] + i);
                }
                SampleV s;
                if constexpr (kWalk == Walk::kLattice2) {  // the lattice methods take the fractions
                    s = M(c, hn::Load(c.d, fraction[b][0] + i), c.zero, hn::Load(c.d, fraction[b][2] + i), vf,
                          words[b][0] + i, words[b][1] + i, words[b][2] + i, words[b][3] + i);
                } else if constexpr (kWalk == Walk::kLattice3) {
                    s = M(c, hn::Load(c.d, fraction[b][0] + i), hn::Load(c.d, fraction[b][1] + i),
                          hn::Load(c.d, fraction[b][2] + i), vf, words[b][0] + i, words[b][1] + i, words[b][2] + i,
                          words[b][3] + i);
                } else {
                    s = M(c, hn::LoadU(c.d, px + i), hn::LoadU(c.d, py + i), hn::LoadU(c.d, pz + i), vf,
                          words[b][0] + i, words[b][1] + i, words[b][2] + i, words[b][3] + i);
                }
                AddOctave(c, s, cur.octave == 0, amp, i, pv, pdx, pdy, pdz);
            }
        };
        bool useRows = false;
        if constexpr (kAlongX) useRows = rowStep[buf];
        if (useRows) {
            // The next step's walk first (not interleaved; a row step walks its own), then this
            // step in its own loop.
            if (!rowStep[buf ^ 1])
                for (size_t i = 0; i < nextLanes; i += N) walkVector(buf ^ 1, i);
            Perlin3DRowStep(c, lanes, px, py, pz, vf, amp, cur.octave == 0, pv, pdx, pdy, pdz);
        } else {
            if (buf == 0)
                run(std::integral_constant<int, 0>{});
            else
                run(std::integral_constant<int, 1>{});
            for (size_t i = lanes; i < nextLanes; i += N) walk(buf ^ 1, i, N);
        }
        if (cur.octave + 1 == octaveCount) {
            if (octaves >= 0) {  // Sum: normalise and clamp; a plain evaluation passes octaves < 0
                const V inv = hn::Set(c.d, 1.0f / range);
                for (size_t i = 0; i < lanes; i += N) {
                    // as std::clamp: a NaN stays NaN (Min and Max would give one of the bounds)
                    const V sum = hn::LoadU(c.d, pv + i) * inv;
                    hn::StoreU(hn::IfThenElse(sum < minus1, minus1, hn::IfThenElse(c.one < sum, c.one, sum)), c.d,
                               pv + i);
                    hn::StoreU(hn::LoadU(c.d, pdx + i) * inv, c.d, pdx + i);
                    hn::StoreU(hn::LoadU(c.d, pdy + i) * inv, c.d, pdy + i);
                    hn::StoreU(hn::LoadU(c.d, pdz + i) * inv, c.d, pdz + i);
                }
            }
            if (partial) {
                std::memcpy(value + cur.block, pv, tailCount * sizeof(float));
                std::memcpy(dx + cur.block, pdx, tailCount * sizeof(float));
                std::memcpy(dy + cur.block, pdy, tailCount * sizeof(float));
                std::memcpy(dz + cur.block, pdz, tailCount * sizeof(float));
            }
        }
        if (!hasNext) break;
        cur = next;
        buf ^= 1;
    }
}

// ---- simplex ----

// hv: the corner's hash (0..255), from the lattice walk.
template <bool kGradient>
HWY_INLINE SampleV Simplex2DPart(const Ctx& c, V X, V Z, VI k1, VI k2, VI hv) {
    const V t = hn::ConvertTo(c.d, k1 + k2) * hn::Set(c.d, NoiseGenerator::squaresToTriangles);
    const V dx = X - hn::ConvertTo(c.d, k1) + t, dz = Z - hn::ConvertTo(c.d, k2) + t;
    const V r = c.half - dx * dx - dz * dz;
    const auto live = r > c.zero;
    SampleV s;
    const V r2 = r * r;
    if constexpr (kGradient) {
        const VI q = hn::And(hv, hn::Set(c.di, 7));
        const V gx = c.Lookup8(c.t->g2x, q), gz = c.Lookup8(c.t->g2z, q);
        const V qq = gx * dx + gz * dz;
        const V r3 = r2 * r;
        const V m = c.minusSix * r2 * qq;
        s.value = hn::IfThenElseZero(live, r3 * qq);
        s.dx = hn::IfThenElseZero(live, dx * m + r3 * gx);
        s.dz = hn::IfThenElseZero(live, dz * m + r3 * gz);
    } else {
        const V h = hn::ConvertTo(c.d, hv);
        const V m = c.minusSix * r2 * h;
        s.value = hn::IfThenElseZero(live, r2 * r * h);
        s.dx = hn::IfThenElseZero(live, dx * m);
        s.dz = hn::IfThenElseZero(live, dz * m);
    }
    s.dy = c.zero;
    return s;
}

template <bool kGradient>
HWY_INLINE SampleV Simplex3DPart(const Ctx& c, V X, V Y, V Z, VI k1, VI k2, VI k3, VI hv) {
    const V t = hn::ConvertTo(c.d, k1 + k2 + k3) * hn::Set(c.d, 0.16666667f);
    const V dx = X - hn::ConvertTo(c.d, k1) + t, dz = Z - hn::ConvertTo(c.d, k2) + t;
    const V dy = Y - hn::ConvertTo(c.d, k3) + t;
    const V r = c.half - dx * dx - dy * dy - dz * dz;
    const auto live = r > c.zero;
    SampleV s;
    const V r2 = r * r;
    if constexpr (kGradient) {
        const VI q = hn::And(hv, hn::Set(c.di, 31));
        const V gx = c.Lookup32(c.t->s3x, q), gy = c.Lookup32(c.t->s3y, q), gz = c.Lookup32(c.t->s3z, q);
        const V qq = gx * dx + gy * dy + gz * dz;
        const V r3 = r2 * r;
        const V m = c.minusSix * r2 * qq;
        s.value = hn::IfThenElseZero(live, r3 * qq);
        s.dx = hn::IfThenElseZero(live, dx * m + r3 * gx);
        s.dy = hn::IfThenElseZero(live, dy * m + r3 * gy);
        s.dz = hn::IfThenElseZero(live, dz * m + r3 * gz);
    } else {
        const V h = hn::ConvertTo(c.d, hv);
        const V m = c.minusSix * r2 * h;
        s.value = hn::IfThenElseZero(live, r2 * r * h);
        s.dx = hn::IfThenElseZero(live, dx * m);
        s.dy = hn::IfThenElseZero(live, dy * m);
        s.dz = hn::IfThenElseZero(live, dz * m);
    }
    return s;
}

HWY_INLINE SampleV AddS(const SampleV& a, const SampleV& b) {
    return {a.value + b.value, a.dx + b.dx, a.dy + b.dy, a.dz + b.dz};
}

HWY_INLINE SampleV Finish(const SampleV& sum, V f, V scale, V bias) {
    return {sum.value * scale - bias, sum.dx * f * scale, sum.dy * f * scale, sum.dz * f * scale};
}

template <bool kGradient>
HWY_INLINE SampleV Simplex2DSum(const Ctx& c, V x, V z, V f, const uint32_t* w0, const uint32_t* w1) {
    const V X = x * f, Z = z * f;
    const V s = (X + Z) * hn::Set(c.d, NoiseGenerator::trianglesToSquares);
    const V xs = X + s, zs = Z + s;
    const V fx = c.Fl(xs), fz = c.Fl(zs);
    const VI c1 = c.ToInt(fx), c2 = c.ToInt(fz);
    // w0: hashes of (c1, c2) and (c1, c2 + 1); w1: of (c1 + 1, c2) and (c1 + 1, c2 + 1)
    const VI a0 = hn::LoadU(c.di, reinterpret_cast<const int32_t*>(w0));
    const VI a1 = hn::LoadU(c.di, reinterpret_cast<const int32_t*>(w1));
    SampleV sum = AddS(Simplex2DPart<kGradient>(c, X, Z, c1, c2, hn::And(a0, c.mask255)),
                       Simplex2DPart<kGradient>(c, X, Z, c1 + c.one_i, c2 + c.one_i, hn::ShiftRight<8>(a1)));
    const auto takeX = hn::RebindMask(c.di, (xs - fx) >= (zs - fz));
    const VI k1 = hn::IfThenElse(takeX, c1 + c.one_i, c1), k2 = hn::IfThenElse(takeX, c2, c2 + c.one_i);
    const VI h3 = hn::IfThenElse(takeX, hn::And(a1, c.mask255), hn::ShiftRight<8>(a0));
    return AddS(sum, Simplex2DPart<kGradient>(c, X, Z, k1, k2, h3));
}

template <bool kGradient>
HWY_INLINE SampleV Simplex3DSum(const Ctx& c, V x, V y, V z, V f, const uint32_t* w00, const uint32_t* w10,
                                const uint32_t* w01, const uint32_t* w11) {
    const V X = x * f, Y = y * f, Z = z * f;
    const V s = (X + Y + Z) * hn::Set(c.d, 0.33333334f);
    const V xs = X + s, zs = Z + s, ys = Y + s;
    const V fx = c.Fl(xs), fz = c.Fl(zs), fy = c.Fl(ys);
    const VI c1 = c.ToInt(fx), c2 = c.ToInt(fz), c3 = c.ToInt(fy);
    const V A = xs - fx, B = zs - fz, C = ys - fy;
    // wXZ: hashes of the corners (c1 + X, c2 + Z, c3) in byte 0 and (c1 + X, c2 + Z, c3 + 1) in byte 1
    const VI r00 = hn::LoadU(c.di, reinterpret_cast<const int32_t*>(w00));
    const VI r10 = hn::LoadU(c.di, reinterpret_cast<const int32_t*>(w10));
    const VI r01 = hn::LoadU(c.di, reinterpret_cast<const int32_t*>(w01));
    const VI r11 = hn::LoadU(c.di, reinterpret_cast<const int32_t*>(w11));
    auto hashAt = [&](VI ox, VI oz, VI oy) {  // offsets 0 or 1
        const auto mx = hn::Eq(ox, c.one_i), mz = hn::Eq(oz, c.one_i);
        const VI w = hn::IfThenElse(mx, hn::IfThenElse(mz, r11, r10), hn::IfThenElse(mz, r01, r00));
        return hn::IfThenElse(hn::Eq(oy, c.one_i), hn::ShiftRight<8>(w), hn::And(w, c.mask255));
    };
    SampleV sum =
        AddS(Simplex3DPart<kGradient>(c, X, Y, Z, c1, c2, c3, hn::And(r00, c.mask255)),
             Simplex3DPart<kGradient>(c, X, Y, Z, c1 + c.one_i, c2 + c.one_i, c3 + c.one_i, hn::ShiftRight<8>(r11)));
    const auto mAB = hn::RebindMask(c.di, A >= B), mAC = hn::RebindMask(c.di, A >= C);
    const auto mBC = hn::RebindMask(c.di, B >= C);
    const VI z0 = hn::Zero(c.di), o = c.one_i;
    // Third and fourth corners as offsets along (x, z, y), following the scalar branches.
    auto pick = [&](VI case1, VI case2, VI case3, VI case4) {
        return hn::IfThenElse(mAB, hn::IfThenElse(mAC, case1, case2), hn::IfThenElse(mBC, case3, case4));
    };
    const VI p2x = pick(o, z0, z0, z0), p2z = pick(z0, z0, o, z0), p2y = pick(z0, o, z0, o);
    const VI p3x = pick(o, o, hn::IfThenElse(mAC, o, z0), z0);
    const VI p3z = pick(hn::IfThenElse(mBC, o, z0), z0, o, o);
    const VI p3y = pick(hn::IfThenElse(mBC, z0, o), o, hn::IfThenElse(mAC, z0, o), o);
    sum = AddS(sum, Simplex3DPart<kGradient>(c, X, Y, Z, c1 + p2x, c2 + p2z, c3 + p2y, hashAt(p2x, p2z, p2y)));
    return AddS(sum, Simplex3DPart<kGradient>(c, X, Y, Z, c1 + p3x, c2 + p3z, c3 + p3y, hashAt(p3x, p3z, p3y)));
}

HWY_INLINE SampleV SimplexValue2D(const Ctx& c, V x, V, V z, V f, const uint32_t* w00, const uint32_t* w10,
                                  const uint32_t*, const uint32_t*) {
    return Finish(Simplex2DSum<false>(c, x, z, f, w00, w10), f, hn::Set(c.d, 16.0f / 255.0f), c.one);
}
HWY_INLINE SampleV Simplex2D(const Ctx& c, V x, V, V z, V f, const uint32_t* w00, const uint32_t* w10, const uint32_t*,
                             const uint32_t*) {
    return Finish(Simplex2DSum<true>(c, x, z, f, w00, w10), f, hn::Set(c.d, NoiseGenerator::simplexScale2D), c.zero);
}
HWY_INLINE SampleV SimplexValue3D(const Ctx& c, V x, V y, V z, V f, const uint32_t* w00, const uint32_t* w10,
                                  const uint32_t* w01, const uint32_t* w11) {
    return Finish(Simplex3DSum<false>(c, x, y, z, f, w00, w10, w01, w11), f, hn::Set(c.d, 16.0f / 255.0f), c.one);
}
HWY_INLINE SampleV Simplex3D(const Ctx& c, V x, V y, V z, V f, const uint32_t* w00, const uint32_t* w10,
                             const uint32_t* w01, const uint32_t* w11) {
    return Finish(Simplex3DSum<true>(c, x, y, z, f, w00, w10, w01, w11), f,
                  hn::Set(c.d, NoiseGenerator::simplexScale3D), c.zero);
}

// The method table of the batch forms: runs `run.template operator()<M, kWalk, kSelectWords>()`
// for method number `method` (0..7; anything else is Simplex3D, as in the scalar table).
template <class Run>
HWY_INLINE void WithMethod(int method, Run&& run) {
    switch (method) {
        case 0:
            return run.template operator()<&Value2DFromWords, Walk::kLattice2, false>();
        case 1:
            return run.template operator()<&Value3DFromWords, Walk::kLattice3, false>();
        case 2:
            return run.template operator()<&Perlin2DFromWords, Walk::kLattice2, false>();
        case 3:
            return run.template operator()<&Perlin3DFromWords, Walk::kLattice3, true>();
        case 4:
            return run.template operator()<&SimplexValue2D, Walk::kSimplex2, false>();
        case 5:
            return run.template operator()<&SimplexValue3D, Walk::kSimplex3, false>();
        case 6:
            return run.template operator()<&Simplex2D, Walk::kSimplex2, false>();
        default:
            return run.template operator()<&Simplex3D, Walk::kSimplex3, false>();
    }
}

// octaves < 0 means "one plain evaluation" (no normalisation, no clamp).
void SumBatchImpl(int method, const float* x, const float* y, const float* z, size_t count, float frequency,
                  int octaves, float lacunarity, float persistence, float* value, float* dx, float* dy, float* dz) {
    WithMethod(method, [&]<FromWords M, Walk kWalk, bool kSelectWords>() {
        RunLatticeBlocks<M, kWalk, kSelectWords>(x, y, z, count, frequency, octaves, lacunarity, persistence, value, dx,
                                                 dy, dz);
    });
}

// Sum at one point, the octaves side by side in the lanes (octave o in lane o % N of the
// o / N-th vector): each lane runs the method's operations at that octave's frequency, as Sum
// evaluates it, and the lanes are summed in Sum's order. Without kDerivative the derivative is
// never formed (its operations are dead and compiled out) and out[1..3] are not written.
template <FromWords M, Walk kWalk, bool kSelectWords, bool kDerivative>
void SumAt(float px, float py, float pz, float frequency, int octaves, float lacunarity, float persistence,
           float* out) {
    const Ctx c(&batch_detail::GetTables());
    constexpr size_t kN = Ctx::kLanes;
    const size_t count = static_cast<size_t>(std::clamp(octaves, 1, NoiseGenerator::maxOctaves));
    constexpr size_t kMost = (NoiseGenerator::maxOctaves + kN - 1) / kN * kN;
    HWY_ALIGN float freq[kMost] = {};  // unused lanes: frequency 0, a valid cell nobody reads
    HWY_ALIGN float values[kMost], ddx[kDerivative ? kMost : 1], ddy[kDerivative ? kMost : 1],
        ddz[kDerivative ? kMost : 1];
    freq[0] = frequency;
    for (size_t o = 1; o < count; o++) freq[o] = freq[o - 1] * lacunarity;
    const uint32_t* const Q = kSelectWords ? c.t->select8 : c.t->pair8;
    const uint32_t* const P = kWalk == Walk::kLattice2 ? c.t->columns8 : c.t->pair8;
    const V x = hn::Set(c.d, px), y = hn::Set(c.d, py), z = hn::Set(c.d, pz);
    for (size_t i = 0; i < count; i += kN) {
        HWY_ALIGN int32_t lattice[3][kN] = {};
        HWY_ALIGN uint32_t words[4][kN] = {};  // lanes past the last octave are not walked
        const V f = hn::Load(c.d, freq + i);
        const V X = x * f, Y = y * f, Z = z * f;
        V fractionX = c.zero, fractionY = c.zero, fractionZ = c.zero;
        // the cell of each lane, as the block driver's prepare step finds it
        if constexpr (kWalk == Walk::kLattice2 || kWalk == Walk::kLattice3) {
            const VI xi = c.FloorToInt(X), yi = c.FloorToInt(Y), zi = c.FloorToInt(Z);
            hn::Store(hn::And(xi, c.mask255), c.di, lattice[0]);
            hn::Store(hn::And(zi, c.mask255), c.di, lattice[2]);
            fractionX = X - hn::ConvertTo(c.d, xi), fractionZ = Z - hn::ConvertTo(c.d, zi);
            if constexpr (kWalk == Walk::kLattice3) {
                hn::Store(hn::And(yi, c.mask255), c.di, lattice[1]);
                fractionY = Y - hn::ConvertTo(c.d, yi);
            }
        } else if constexpr (kWalk == Walk::kSimplex2) {
            const V sk = (X + Z) * hn::Set(c.d, NoiseGenerator::trianglesToSquares);
            hn::Store(hn::And(c.FloorToInt(X + sk), c.mask255), c.di, lattice[0]);
            hn::Store(hn::And(c.FloorToInt(Z + sk), c.mask255), c.di, lattice[2]);
        } else {
            const V sk = (X + Y + Z) * hn::Set(c.d, 0.33333334f);
            hn::Store(hn::And(c.FloorToInt(X + sk), c.mask255), c.di, lattice[0]);
            hn::Store(hn::And(c.FloorToInt(Y + sk), c.mask255), c.di, lattice[1]);
            hn::Store(hn::And(c.FloorToInt(Z + sk), c.mask255), c.di, lattice[2]);
        }
        LatticeWalk<kWalk>(P, Q, lattice[0], lattice[1], lattice[2], std::min(kN, count - i), words[0], words[1],
                           words[2], words[3]);
        SampleV s;
        if constexpr (kWalk == Walk::kLattice2 || kWalk == Walk::kLattice3)
            s = M(c, fractionX, fractionY, fractionZ, f, words[0], words[1], words[2], words[3]);
        else
            s = M(c, x, y, z, f, words[0], words[1], words[2], words[3]);
        hn::Store(s.value, c.d, values + i);
        if constexpr (kDerivative) {
            hn::Store(s.dx, c.d, ddx + i);
            hn::Store(s.dy, c.d, ddy + i);
            hn::Store(s.dz, c.d, ddz + i);
        }
    }
    float sum = values[0], amplitude = 1.0f, range = 1.0f;
    float sx = kDerivative ? ddx[0] : 0.0f, sy = kDerivative ? ddy[0] : 0.0f, sz = kDerivative ? ddz[0] : 0.0f;
    for (size_t o = 1; o < count; o++) {
        amplitude *= persistence;
        range += amplitude;
        sum = sum + values[o] * amplitude;
        if constexpr (kDerivative) {
            sx = sx + ddx[o] * amplitude;
            sy = sy + ddy[o] * amplitude;
            sz = sz + ddz[o] * amplitude;
        }
    }
    const float inv = 1.0f / range;
    out[0] = std::clamp(sum * inv, -1.0f, 1.0f);
    if constexpr (kDerivative) out[1] = sx * inv, out[2] = sy * inv, out[3] = sz * inv;
}

template <bool kDerivative>
void SumAtMethod(int method, float x, float y, float z, float frequency, int octaves, float lacunarity,
                 float persistence, float* out) {
    WithMethod(method, [&]<FromWords M, Walk kWalk, bool kSelectWords>() {
        SumAt<M, kWalk, kSelectWords, kDerivative>(x, y, z, frequency, octaves, lacunarity, persistence, out);
    });
}

// out: the value, or the value and the derivative (x, y, z)
void SumAtImpl(int method, bool derivative, float x, float y, float z, float frequency, int octaves, float lacunarity,
               float persistence, float* out) {
    if (derivative)
        SumAtMethod<true>(method, x, y, z, frequency, octaves, lacunarity, persistence, out);
    else
        SumAtMethod<false>(method, x, y, z, frequency, octaves, lacunarity, persistence, out);
}

const char* TargetNameImpl() { return hwy::TargetName(HWY_TARGET); }

}  // namespace HWY_NAMESPACE
}  // namespace Tarnwell
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace Tarnwell {
HWY_EXPORT(SumBatchImpl);
HWY_EXPORT(TargetNameImpl);
HWY_EXPORT(SumAtImpl);

void NoiseGenerator::EvaluateBatch(int methodIndex, const float* x, const float* y, const float* z, size_t count,
                                   float frequency, float* value, float* dx, float* dy, float* dz) {
    const int m = std::clamp(methodIndex, 0, 7);
    HWY_DYNAMIC_DISPATCH(SumBatchImpl)(m, x, y, z, count, frequency, -1, 1.0f, 1.0f, value, dx, dy, dz);
}

void NoiseGenerator::SumBatch(int methodIndex, const float* x, const float* y, const float* z, size_t count,
                              float frequency, int octaves, float lacunarity, float persistence, float* value,
                              float* dx, float* dy, float* dz) {
    const int m = std::clamp(methodIndex, 0, 7);
    // Sum evaluates once for any count below 2, negative ones included; keep -1 for EvaluateBatch.
    HWY_DYNAMIC_DISPATCH(SumBatchImpl)
    (m, x, y, z, count, frequency, std::clamp(octaves, 0, maxOctaves), lacunarity, persistence, value, dx, dy, dz);
}

float NoiseGenerator::SumValue(int methodIndex, engine::Vector3 point, float frequency, int octaves, float lacunarity,
                               float persistence) {
    float out[1];
    HWY_DYNAMIC_DISPATCH(SumAtImpl)
    (std::clamp(methodIndex, 0, 7), false, point.x, point.y, point.z, frequency, octaves, lacunarity, persistence, out);
    return out[0];
}

NoiseSample NoiseGenerator::SumAt(int methodIndex, engine::Vector3 point, float frequency, int octaves,
                                  float lacunarity, float persistence) {
    float out[4];
    HWY_DYNAMIC_DISPATCH(SumAtImpl)
    (std::clamp(methodIndex, 0, 7), true, point.x, point.y, point.z, frequency, octaves, lacunarity, persistence, out);
    return NoiseSample{out[0], {out[1], out[2], out[3]}};
}

const char* NoiseGenerator::BatchTargetName() { return HWY_DYNAMIC_DISPATCH(TargetNameImpl)(); }

}  // namespace Tarnwell
#endif
