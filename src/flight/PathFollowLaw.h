#pragma once
// The path-following command on plain vectors: which segment of a polyline of waypoints is
// active, when to turn in to the next one, and the lateral acceleration toward a look-ahead aim
// point. The waypoints are read through an accessor at every step (they may move), and one that
// cannot be read abandons the step.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "flight/VectorCalculation.h"

namespace Orvane::Steerwise {

struct PathFollowParams {
    bool m_loopPath = false;
    float m_tTurnIn = 0.5f;          ///< look-ahead time, s
    float m_turnMarginSimple = 0.0f; ///< -1 (never turn in early) .. 1
    float m_pathN = 4.0f;            ///< lateral gain
    bool m_limitAcceleration = true;
    float m_maxAcceleration = 100.0f;  ///< units/s^2
};

struct PathFollowState {
    int m_lastWaypoint = 0;
    bool m_firstSample = true;
    bool m_firstLoop = true;
    /// The working polyline of the last command: the active segment and, once the body is past
    /// its end, the next one.
    Vector3 m_pathSubset[3]{};
    int m_pathSubsetCount = 2;
};

struct PathFollowStep {
    Vector3 command;          ///< units/s^2
    bool raiseEvent = false;  ///< the active segment changed (or this is the first command)
    int waypoint = 0;         ///< the active segment after this step
};

namespace detail {
// Unit vector by one reciprocal; zero at length 1e-5 or less, like the platform's normalise.
inline Vector3 Unit(Vector3 v, float& length) {
    length = v.Magnitude();
    return length > 1e-5f ? v * (1.0f / length) : Vector3::Zero();
}
// g / speed of the turn-radius estimate: pathN * sin(phi) / tTurnIn, from the two leg vectors
// p1 - p0 and p1 - p2 and their cross product.
inline float TurnRate(float l1, float l2, float crossLen, const PathFollowParams& p) {
    if (l1 <= 1e-5f || l2 <= 1e-5f) return 0.0f;
    return (p.m_pathN / p.m_tTurnIn) * (crossLen / (l1 * l2));
}
inline float RadiusFromRate(float rate, float speed, const PathFollowParams& p) {
    float g = rate * speed;
    float r = g > kEpsilon ? speed * speed / g : std::numeric_limits<float>::max();
    if (p.m_limitAcceleration) r = std::max(r, speed * speed / p.m_maxAcceleration);
    return r;
}
}  // namespace detail

/// Turn radius at corner p1 between legs p0->p1 and p1->p2 flown at `speed`: speed^2 / g with
/// g = pathN * speed * sin(phi) / tTurnIn, bounded below by the acceleration cap.
inline float PathTurnRadius(Vector3 p0, Vector3 p1, Vector3 p2, float speed, const PathFollowParams& p) {
    Vector3 e1 = p1 - p0, e2 = p1 - p2;
    float rate = detail::TurnRate(e1.Magnitude(), e2.Magnitude(), Vector3::Cross(e1, e2).Magnitude(), p);
    return detail::RadiusFromRate(rate, speed, p);
}

/// Margin factor: 0 at margin -1, 1.4 at 0, 5 at 1.
inline float PathTurnMarginFactor(float m) { return m < 0.0f ? 1.4f * (m + 1.0f) : 1.4f + 3.6f * m; }

/// Distance before the corner b at which the body turns onto the next segment; `c` is the
/// waypoint after b when there is one. The corner's interior angle theta enters through
/// tan(theta / 2) = |e1 x e2| / (|e1||e2| + e1 . e2), which needs no inverse trigonometry; it
/// is not positive for a straight continuation or a hairpin, so those keep the segment length.
inline float PathTurnInDistance(Vector3 a, Vector3 b, const Vector3* c, float speed, const PathFollowParams& p) {
    float f = PathTurnMarginFactor(p.m_turnMarginSimple);
    if (f < kEpsilon) return 0.0f;
    Vector3 e1 = b - a;
    float l1 = e1.Magnitude();
    float d = l1;
    if (c) {
        Vector3 e2 = b - *c;
        float l2 = e2.Magnitude();
        float crossLen = Vector3::Cross(e1, e2).Magnitude();
        float r = detail::RadiusFromRate(detail::TurnRate(l1, l2, crossLen, p), speed, p);
        float lengths = l1 * l2;
        if (lengths >= 1e-15f) {
            float below = lengths + Vector3::Dot(e1, e2);  // |e1||e2| (1 + cos theta)
            if (below > 0.0f) {
                float t = crossLen / below;
                if (t > kEpsilon) d = std::min(d, f * r / t);
            }
        }
    }
    return d;
}

/// One command. `count` is the number of waypoints K (>= 2; the caller doubles a single one);
/// `pos(i, out)` writes the world position of waypoint i (0 <= i < K) and returns false when it
/// is gone (an out-parameter rather than an optional keeps the vector in registers).
/// Returns nullopt when the step is abandoned; the state is then unchanged except for the
/// clamped segment index.
template <class PosFn>
std::optional<PathFollowStep> PathFollowCommand(int count, PosFn&& pos, Vector3 pm, Vector3 v,
                                                const PathFollowParams& p, PathFollowState& st) {
    PathFollowStep out;
    if (count < 1) return out;
    const int k = count;
    // Indices here are never negative and at most k + 1, so wrapping needs no division.
    auto P = [&](int i, Vector3& out) -> bool {
        while (i >= k) i -= k;
        return pos(i, out);
    };

    Vector3 first;
    if (!P(0, first)) return std::nullopt;
    int n = k;
    if (p.m_loopPath) {
        if (st.m_lastWaypoint >= n - 2) ++n;
        if (st.m_lastWaypoint >= n - 2) ++n;
    }
    const int h = n - 2;
    st.m_lastWaypoint = std::clamp(st.m_lastWaypoint, 0, std::max(h, 0));
    const int lw = st.m_lastWaypoint;

    Vector3 s0, s1;
    if (!P(lw, s0) || !P(lw + 1, s1)) return std::nullopt;
    st.m_pathSubset[0] = s0;
    st.m_pathSubset[1] = s1;
    st.m_pathSubsetCount = 2;
    if (n - lw > 2 && Vector3::Dot(v, pm - s1) > 0.0f) {
        Vector3 s2;
        if (!P(lw + 2, s2)) return std::nullopt;
        st.m_pathSubset[2] = s2;
        st.m_pathSubsetCount = 3;
    }

    // Nearest segment of the working polyline (ties go to the later one) and the unclamped foot
    // of the perpendicular on it, computed together.
    int idx = 0;
    Vector3 c;
    {
        auto foot = [&](Vector3 a0, Vector3 b0, float& dist) {
            Vector3 d0 = b0 - a0;
            float len2 = d0.SqrMagnitude();
            Vector3 q = pm + VectorCalculation::PointToLine(a0, d0, pm);
            Vector3 clamped = q;
            if (len2 < kEpsilon) {
                clamped = a0;
            } else {
                float t = Vector3::Dot(q - a0, d0) / len2;
                if (t < 0.0f) clamped = a0;
                else if (t > 1.0f) clamped = b0;
            }
            dist = (clamped - pm).SqrMagnitude();
            return q;
        };
        float d0 = 0, d1 = 0;
        c = foot(st.m_pathSubset[0], st.m_pathSubset[1], d0);
        if (st.m_pathSubsetCount == 3) {
            Vector3 c1 = foot(st.m_pathSubset[1], st.m_pathSubset[2], d1);
            if (d1 <= d0) {
                idx = 1;
                c = c1;
            }
        }
    }
    Vector3 a = st.m_pathSubset[idx];
    Vector3 b = st.m_pathSubset[idx + 1];
    int w = lw + idx;
    const float s = v.Magnitude();

    float dTurn;
    if (w <= n - 3) {
        Vector3 cw;
        if (!P(w + 2, cw)) return std::nullopt;
        dTurn = PathTurnInDistance(a, b, &cw, s, p);
    } else {
        dTurn = PathTurnInDistance(a, b, nullptr, s, p);
    }
    if (w < n - 1 && (b - c).SqrMagnitude() < dTurn * dTurn) w = std::clamp(w + 1, 0, std::max(h, 0));
    if (p.m_loopPath && w == k) {
        w = 0;
        st.m_firstLoop = false;
    }

    Vector3 pw, qw;
    if (!P(w, pw) || !P(w + 1, qw)) return std::nullopt;
    float segLen = 0;
    Vector3 u = detail::Unit(qw - pw, segLen);
    Vector3 c2 = VectorCalculation::ClosestPointOnLineSegment(pw, qw, pm, false);
    if (w == 0 && st.m_firstLoop && Vector3::Dot(u, c2 - first) < 0.0f) c2 = first;

    float look = s * p.m_tTurnIn;
    if (p.m_limitAcceleration) look = std::max(s * s / p.m_maxAcceleration, s * p.m_tTurnIn);

    // (pathN / d) V x (l x V) with l = r / d is (pathN / d^2) V x (r x V): no square root.
    Vector3 cmd = Vector3::Zero();
    if (s > kEpsilon) {
        Vector3 r = c2 + u * look - pm;
        float r2 = r.SqrMagnitude();
        if (r2 > kEpsilon && r2 > 1e-10f) {
            cmd = Vector3::Cross(v, Vector3::Cross(r, v)) * (p.m_pathN / r2);
            if (p.m_limitAcceleration) cmd = VectorCalculation::LimitMagnitude(cmd, p.m_maxAcceleration);
        }
    }

    out.command = cmd;
    out.raiseEvent = (w != st.m_lastWaypoint) || st.m_firstSample;
    out.waypoint = w;
    st.m_firstSample = false;
    st.m_lastWaypoint = w;
    return out;
}

}  // namespace Orvane::Steerwise
