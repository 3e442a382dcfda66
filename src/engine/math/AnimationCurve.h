#pragma once
// A curve of keyframes evaluated by cubic Hermite interpolation, clamped outside its keys.
#include <vector>

namespace engine {

struct Keyframe {
    float time = 0, value = 0, inTangent = 0, outTangent = 0;
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) { Sort(); }
    /// A straight line from (t0, v0) to (t1, v1).
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    /// An S-shaped ease from (t0, v0) to (t1, v1) with flat ends.
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    static AnimationCurve Constant(float t0, float t1, float v);

    /// Value at `time`; 0 for a curve without keys, the end values outside the key range.
    float Evaluate(float time) const;
    /// The Hermite segment from key `a` to key `b` at `time` (a.time <= time < b.time); b's value
    /// when the segment has no length. Evaluate uses it after choosing the segment.
    static float EvaluateSegment(const Keyframe& a, const Keyframe& b, float time) {
        float dt = b.time - a.time;
        if (dt <= 0.0f) return b.value;
        float t = (time - a.time) / dt;
        float t2 = t * t, t3 = t2 * t;
        float h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
        return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
    }
    void AddKey(Keyframe k);
    const std::vector<Keyframe>& Keys() const { return keys_; }
    int Length() const { return static_cast<int>(keys_.size()); }

private:
    void Sort();
    std::vector<Keyframe> keys_;
};

}  // namespace engine
