#pragma once
// Closest-approach detection between a body and its target, sampled once per physics step.
#include "flight/VectorCalculation.h"

namespace Orvane::Steerwise {

enum class InterceptVerdict { None, InRange, OutsideRange };

/// State carried between checks: the closing indicator and both positions of the last check.
struct InterceptTracker {
    bool m_hasCheckedIntercept = false;
    bool m_hasHit = false;
    float m_lastInterceptDir = 0;
    Vector3 m_lastInterceptMissilePos;
    Vector3 m_lastInterceptTargetPos;

    struct Result {
        InterceptVerdict verdict = InterceptVerdict::None;  ///< None: no closest approach this step
        bool raiseEvent = false;                            ///< first in-range verdict of this flight
    };

    /// One check. k = (pt - pm) . (vt - vm) turns from negative (closing) to non-negative at the
    /// closest approach; the miss distance is then the least separation over the last step with
    /// both moving in straight lines. `done`: the flight has ended (no verdicts any more).
    Result Check(Vector3 pt, Vector3 vt, Vector3 pm, Vector3 vm, bool done, float interceptRange) {
        Result res;
        float k = Vector3::Dot(pt - pm, vt - vm);
        if (m_hasCheckedIntercept && k >= 0.0f && !done && m_lastInterceptDir < 0.0f) {
            float miss = VectorCalculation::DistancePointToLineSegment(
                m_lastInterceptTargetPos - m_lastInterceptMissilePos, pt - pm, Vector3::Zero());
            if (miss <= interceptRange) {
                res.raiseEvent = !m_hasHit;
                res.verdict = InterceptVerdict::InRange;
                m_hasHit = true;
            } else {
                res.verdict = InterceptVerdict::OutsideRange;
            }
        }
        m_hasCheckedIntercept = true;
        m_lastInterceptDir = k;
        m_lastInterceptMissilePos = pm;
        m_lastInterceptTargetPos = pt;
        return res;
    }
};

}  // namespace Orvane::Steerwise
