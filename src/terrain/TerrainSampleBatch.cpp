// Row-wise finishing of terrain samples with Highway. Mirrors FinishTerrainSample operation for
// operation (no fused multiply-add; -ffp-contract=off), so each lane is the scalar result.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "terrain/TerrainSampleBatch.cpp"
#include "terrain/TerrainSampleBatch.h"

#include <hwy/foreach_target.h>  // re-includes this file once per target
#include <hwy/highway.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace Tarnwell {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

template <class D>
struct Finished {
    hn::Vec<D> v, gx, gy, gz, vx, vy, vz, steep;
};

// Steps 3 and 5-7 of the sampling for one vector of noise samples.
template <class D>
HWY_INLINE Finished<D> FinishVector(D d, hn::Vec<D> value, hn::Vec<D> dx, hn::Vec<D> dy, hn::Vec<D> dz, hn::Vec<D> mh) {
    const auto one = hn::Set(d, 1.0f), half = hn::Set(d, 0.5f), zero = hn::Zero(d);
    Finished<D> f;
    // n = (n + 1) * 0.5, then * maxHeight
    f.v = (value + one) * half * mh;
    f.gx = dx * half * mh;
    f.gy = dy * half * mh;
    f.gz = dz * half * mh;
    const auto m = hn::Sqrt(f.gx * f.gx + one + f.gz * f.gz);
    const auto ok = m > hn::Set(d, 0.00001f);
    f.vx = hn::IfThenElseZero(ok, hn::Neg(f.gx) / m);
    f.vy = hn::IfThenElseZero(ok, one / m);
    f.vz = hn::IfThenElseZero(ok, hn::Neg(f.gz) / m);
    const auto len = hn::Sqrt((f.vx * f.vx + f.vy * f.vy + f.vz * f.vz) * one);
    const auto c = hn::Min(hn::Max(f.vy / len, hn::Set(d, -1.0f)), one);
    // The slope's cosine; the angle is taken per sample afterwards (SlopeDegreesInPlace), with the
    // one-point form's correctly rounded arc cosine. A zero normal has cosine 1, angle 0.
    f.steep = hn::IfThenElse(len < hn::Set(d, 1e-15f), one, c);
    (void)zero;
    return f;
}

template <class D>
HWY_INLINE void StoreSamples(D d, const Finished<D>& f, const TerrainSampleFields& o, size_t i) {
    hn::StoreU(f.v, d, o.height + i);
    hn::StoreU(f.gx, d, o.derivativeX + i);
    hn::StoreU(f.gy, d, o.derivativeY + i);
    hn::StoreU(f.gz, d, o.derivativeZ + i);
    hn::StoreU(f.vx, d, o.normalX + i);
    hn::StoreU(f.vy, d, o.normalY + i);
    hn::StoreU(f.vz, d, o.normalZ + i);
    hn::StoreU(f.steep, d, o.steepness + i);
}

// The tail lanes only.
template <class D>
HWY_INLINE void StorePartialSamples(D d, const Finished<D>& f, const TerrainSampleFields& o, size_t i, size_t lanes) {
    constexpr size_t kMax = HWY_MAX_BYTES / sizeof(float);
    HWY_ALIGN float h[kMax] = {}, ddx[kMax] = {}, ddy[kMax] = {}, ddz[kMax] = {}, nx[kMax] = {}, ny[kMax] = {},
                    nz[kMax] = {}, st[kMax] = {};
    hn::Store(f.v, d, h);
    hn::Store(f.gx, d, ddx);
    hn::Store(f.gy, d, ddy);
    hn::Store(f.gz, d, ddz);
    hn::Store(f.vx, d, nx);
    hn::Store(f.vy, d, ny);
    hn::Store(f.vz, d, nz);
    hn::Store(f.steep, d, st);
    for (size_t k = 0; k < lanes; k++)
        o.Set(i + k, TerrainSample{h[k], {ddx[k], ddy[k], ddz[k]}, {nx[k], ny[k], nz[k]}, st[k]});
}

