#include "flight/AttitudeBatch.h"

#include <cmath>
#include <cstddef>

#include "engine/math/Mathf.h"
#include "engine/physics/Rigidbody.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Orvane::Steerwise {

namespace {

// Quaternion::Normalized, Quaternion::LookRotation (for up = +y, forward already normalised) and
// Quaternion::Lerp operation for operation, in the same order, so they give the same bits (tests
// compare them). The engine's versions are out of line.
inline Quaternion NormalizedQ(Quaternion q) {
    const float m = std::sqrt(Quaternion::Dot(q, q));
    if (m < 1e-12f) return Quaternion::Identity();
    return {q.x / m, q.y / m, q.z / m, q.w / m};
}

inline Quaternion LookAlong(Vector3 f) {
    if (f == Vector3::Zero()) return Quaternion::Identity();
    const Vector3 r = Vector3::Cross(Vector3::Up(), f).Normalized();
    if (r == Vector3::Zero()) return Quaternion::FromToRotation(Vector3::Forward(), f);
    const Vector3 u = Vector3::Cross(f, r);
    const float m00 = r.x, m01 = u.x, m02 = f.x;
    const float m10 = r.y, m11 = u.y, m12 = f.y;
    const float m20 = r.z, m21 = u.z, m22 = f.z;
    const float tr = m00 + m11 + m22;
    Quaternion q;
    if (tr > 0) {
        const float s = std::sqrt(tr + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return NormalizedQ(q);
}

inline Quaternion NormalisedLerp(Quaternion a, Quaternion b, float t) {
    t = engine::Mathf::Clamp01(t);
    if (Quaternion::Dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
    return NormalizedQ({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
}

}  // namespace

Quaternion BlendedAttitude(Quaternion from, Vector3 forward, float t) {
    return NormalisedLerp(from, LookAlong(forward), t);
}

}  // namespace Orvane::Steerwise

#if defined(__x86_64__)
// The same arithmetic for many bodies at a time: groups of lanes side by side, so that the groups'
// chains of roots and divisions overlap. The lane-wise add, subtract, multiply, divide and square
// root round as the scalar operations do, so each lane gives the scalar bits; the branches become
// lane masks. Lanes whose direction is zero or vertical (the look rotation then takes another
// path) are left to the scalar form. SSE2 is part of every x86-64; the AVX form (eight lanes) runs
// where the processor has it.
namespace Orvane::Steerwise::lanes {
namespace {

namespace sse {
using Reg = __m128;
constexpr int kWidth = 4;
inline Reg Set1(float x) { return _mm_set1_ps(x); }
inline Reg RegAdd(Reg a, Reg b) { return _mm_add_ps(a, b); }
inline Reg RegSub(Reg a, Reg b) { return _mm_sub_ps(a, b); }
inline Reg RegMul(Reg a, Reg b) { return _mm_mul_ps(a, b); }
inline Reg RegDiv(Reg a, Reg b) { return _mm_div_ps(a, b); }
inline Reg RegLt(Reg a, Reg b) { return _mm_cmplt_ps(a, b); }
inline Reg RegGt(Reg a, Reg b) { return _mm_cmpgt_ps(a, b); }
inline Reg RegEq(Reg a, Reg b) { return _mm_cmpeq_ps(a, b); }
inline Reg RegAnd(Reg a, Reg b) { return _mm_and_ps(a, b); }
inline Reg RegAndNot(Reg a, Reg b) { return _mm_andnot_ps(a, b); }
inline Reg RegOr(Reg a, Reg b) { return _mm_or_ps(a, b); }
inline Reg RegXor(Reg a, Reg b) { return _mm_xor_ps(a, b); }
inline Reg RegSqrt(Reg a) { return _mm_sqrt_ps(a); }
inline unsigned RegMoveMask(Reg a) { return static_cast<unsigned>(_mm_movemask_ps(a)); }
inline Reg RegFromQuarters(const __m128* q) { return q[0]; }
inline void RegToQuarters(Reg r, __m128* q) { q[0] = r; }
#include "flight/AttitudeLanes.inc"
}  // namespace sse

#pragma GCC push_options
#pragma GCC target("avx")
namespace avx {
using Reg = __m256;
constexpr int kWidth = 8;
inline Reg Set1(float x) { return _mm256_set1_ps(x); }
inline Reg RegAdd(Reg a, Reg b) { return _mm256_add_ps(a, b); }
inline Reg RegSub(Reg a, Reg b) { return _mm256_sub_ps(a, b); }
inline Reg RegMul(Reg a, Reg b) { return _mm256_mul_ps(a, b); }
inline Reg RegDiv(Reg a, Reg b) { return _mm256_div_ps(a, b); }
// The predicates of SSE's cmplt, cmpgt and cmpeq.
inline Reg RegLt(Reg a, Reg b) { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
inline Reg RegGt(Reg a, Reg b) { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
inline Reg RegEq(Reg a, Reg b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
inline Reg RegAnd(Reg a, Reg b) { return _mm256_and_ps(a, b); }
inline Reg RegAndNot(Reg a, Reg b) { return _mm256_andnot_ps(a, b); }
inline Reg RegOr(Reg a, Reg b) { return _mm256_or_ps(a, b); }
inline Reg RegXor(Reg a, Reg b) { return _mm256_xor_ps(a, b); }
inline Reg RegSqrt(Reg a) { return _mm256_sqrt_ps(a); }
inline unsigned RegMoveMask(Reg a) { return static_cast<unsigned>(_mm256_movemask_ps(a)); }
inline Reg RegFromQuarters(const __m128* q) { return _mm256_set_m128(q[1], q[0]); }
inline void RegToQuarters(Reg r, __m128* q) {
    q[0] = _mm256_castps256_ps128(r);
    q[1] = _mm256_extractf128_ps(r, 1);
}
#include "flight/AttitudeLanes.inc"
}  // namespace avx
#pragma GCC pop_options

const bool kHasAvx = [] {
    __builtin_cpu_init();  // may run before the runtime's own initialisation
    return __builtin_cpu_supports("avx") != 0;
}();

}  // namespace
}  // namespace Orvane::Steerwise::lanes
#endif

namespace Orvane::Steerwise {

bool AttitudeBatch::wideLanes_ = true;

void AttitudeBatch::Prepare() {
    static_assert(sizeof(Entry) == 40 && offsetof(Entry, forward) == 16, "two blocks of four floats per entry");
    const size_t n = entries_.size();
    const Entry* e = entries_.data();
    auto scalarTurn = [&](size_t i) {
        return engine::Rigidbody::MoveRotationOf(BlendedAttitude(e[i].from, e[i].forward, e[i].t));
    };
    size_t i = 0;
#if defined(__x86_64__)
    auto fill = [&](size_t j, Quaternion turn, bool scalar) {
        world_.FillReservedTurn(e[j].slot, scalar ? scalarTurn(j) : turn);
    };
    i = lanes::kHasAvx && wideLanes_ ? lanes::avx::BlendBlocks(e, n, fill) : lanes::sse::BlendBlocks(e, n, fill);
#endif
    for (; i < n; ++i) world_.FillReservedTurn(e[i].slot, scalarTurn(i));
    entries_.clear();
}

}  // namespace Orvane::Steerwise
