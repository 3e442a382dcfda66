#pragma once
// The path-following command on plain vectors: which segment of a polyline of waypoints is
// active, when to turn in to the next one, and the lateral acceleration toward a look-ahead aim
// point. The waypoints are read through an accessor at every step (they may move), and one that
// cannot be read abandons the step. Everything is single precision, in the order written here.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

#include "engine/math/Mathf.h"
#include "flight/VectorCalculation.h"

namespace Orvane::Steerwise {

struct PathFollowParams {
    bool m_loopPath = false;
    float m_tTurnIn = 0.5f;           ///< look-ahead time, s
    float m_turnMarginSimple = 0.0f;  ///< -1 (never turn in early) .. 1
    float m_pathN = 4.0f;             ///< lateral gain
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

/// One command. The active segment it chose is written to the state by Commit, after the
/// waypoint event (so a listener still sees the previous segment).
struct PathFollowStep {
    Vector3 command;          ///< units/s^2
    bool raiseEvent = false;  ///< the active segment changed (or this is the first command)
    int waypoint = 0;         ///< the active segment after this step

    void Commit(PathFollowState& st) const {
        st.m_firstSample = false;
        st.m_lastWaypoint = waypoint;
    }
};

/// Turn radius at corner p1 between legs p0->p1 and p1->p2 flown at `speed` (units/s):
/// speed^2 / g with g = (pathN / tTurnIn^2) |(tTurnIn speed u1) x u2|, bounded below by the
/// tightest turn the acceleration cap allows.
inline float PathTurnRadius(Vector3 p0, Vector3 p1, Vector3 p2, float speed, const PathFollowParams& p) {
    const Vector3 u1 = (p1 - p0).Normalized();
    const Vector3 u2 = (p1 - p2).Normalized();
    const float g =
        (p.m_pathN / (p.m_tTurnIn * p.m_tTurnIn)) * Vector3::Cross(u1 * (p.m_tTurnIn * speed), u2).Magnitude();
    float r = g > kEpsilon ? speed * speed / g : std::numeric_limits<float>::max();
    if (p.m_limitAcceleration) r = std::max(r, speed * speed / p.m_maxAcceleration);
    return r;
}

/// Margin factor: 0 at margin -1, 1.4 at 0, 5 at 1.
inline float PathTurnMarginFactor(float m) { return m < 0.0f ? 1.4f * (m + 1.0f) : 1.4f + 3.6f * m; }

/// Distance before the corner b at which the body turns onto the next segment; `c` is the
/// waypoint after b when there is one. With the corner's interior angle theta (degrees, 180
/// for a straight continuation), the distance is F R / tan(theta / 2), at most |b - a|.
inline float PathTurnInDistance(Vector3 a, Vector3 b, const Vector3* c, float speed, const PathFollowParams& p) {
    const float f = PathTurnMarginFactor(p.m_turnMarginSimple);
    if (f < kEpsilon) return 0.0f;
    float d = (b - a).Magnitude();
    if (c) {
        const float r = PathTurnRadius(a, b, *c, speed, p);
        const float theta = Vector3::Angle(b - a, b - *c);
        const float t = std::tan(theta * engine::Mathf::Deg2Rad / 2.0f);
        if (t > kEpsilon) d = std::min(d, f * r / t);
    }
    return d;
}

/// One command. `count` is the number of waypoints K (>= 2; the caller doubles a single one);
/// `pos(i, out)` writes the world position of waypoint i (0 <= i < K) and returns false when it
/// is gone. `pm`, `v`: the body's position and velocity. Returns nullopt when the step is
/// abandoned; the state then keeps everything but the clamped segment index.
template <class PosFn>
std::optional<PathFollowStep> PathFollowCommand(int count, PosFn&& pos, Vector3 pm, Vector3 v,
                                                const PathFollowParams& p, PathFollowState& st) {
    PathFollowStep out;
    if (count < 1) return out;
    const int k = count;
    auto P = [&](int i, Vector3& at) -> bool { return pos(i % k, at); };

    Vector3 first;
    if (!P(0, first)) return std::nullopt;
    int n = k;
    if (p.m_loopPath) {
        if (st.m_lastWaypoint >= n - 2) n = n + 1;
        if (st.m_lastWaypoint >= n - 2) n = n + 1;
    }
    const int h = n - 2;
    st.m_lastWaypoint = std::clamp(st.m_lastWaypoint, 0, h);
    const int lw = st.m_lastWaypoint;

    if (!P(lw, st.m_pathSubset[0]) || !P(lw + 1, st.m_pathSubset[1])) return std::nullopt;
    st.m_pathSubsetCount = 2;
    if (n - lw > 2 && Vector3::Dot(v, pm - st.m_pathSubset[1]) > 0.0f) {
        if (!P(lw + 2, st.m_pathSubset[2])) return std::nullopt;
        st.m_pathSubsetCount = 3;
    }

    Vector3 c, dir;
    int idx = 0;
    VectorCalculation::FindInfoClosestPointToLineSegment(
        std::span<const Vector3>(st.m_pathSubset, static_cast<size_t>(st.m_pathSubsetCount)), pm, false, c, dir, idx);
    const Vector3 a = st.m_pathSubset[idx];
    const Vector3 b = st.m_pathSubset[idx + 1];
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
    if (w < n - 1 && (b - c).SqrMagnitude() < dTurn * dTurn) w = std::clamp(w + 1, 0, h);
    if (p.m_loopPath && w == k) {
        w = 0;
        st.m_firstLoop = false;
    }

    Vector3 pw, qw;
    if (!P(w, pw) || !P(w + 1, qw)) return std::nullopt;
    const Vector3 u = (qw - pw).Normalized();
    Vector3 c2 = VectorCalculation::ClosestPointOnLineSegment(pw, qw, pm, false);
    if (w == 0 && st.m_firstLoop && Vector3::Dot(u, c2 - first) < 0.0f) c2 = first;

    float look = s * p.m_tTurnIn;
    if (p.m_limitAcceleration) look = std::max(s * s / p.m_maxAcceleration, s * p.m_tTurnIn);

    Vector3 cmd = Vector3::Zero();
    if (s > kEpsilon) {
        const Vector3 aim = c2 + u * look;
        const Vector3 r = aim - pm;
        if (r.SqrMagnitude() > kEpsilon) {
            const float d = r.Magnitude();
            const Vector3 l = r.Normalized();
            cmd = Vector3::Cross(v, Vector3::Cross(l, v)) * (p.m_pathN / d);
            if (p.m_limitAcceleration) cmd = VectorCalculation::LimitMagnitude(cmd, p.m_maxAcceleration);
        }
    }

    out.command = cmd;
    out.raiseEvent = (w != st.m_lastWaypoint) || st.m_firstSample;
    out.waypoint = w;
    return out;
}

}  // namespace Orvane::Steerwise
