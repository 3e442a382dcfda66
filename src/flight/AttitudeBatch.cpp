#include "flight/AttitudeBatch.h"

#include <cmath>
#include <cstddef>

#include "engine/math/Mathf.h"
#include "engine/physics/Rigidbody.h"

#if defined(__SSE2__)
#include <emmintrin.h>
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

#if defined(__SSE2__)
// The same arithmetic for 4 N bodies at a time: N groups of four lanes side by side, so that the
// groups' chains of roots and divisions overlap. SSE's lane-wise add, subtract, multiply, divide
// and square root round as the scalar operations do, so each lane gives the scalar bits; the
// branches become lane masks. Lanes whose direction is zero or vertical (the look rotation then
// takes another path) are left to the scalar form.
template <int N>
struct Lanes {
    __m128 v[N];
};
template <int N, class Op>
inline Lanes<N> Each(Op op) {
    Lanes<N> r;
    for (int k = 0; k < N; ++k) r.v[k] = op(k);
    return r;
}
template <int N>
inline Lanes<N> Splat(float x) {
    return Each<N>([&](int) { return _mm_set1_ps(x); });
}
#define KORVATH_LANE_OP(name, intrinsic)                                  \
    template <int N>                                                      \
    inline Lanes<N> name(const Lanes<N>& a, const Lanes<N>& b) {          \
        return Each<N>([&](int k) { return intrinsic(a.v[k], b.v[k]); }); \
    }
KORVATH_LANE_OP(Add, _mm_add_ps)
KORVATH_LANE_OP(Sub, _mm_sub_ps)
KORVATH_LANE_OP(Mul, _mm_mul_ps)
KORVATH_LANE_OP(Div, _mm_div_ps)
KORVATH_LANE_OP(Lt, _mm_cmplt_ps)
KORVATH_LANE_OP(Gt, _mm_cmpgt_ps)
KORVATH_LANE_OP(Eq, _mm_cmpeq_ps)
KORVATH_LANE_OP(And, _mm_and_ps)
KORVATH_LANE_OP(AndNot, _mm_andnot_ps)  // ~a & b
KORVATH_LANE_OP(Or, _mm_or_ps)
KORVATH_LANE_OP(Xor, _mm_xor_ps)
#undef KORVATH_LANE_OP
template <int N>
inline Lanes<N> Sqrt(const Lanes<N>& a) {
    return Each<N>([&](int k) { return _mm_sqrt_ps(a.v[k]); });
}
template <int N>
inline Lanes<N> Select(const Lanes<N>& mask, const Lanes<N>& a, const Lanes<N>& b) {
    return Or(And(mask, a), AndNot(mask, b));
}
template <int N>
inline Lanes<N> Dot4(const Lanes<N>& ax, const Lanes<N>& ay, const Lanes<N>& az, const Lanes<N>& aw, const Lanes<N>& bx,
                     const Lanes<N>& by, const Lanes<N>& bz, const Lanes<N>& bw) {
    return Add(Add(Add(Mul(ax, bx), Mul(ay, by)), Mul(az, bz)), Mul(aw, bw));
}

template <int N>
struct Quats {
    Lanes<N> x, y, z, w;
};

// NormalizedQ lane by lane.
template <int N>
inline Quats<N> Normalized(const Quats<N>& q) {
    const Lanes<N> m = Sqrt(Dot4(q.x, q.y, q.z, q.w, q.x, q.y, q.z, q.w));
    const Lanes<N> small = Lt(m, Splat<N>(1e-12f));
    const Lanes<N> zero = Splat<N>(0.0f);
    return {Select(small, zero, Div(q.x, m)), Select(small, zero, Div(q.y, m)), Select(small, zero, Div(q.z, m)),
            Select(small, Splat<N>(1.0f), Div(q.w, m))};
}