void FinishImpl(const float* value, const float* dx, const float* dy, const float* dz, size_t count, float maxHeight,
                const TerrainSampleFields& out) {
    const hn::ScalableTag<float> d;
    const size_t N = hn::Lanes(d);
    constexpr size_t kMax = HWY_MAX_BYTES / sizeof(float);
    const auto mh = hn::Set(d, maxHeight);
    size_t i = 0;
    // Whole vectors straight from the rows (a vector load of lanes just written one by one
    // would stall on store forwarding), two at a time: each is one long chain of divisions,
    // square roots and the polynomial, and two chains side by side keep the units busy.
    for (; i + 2 * N <= count; i += 2 * N) {
        const auto a = FinishVector(d, hn::LoadU(d, value + i), hn::LoadU(d, dx + i), hn::LoadU(d, dy + i),
                                    hn::LoadU(d, dz + i), mh);
        const auto b = FinishVector(d, hn::LoadU(d, value + i + N), hn::LoadU(d, dx + i + N), hn::LoadU(d, dy + i + N),
                                    hn::LoadU(d, dz + i + N), mh);
        StoreSamples(d, a, out, i);
        StoreSamples(d, b, out, i + N);
    }
    for (; i + N <= count; i += N)
        StoreSamples(d,
                     FinishVector(d, hn::LoadU(d, value + i), hn::LoadU(d, dx + i), hn::LoadU(d, dy + i),
                                  hn::LoadU(d, dz + i), mh),
                     out, i);
    if (i < count) {
        // The tail through a padded copy.
        HWY_ALIGN float bv[kMax], bx[kMax], by[kMax], bz[kMax];
        const size_t lanes = count - i;
        for (size_t k = 0; k < N; k++) {
            const bool in = k < lanes;
            bv[k] = in ? value[i + k] : 0.0f;
            bx[k] = in ? dx[i + k] : 0.0f;
            by[k] = in ? dy[i + k] : 0.0f;
            bz[k] = in ? dz[i + k] : 0.0f;
        }
        StorePartialSamples(d, FinishVector(d, hn::Load(d, bv), hn::Load(d, bx), hn::Load(d, by), hn::Load(d, bz), mh),
                            out, i, lanes);
    }
    for (size_t j = 0; j < count; j++) out.steepness[j] = SlopeAcos(out.steepness[j]) * 57.29578f;
}

HWY_INLINE bool IsPositiveZero(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits == 0;
}

// Each lane picks its segment by the same comparisons as the one-point search: with the keys
// sorted, "not before key j" holds for a prefix of j, so the last segment selected is the one
// the search stops at. Every lane then runs AnimationCurve::EvaluateSegment's operations in
// its order; the clamps and the zero-length case are chosen afterwards. At least two keys.
template <class D>
HWY_INLINE hn::Vec<D> CurveVector(D d, const engine::Keyframe* k, size_t n, hn::Vec<D> x) {
    const auto one = hn::Set(d, 1.0f), two = hn::Set(d, 2.0f), three = hn::Set(d, 3.0f), minusTwo = hn::Set(d, -2.0f);
    const auto zero = hn::Zero(d);
    // Neighbouring cells mostly share a segment: that of the first lane, found one key at a
    // time, serves the whole vector when every lane passes its two bounds (with the keys
    // sorted, those imply every other comparison of the per-lane selection).
    size_t s = 0;
    {
        const float x0 = hn::GetLane(x);
        for (size_t j = 1; j + 1 < n; j++)
            if (!(x0 < k[j].time)) s = j;
    }
    const bool shared = (s == 0 || hn::AllTrue(d, hn::Not(x < hn::Set(d, k[s].time)))) &&
                        (s + 2 >= n || hn::AllTrue(d, x < hn::Set(d, k[s + 1].time)));
    const auto clamped = [&](hn::Vec<D> r) {
        r = hn::IfThenElse(x >= hn::Set(d, k[n - 1].time), hn::Set(d, k[n - 1].value), r);
        return hn::IfThenElse(x <= hn::Set(d, k[0].time), hn::Set(d, k[0].value), r);
    };
    // A segment flat at +0 (both values and the tangents between them): every Hermite term is
    // a signed zero for t in 0..1, and they sum to +0 (as does the zero-length case's value).
    // Not for a NaN time, which the arithmetic would carry through.
    if (shared && IsPositiveZero(k[s].value) && IsPositiveZero(k[s + 1].value) && IsPositiveZero(k[s].outTangent) &&
        IsPositiveZero(k[s + 1].inTangent) && hn::AllFalse(d, hn::IsNaN(x)))
        return clamped(zero);
    auto at = hn::Set(d, k[s].time), av = hn::Set(d, k[s].value), ao = hn::Set(d, k[s].outTangent);
    auto bt = hn::Set(d, k[s + 1].time), bv = hn::Set(d, k[s + 1].value), bi = hn::Set(d, k[s + 1].inTangent);
    if (!shared) {
        at = hn::Set(d, k[0].time), av = hn::Set(d, k[0].value), ao = hn::Set(d, k[0].outTangent);
        bt = hn::Set(d, k[1].time), bv = hn::Set(d, k[1].value), bi = hn::Set(d, k[1].inTangent);
        for (size_t j = 1; j + 1 < n; j++) {
            const auto later = hn::Not(x < hn::Set(d, k[j].time));
            at = hn::IfThenElse(later, hn::Set(d, k[j].time), at);
            av = hn::IfThenElse(later, hn::Set(d, k[j].value), av);
            ao = hn::IfThenElse(later, hn::Set(d, k[j].outTangent), ao);
            bt = hn::IfThenElse(later, hn::Set(d, k[j + 1].time), bt);
            bv = hn::IfThenElse(later, hn::Set(d, k[j + 1].value), bv);
            bi = hn::IfThenElse(later, hn::Set(d, k[j + 1].inTangent), bi);
        }
    }
    const auto dt = bt - at;
    const auto t = (x - at) / dt;
    const auto t2 = t * t;
    const auto t3 = t2 * t;
    const auto h00 = two * t3 - three * t2 + one;
    const auto h10 = t3 - two * t2 + t;
    const auto h01 = minusTwo * t3 + three * t2;
    const auto h11 = t3 - t2;
    auto r = h00 * av + h10 * dt * ao + h01 * bv + h11 * dt * bi;
    return clamped(hn::IfThenElse(dt <= zero, bv, r));
}

