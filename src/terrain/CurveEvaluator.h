#pragma once
// A keyframe curve flattened for the per-cell loops of the texture-weight stage. Evaluate returns
// exactly AnimationCurve::Evaluate's value (the same clamping and segment choice, and the
// same segment function); it only spares the per-call key vector walk and keeps
// the keys in one small contiguous block.
#include <vector>

#include "engine/math/AnimationCurve.h"

namespace Tarnwell {

class CurveEvaluator {
public:
    CurveEvaluator() = default;
    explicit CurveEvaluator(const engine::AnimationCurve& curve) : keys_(curve.Keys()) {}

    float Evaluate(float time) const {
        const size_t n = keys_.size();
        if (n == 0) return 0.0f;
        const engine::Keyframe* k = keys_.data();
        if (time <= k[0].time) return k[0].value;
        if (time >= k[n - 1].time) return k[n - 1].value;
        // The first key later than `time` (what upper_bound finds); one exists, as time lies
        // below the last key. A NaN time, which the clamps let through, takes the last segment.
        size_t i = 1;
        while (i < n - 1 && !(time < k[i].time)) i++;
        return engine::AnimationCurve::EvaluateSegment(k[i - 1], k[i], time);
    }

private:
    std::vector<engine::Keyframe> keys_;
};

}  // namespace Tarnwell