// Rigidbody::MoveRotationOf(NormalisedLerp(a, LookAlong(f), t)) lane by lane; `scalar` gets the
// lanes (bit 4 k + lane of group k) that need the scalar form.
template <int N>
inline Quats<N> Blend(const Quats<N>& a, const Lanes<N>& fx, const Lanes<N>& fy, const Lanes<N>& fz, Lanes<N> t,
                      unsigned& scalar) {
    const Lanes<N> zero = Splat<N>(0.0f), one = Splat<N>(1.0f);
    // r = Cross(Up, f).Normalized(), Up = (0, 1, 0), with the products as the scalar form has them.
    const Lanes<N> rx0 = Sub(Mul(one, fz), Mul(zero, fy));
    const Lanes<N> ry0 = Sub(Mul(zero, fx), Mul(zero, fz));
    const Lanes<N> rz0 = Sub(Mul(zero, fy), Mul(one, fx));
    const Lanes<N> rm = Sqrt(Add(Add(Mul(rx0, rx0), Mul(ry0, ry0)), Mul(rz0, rz0)));
    const Lanes<N> longEnough = Gt(rm, Splat<N>(1e-5f));
    const Lanes<N> rx = And(longEnough, Div(rx0, rm));
    const Lanes<N> ry = And(longEnough, Div(ry0, rm));
    const Lanes<N> rz = And(longEnough, Div(rz0, rm));
    const Lanes<N> fZero = And(And(Eq(fx, zero), Eq(fy, zero)), Eq(fz, zero));
    const Lanes<N> rZero = And(And(Eq(rx, zero), Eq(ry, zero)), Eq(rz, zero));
    const Lanes<N> odd = Or(fZero, rZero);
    scalar = 0;
    for (int k = 0; k < N; ++k) scalar |= static_cast<unsigned>(_mm_movemask_ps(odd.v[k])) << (4 * k);
    // u = Cross(f, r)
    const Lanes<N> ux = Sub(Mul(fy, rz), Mul(fz, ry));
    const Lanes<N> uy = Sub(Mul(fz, rx), Mul(fx, rz));
    const Lanes<N> uz = Sub(Mul(fx, ry), Mul(fy, rx));
    const Lanes<N>&m00 = rx, &m01 = ux, &m02 = fx;
    const Lanes<N>&m10 = ry, &m11 = uy, &m12 = fy;
    const Lanes<N>&m20 = rz, &m21 = uz, &m22 = fz;
    const Lanes<N> tr = Add(Add(m00, m11), m22);
    // The four cases of the look rotation, as the scalar if-chain picks them.
    const Lanes<N> c0 = Gt(tr, zero);
    const Lanes<N> c1 = AndNot(c0, And(Gt(m00, m11), Gt(m00, m22)));
    const Lanes<N> c2 = AndNot(Or(c0, c1), Gt(m11, m22));
    const Lanes<N> c3 = AndNot(Or(Or(c0, c1), c2), Eq(zero, zero));
    const Lanes<N> arg0 = Add(tr, one);
    const Lanes<N> arg1 = Sub(Sub(Add(one, m00), m11), m22);
    const Lanes<N> arg2 = Sub(Sub(Add(one, m11), m00), m22);
    const Lanes<N> arg3 = Sub(Sub(Add(one, m22), m00), m11);
    const Lanes<N> s = Mul(Sqrt(Select(c0, arg0, Select(c1, arg1, Select(c2, arg2, arg3)))), Splat<N>(2.0f));
    const Lanes<N> quarter = Mul(Splat<N>(0.25f), s);
    const Lanes<N> A = Sub(m21, m12), B = Sub(m02, m20), C = Sub(m10, m01);
    const Lanes<N> D = Add(m01, m10), E = Add(m02, m20), F = Add(m12, m21);
    // Numerators per case (the slot that takes 0.25 s gets any value, replaced below).
    const Lanes<N> nx = Select(c0, A, Select(c2, D, E));
    const Lanes<N> ny = Select(c0, B, Select(c1, D, F));
    const Lanes<N> nz = Select(c0, C, Select(c1, E, F));
    const Lanes<N> nw = Select(c1, A, Select(c2, B, C));
    const Quats<N> look = Normalized<N>({Select(c1, quarter, Div(nx, s)), Select(c2, quarter, Div(ny, s)),
                                         Select(c3, quarter, Div(nz, s)), Select(c0, quarter, Div(nw, s))});
    // The normalised interpolation, t clamped to [0, 1] as Mathf::Clamp01 does (NaN stays).
    t = Select(Lt(t, zero), zero, Select(Gt(t, one), one, t));
    const Lanes<N> sign = And(Lt(Dot4(a.x, a.y, a.z, a.w, look.x, look.y, look.z, look.w), zero), Splat<N>(-0.0f));
    const Lanes<N> bx = Xor(look.x, sign), by = Xor(look.y, sign), bz = Xor(look.z, sign), bw = Xor(look.w, sign);
    const Quats<N> l = Normalized<N>({Add(a.x, Mul(Sub(bx, a.x), t)), Add(a.y, Mul(Sub(by, a.y), t)),
                                      Add(a.z, Mul(Sub(bz, a.z), t)), Add(a.w, Mul(Sub(bw, a.w), t))});
    // Rigidbody::MoveRotationOf: one reciprocal, then four products.
    const Lanes<N> m = Sqrt(Dot4(l.x, l.y, l.z, l.w, l.x, l.y, l.z, l.w));
    const Lanes<N> small = Lt(m, Splat<N>(1e-12f));
    const Lanes<N> im = Div(one, m);
    return {Select(small, zero, Mul(l.x, im)), Select(small, zero, Mul(l.y, im)), Select(small, zero, Mul(l.z, im)),
            Select(small, one, Mul(l.w, im))};
}
#endif

}  // namespace