// One key is its value everywhere (no key: 0). A NaN time would send the one-point forms past
// their only key; here it gets the value too.
template <class D>
HWY_INLINE hn::Vec<D> CurveOrConstant(D d, const engine::Keyframe* k, size_t n, hn::Vec<D> x) {
    if (n < 2) return hn::Set(d, n == 0 ? 0.0f : k[0].value);
    return CurveVector(d, k, n, x);
}

void CurveImpl(const engine::Keyframe* k, size_t n, const float* time, size_t count, float* out) {
    const hn::ScalableTag<float> d;
    const size_t N = hn::Lanes(d);
    constexpr size_t kMax = HWY_MAX_BYTES / sizeof(float);
    HWY_ALIGN float in[kMax], res[kMax];
    for (size_t i = 0; i < count; i += N) {
        const size_t lanes = count - i < N ? count - i : N;
        if (lanes == N) {
            hn::StoreU(CurveOrConstant(d, k, n, hn::LoadU(d, time + i)), d, out + i);
        } else {
            for (size_t j = 0; j < N; j++) in[j] = j < lanes ? time[i + j] : 0.0f;
            hn::Store(CurveOrConstant(d, k, n, hn::Load(d, in)), d, res);
            for (size_t j = 0; j < lanes; j++) out[i + j] = res[j];
        }
    }
}

// relative[i] = height / maxHeight and steepness[i] of every stride-th sample: the two fields
// are gathered one by one (they are a struct apart), the division runs on whole vectors.
void HeightAndSlopeImpl(const float* height, const float* steepness, size_t stride, size_t count, float maxHeight,
                        float* relative, float* steepnessOut) {
    const hn::ScalableTag<float> d;
    const size_t N = hn::Lanes(d);
    const auto mh = hn::Set(d, maxHeight);
    size_t i = 0;
    if (stride == 1) {
        for (; i + N <= count; i += N) {
            hn::StoreU(hn::LoadU(d, height + i) / mh, d, relative + i);
            hn::StoreU(hn::LoadU(d, steepness + i), d, steepnessOut + i);
        }
    } else {
        for (size_t j = 0; j < count; j++) {
            relative[j] = height[j * stride];
            steepnessOut[j] = steepness[j * stride];
        }
        for (; i + N <= count; i += N) hn::StoreU(hn::LoadU(d, relative + i) / mh, d, relative + i);
        for (size_t j = i; j < count; j++) relative[j] = relative[j] / maxHeight;
        return;
    }
    for (; i < count; i++) {
        relative[i] = height[i] / maxHeight;
        steepnessOut[i] = steepness[i];
    }
}

// std::clamp's comparisons in its order, so NaN and -0 come out as they do there.
void ScaleClampImpl(const float* in, size_t stride, size_t count, float scale, float* out) {
    if (stride != 1) {
        for (size_t i = 0; i < count; i++) out[i] = std::clamp(in[i * stride] * scale, 0.0f, 1.0f);
        return;
    }
    const hn::ScalableTag<float> d;
    const size_t N = hn::Lanes(d);
    const auto s = hn::Set(d, scale), zero = hn::Zero(d), one = hn::Set(d, 1.0f);
    size_t i = 0;
    for (; i + N <= count; i += N) {
        const auto v = hn::LoadU(d, in + i) * s;
        hn::StoreU(hn::IfThenElse(v < zero, zero, hn::IfThenElse(one < v, one, v)), d, out + i);
    }
    for (; i < count; i++) out[i] = std::clamp(in[i] * scale, 0.0f, 1.0f);
}

