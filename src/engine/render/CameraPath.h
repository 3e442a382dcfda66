#pragma once
// A camera path: an authored list of poses that a camera flies once, smoothly in position
// (a Catmull-Rom curve through the points) and rotation (eased slerps between the keys), each
// time the follower component is enabled.
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

namespace engine {

struct CameraPose {
    Vector3 position;
    Quaternion rotation = Quaternion::Identity();
};

/// The pose at fraction `t` (clamped to 0..1) of the path through `points`, each key reached
/// at an equal share of t. An empty path gives the identity pose at the origin, one point that point.
CameraPose EvaluateCameraPath(const std::vector<CameraPose>& points, float t);

class CameraPathFollower final : public Component {
    KORVATH_COMPONENT(CameraPathFollower)
public:
    /// World poses in flight order.
    std::vector<CameraPose> path;
    /// Seconds of game time for the whole path (> 0).
    float duration = 4.0f;
    /// Start from where the object is when enabled (no cut to the first key).
    bool startFromCurrentPose = true;

    /// Whether the flight is under way (enabled and not yet at the end).
    bool flying() const { return flying_; }
    /// Fraction of the path flown, 0..1.
    float progress() const;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    std::vector<CameraPose> flight_;
    float elapsed_ = 0;
    bool flying_ = false;
};

}  // namespace engine
