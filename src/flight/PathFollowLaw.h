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
    std::vector<Vector3> m_pathSubset;

    PathFollowState() {
        m_pathSubset.reserve(3);
        m_pathSubset.assign(2, Vector3::Zero());
    }
};

struct PathFollowStep {
    Vector3 command;          ///< units/s^2
    bool raiseEvent = false;  ///< the active segment changed (or this is the first command)
    int waypoint = 0;         ///< the active segment after this step
};

/// Turn radius at corner p1 between legs p0->p1 and p1->p2 flown at `speed`.
inline float PathTurnRadius(Vector3 p0, Vector3 p1, Vector3 p2, float speed, const PathFollowParams& p) {
    Vector3 u1 = (p1 - p0).Normalized();
    Vector3 u2 = (p1 - p2).Normalized();
    float g = (p.m_pathN / (p.m_tTurnIn * p.m_tTurnIn)) * Vector3::Cross(u1 * (p.m_tTurnIn * speed), u2).Magnitude();
    float r = g > kEpsilon ? speed * speed / g : std::numeric_limits<float>::max();
    if (p.m_limitAcceleration) r = std::max(r, speed * speed / p.m_maxAcceleration);
    return r;
}

/// Margin factor: 0 at margin -1, 1.4 at 0, 5 at 1.
inline float PathTurnMarginFactor(float m) { return m < 0.0f ? 1.4f * (m + 1.0f) : 1.4f + 3.6f * m; }

/// Distance before the corner b at which the body turns onto the next segment; `c` is the
/// waypoint after b when there is one.
inline float PathTurnInDistance(Vector3 a, Vector3 b, const Vector3* c, float speed, const PathFollowParams& p) {
    float f = PathTurnMarginFactor(p.m_turnMarginSimple);
    if (f < kEpsilon) return 0.0f;
    float d = (b - a).Magnitude();
    if (c) {
        float r = PathTurnRadius(a, b, *c, speed, p);
        Vector3 e1 = b - a, e2 = b - *c;
        float denom = std::sqrt(e1.SqrMagnitude() * e2.SqrMagnitude());
        float theta = 0.0f;
        if (denom >= 1e-15f) {
            float cs = std::clamp(Vector3::Dot(e1, e2) / denom, -1.0f, 1.0f);
            theta = std::acos(cs) * 57.29578f;
        }
        float t = std::tan(theta * 0.5f * 0.017453292f);
        if (t > kEpsilon) d = std::min(d, f * r / t);
    }
    return d;
}

/// One command. `count` is the number of waypoints K (>= 2; the caller doubles a single one);
/// `pos(i)` gives the world position of waypoint i (0 <= i < K) or nullopt when it is gone.
/// Returns nullopt when the step is abandoned; the state is then unchanged except for the
/// clamped segment index.
template <class PosFn>
std::optional<PathFollowStep> PathFollowCommand(int count, PosFn&& pos, Vector3 pm, Vector3 v,
                                                const PathFollowParams& p, PathFollowState& st) {
    PathFollowStep out;
    if (count < 1) return out;
    const int k = count;
    auto P = [&](int i) { return pos(((i % k) + k) % k); };

    std::optional<Vector3> first = P(0);
    if (!first) return std::nullopt;
    int n = k;
    if (p.m_loopPath) {
        if (st.m_lastWaypoint >= n - 2) ++n;
        if (st.m_lastWaypoint >= n - 2) ++n;
    }
    const int h = n - 2;
    st.m_lastWaypoint = std::clamp(st.m_lastWaypoint, 0, std::max(h, 0));
    const int lw = st.m_lastWaypoint;

    std::optional<Vector3> s0 = P(lw), s1 = P(lw + 1);
    if (!s0 || !s1) return std::nullopt;
    st.m_pathSubset.clear();
    st.m_pathSubset.push_back(*s0);
    st.m_pathSubset.push_back(*s1);
    if (n - lw > 2 && Vector3::Dot(v, pm - *s1) > 0.0f) {
        std::optional<Vector3> s2 = P(lw + 2);
        if (!s2) return std::nullopt;
        st.m_pathSubset.push_back(*s2);
    }

    Vector3 c, cdir;
    int idx = 0;
    VectorCalculation::FindInfoClosestPointToLineSegment(st.m_pathSubset, pm, false, c, cdir, idx);
    Vector3 a = st.m_pathSubset[static_cast<size_t>(idx)];
    Vector3 b = st.m_pathSubset[static_cast<size_t>(idx) + 1];
    int w = lw + idx;
    const float s = v.Magnitude();

    float dTurn;
    if (w <= n - 3) {
        std::optional<Vector3> cw = P(w + 2);
        if (!cw) return std::nullopt;
        dTurn = PathTurnInDistance(a, b, &*cw, s, p);
    } else {
        dTurn = PathTurnInDistance(a, b, nullptr, s, p);
    }
    if (w < n - 1 && (b - c).SqrMagnitude() < dTurn * dTurn) w = std::clamp(w + 1, 0, std::max(h, 0));
    if (p.m_loopPath && w == k) {
        w = 0;
        st.m_firstLoop = false;
    }

    std::optional<Vector3> pw = P(w), qw = P(w + 1);
    if (!pw || !qw) return std::nullopt;
    Vector3 u = (*qw - *pw).Normalized();
    Vector3 c2 = VectorCalculation::ClosestPointOnLineSegment(*pw, *qw, pm, false);
    if (w == 0 && st.m_firstLoop && Vector3::Dot(u, c2 - *first) < 0.0f) c2 = *first;

    float look = s * p.m_tTurnIn;
    if (p.m_limitAcceleration) look = std::max(s * s / p.m_maxAcceleration, s * p.m_tTurnIn);

    Vector3 cmd = Vector3::Zero();
    if (s > kEpsilon) {
        Vector3 aim = c2 + u * look;
        Vector3 r = aim - pm;
        if (r.SqrMagnitude() > kEpsilon) {
            float d = r.Magnitude();
            Vector3 l = r.Normalized();
            cmd = Vector3::Cross(v, Vector3::Cross(l, v)) * (p.m_pathN / d);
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