// A vector of cells at a time, all layers together: the curves of a cell are independent
// chains of dependent arithmetic, side by side they keep the units busy. Two to four layers
// (the usual sets) go out through interleaving stores, other counts and the tail lane by lane.
void WeightsRowImpl(const CurveKeys* heightCurves, int heights, CurveKeys slopeCurve, int slopes, const float* relative,
                    const float* steepness, size_t count, float* cells) {
    const int layers = heights + slopes;
    if (layers == 0) return;
    const hn::ScalableTag<float> d;
    using V = hn::Vec<decltype(d)>;
    const size_t N = hn::Lanes(d);
    constexpr size_t kMax = HWY_MAX_BYTES / sizeof(float);
    HWY_ALIGN float inR[kMax], inS[kMax], lane[kMax];
    const auto one = hn::Set(d, 1.0f);
    auto layer = [&](int t, V x, V c, V keep) -> V {
        if (t >= heights) return c;
        return keep * CurveOrConstant(d, heightCurves[t].keys, heightCurves[t].count, x);
    };
    for (size_t i = 0; i < count; i += N) {
        const size_t lanes = count - i < N ? count - i : N;
        V x, st;
        if (lanes == N) {
            x = hn::LoadU(d, relative + i);
            st = hn::LoadU(d, steepness + i);
        } else {
            for (size_t j = 0; j < N; j++) {
                inR[j] = j < lanes ? relative[i + j] : 0.0f;
                inS[j] = j < lanes ? steepness[i + j] : 0.0f;
            }
            x = hn::Load(d, inR);
            st = hn::Load(d, inS);
        }
        const V c = slopes > 0 ? CurveOrConstant(d, slopeCurve.keys, slopeCurve.count, st) : hn::Zero(d);
        const V keep = one - c;
        float* o = cells + i * static_cast<size_t>(layers);
        if (lanes == N && layers >= 2 && layers <= 4) {
            const V v0 = layer(0, x, c, keep), v1 = layer(1, x, c, keep);
            if (layers == 2) {
                hn::StoreInterleaved2(v0, v1, d, o);
            } else {
                const V v2 = layer(2, x, c, keep);
                if (layers == 3)
                    hn::StoreInterleaved3(v0, v1, v2, d, o);
                else
                    hn::StoreInterleaved4(v0, v1, v2, layer(3, x, c, keep), d, o);
            }
            continue;
        }
        for (int t = 0; t < layers; t++) {
            hn::Store(layer(t, x, c, keep), d, lane);
            for (size_t j = 0; j < lanes; j++) o[j * static_cast<size_t>(layers) + t] = lane[j];
        }
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace Tarnwell
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace Tarnwell {
HWY_EXPORT(FinishImpl);

void FinishTerrainSamplesBatch(const float* value, const float* dx, const float* dy, const float* dz, size_t count,
                               float maxHeight, const TerrainSampleFields& out) {
    HWY_DYNAMIC_DISPATCH(FinishImpl)(value, dx, dy, dz, count, maxHeight, out);
}

HWY_EXPORT(CurveImpl);

void EvaluateCurveBatch(const engine::Keyframe* keys, size_t keyCount, const float* time, size_t count, float* out) {
    HWY_DYNAMIC_DISPATCH(CurveImpl)(keys, keyCount, time, count, out);
}

HWY_EXPORT(HeightAndSlopeImpl);

void GatherHeightAndSlope(const float* height, const float* steepness, size_t stride, size_t count, float maxHeight,
                          float* relative, float* steepnessOut) {
    HWY_DYNAMIC_DISPATCH(HeightAndSlopeImpl)(height, steepness, stride, count, maxHeight, relative, steepnessOut);
}

HWY_EXPORT(ScaleClampImpl);

void ScaleAndClampRow(const float* in, size_t stride, size_t count, float scale, float* out) {
    HWY_DYNAMIC_DISPATCH(ScaleClampImpl)(in, stride, count, scale, out);
}

HWY_EXPORT(WeightsRowImpl);

void TextureWeightsRow(const CurveKeys* heightCurves, int heights, CurveKeys slopeCurve, int slopes,
                       const float* relative, const float* steepness, size_t count, float* cells) {
    HWY_DYNAMIC_DISPATCH(WeightsRowImpl)(heightCurves, heights, slopeCurve, slopes, relative, steepness, count, cells);
}
}  // namespace Tarnwell
#endif
