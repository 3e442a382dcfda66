/*
 * Builds keyframe curves and samples them: the factories choose keys and tangents, Sort keeps the
 * keys in time order, and Evaluate relies on that order to find the segment it hands to
 * EvaluateSegment.
 */
#include "engine/math/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace engine {

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    // The slope becomes both inner tangents, so (0, 0) to (2, 6) gives 3.
    float s = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return AnimationCurve({{t0, v0, 0, s}, {t1, v1, s, 0}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    return AnimationCurve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float v) {
    return AnimationCurve({{t0, v, 0, 0}, {t1, v, 0, 0}});
}

void AnimationCurve::Sort() {
    // Stability keeps keys of equal time in insertion order.
    std::stable_sort(keys_.begin(), keys_.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

void AnimationCurve::AddKey(Keyframe k) {
    keys_.push_back(k);
    Sort();
}

float AnimationCurve::Evaluate(float time) const {
    if (keys_.empty()) return 0.0f;
    // A NaN time fails every comparison below and would find no segment: NaN in, NaN out.
    if (std::isnan(time)) return time;
    if (time <= keys_.front().time) return keys_.front().value;
    if (time >= keys_.back().time) return keys_.back().value;
    // Finds the first key later than time; the end checks above ensure it exists and has a
    // predecessor.
    auto it = std::upper_bound(keys_.begin(), keys_.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
    return EvaluateSegment(*(it - 1), *it, time);
}

}  // namespace engine
