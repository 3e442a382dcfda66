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
    void AddKey(Keyframe k);
    const std::vector<Keyframe>& Keys() const { return keys_; }
    int Length() const { return static_cast<int>(keys_.size()); }

private:
    void Sort();
    std::vector<Keyframe> keys_;
};

}  // namespace engine
