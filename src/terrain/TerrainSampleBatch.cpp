// Row-wise finishing of terrain samples with Highway. Mirrors FinishTerrainSample operation for
// operation (no fused multiply-add; -ffp-contract=off), so each lane is the scalar result.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "terrain/TerrainSampleBatch.cpp"
#include <hwy/foreach_target.h>  // re-includes this file once per target
#include <hwy/highway.h>

#include "terrain/TerrainSampleBatch.h"

HWY_BEFORE_NAMESPACE();
namespace Tarnwell {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void FinishImpl(const float* value, const float* dx, const float* dy, const float* dz, size_t count, float maxHeight,
                TerrainSample* out) {
    const hn::ScalableTag<float> d;
    const size_t N = hn::Lanes(d);
    constexpr size_t kMax = HWY_MAX_BYTES / sizeof(float);
    const auto one = hn::Set(d, 1.0f), half = hn::Set(d, 0.5f), zero = hn::Zero(d);
    const auto mh = hn::Set(d, maxHeight);
    HWY_ALIGN float h[kMax], ddx[kMax], ddy[kMax], ddz[kMax], nx[kMax], ny[kMax], nz[kMax], st[kMax];
    HWY_ALIGN float bv[kMax], bx[kMax], by[kMax], bz[kMax];
    for (size_t i = 0; i < count; i += N) {
        const size_t lanes = count - i < N ? count - i : N;
        for (size_t k = 0; k < N; k++) {
            const bool in = k < lanes;
            bv[k] = in ? value[i + k] : 0.0f;
            bx[k] = in ? dx[i + k] : 0.0f;
            by[k] = in ? dy[i + k] : 0.0f;
            bz[k] = in ? dz[i + k] : 0.0f;
        }
        // n = (n + 1) * 0.5, then * maxHeight
        const auto v = (hn::Load(d, bv) + one) * half * mh;
        const auto gx = hn::Load(d, bx) * half * mh;
        const auto gy = hn::Load(d, by) * half * mh;
        const auto gz = hn::Load(d, bz) * half * mh;
        const auto m = hn::Sqrt(gx * gx + one + gz * gz);
        const auto ok = m > hn::Set(d, 0.00001f);
        const auto vx = hn::IfThenElseZero(ok, hn::Neg(gx) / m);
        const auto vy = hn::IfThenElseZero(ok, one / m);
        const auto vz = hn::IfThenElseZero(ok, hn::Neg(gz) / m);
        const auto len = hn::Sqrt((vx * vx + vy * vy + vz * vz) * one);
        const auto c = hn::Min(hn::Max(vy / len, hn::Set(d, -1.0f)), one);
        // SlopeAcos
        const auto ax = hn::Abs(c);
        auto p = hn::Set(d, -0.0012624911f);
        p = p * ax + hn::Set(d, 0.0066700901f);
        p = p * ax - hn::Set(d, 0.0170881256f);
        p = p * ax + hn::Set(d, 0.0308918810f);
        p = p * ax - hn::Set(d, 0.0501743046f);
        p = p * ax + hn::Set(d, 0.0889789874f);
        p = p * ax - hn::Set(d, 0.2145988016f);
        p = p * ax + hn::Set(d, 1.5707963050f);
        const auto r = hn::Sqrt(one - ax) * p;
        const auto angle = hn::IfThenElse(c < zero, hn::Set(d, 3.14159265f) - r, r);
        const auto steep = hn::IfThenElse(len < hn::Set(d, 1e-15f), zero, angle * hn::Set(d, 57.29578f));
        hn::Store(v, d, h);
        hn::Store(gx, d, ddx);
        hn::Store(gy, d, ddy);
        hn::Store(gz, d, ddz);
        hn::Store(vx, d, nx);
        hn::Store(vy, d, ny);
        hn::Store(vz, d, nz);
        hn::Store(steep, d, st);
        for (size_t k = 0; k < lanes; k++) {
            TerrainSample& o = out[i + k];
            o.height = h[k];
            o.derivative = {ddx[k], ddy[k], ddz[k]};
            o.normal = {nx[k], ny[k], nz[k]};
            o.steepness = st[k];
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
                               float maxHeight, TerrainSample* out) {
    HWY_DYNAMIC_DISPATCH(FinishImpl)(value, dx, dy, dz, count, maxHeight, out);
}
}  // namespace Tarnwell
#endif