Quaternion BlendedAttitude(Quaternion from, Vector3 forward, float t) {
    return NormalisedLerp(from, LookAlong(forward), t);
}

void AttitudeBatch::Prepare() {
    static_assert(sizeof(Entry) == 40 && offsetof(Entry, forward) == 16, "two blocks of four floats per entry");
    const size_t n = entries_.size();
    size_t i = 0;
#if defined(__SSE2__)
    constexpr int kGroups = 4;  // of four bodies, computed side by side
    constexpr size_t kBodies = 4 * kGroups;
    for (; i + kBodies <= n; i += kBodies) {
        const Entry* e = &entries_[i];
        Quats<kGroups> a;
        Lanes<kGroups> fx, fy, fz, t;
        for (int k = 0; k < kGroups; ++k) {
            const Entry* g = e + 4 * k;
            __m128 qx = _mm_loadu_ps(&g[0].from.x), qy = _mm_loadu_ps(&g[1].from.x);
            __m128 qz = _mm_loadu_ps(&g[2].from.x), qw = _mm_loadu_ps(&g[3].from.x);
            _MM_TRANSPOSE4_PS(qx, qy, qz, qw);
            a.x.v[k] = qx, a.y.v[k] = qy, a.z.v[k] = qz, a.w.v[k] = qw;
            __m128 vx = _mm_loadu_ps(&g[0].forward.x), vy = _mm_loadu_ps(&g[1].forward.x);
            __m128 vz = _mm_loadu_ps(&g[2].forward.x), vt = _mm_loadu_ps(&g[3].forward.x);
            _MM_TRANSPOSE4_PS(vx, vy, vz, vt);
            fx.v[k] = vx, fy.v[k] = vy, fz.v[k] = vz, t.v[k] = vt;
        }
        unsigned scalar = 0;
        Quats<kGroups> q = Blend<kGroups>(a, fx, fy, fz, t, scalar);
        alignas(16) float lanes[kBodies][4];
        for (int k = 0; k < kGroups; ++k) {
            __m128 qx = q.x.v[k], qy = q.y.v[k], qz = q.z.v[k], qw = q.w.v[k];
            _MM_TRANSPOSE4_PS(qx, qy, qz, qw);
            _mm_store_ps(lanes[4 * k + 0], qx);
            _mm_store_ps(lanes[4 * k + 1], qy);
            _mm_store_ps(lanes[4 * k + 2], qz);
            _mm_store_ps(lanes[4 * k + 3], qw);
        }
        for (size_t k = 0; k < kBodies; ++k) {
            Quaternion turn{lanes[k][0], lanes[k][1], lanes[k][2], lanes[k][3]};
            if (scalar & (1u << k))
                turn = engine::Rigidbody::MoveRotationOf(BlendedAttitude(e[k].from, e[k].forward, e[k].t));
            world_.FillReservedTurn(e[k].slot, turn);
        }
    }
#endif
    for (; i < n; ++i) {
        const Entry& e = entries_[i];
        world_.FillReservedTurn(e.slot, engine::Rigidbody::MoveRotationOf(BlendedAttitude(e.from, e.forward, e.t)));
    }
    entries_.clear();
}

}  // namespace Orvane::Steerwise
