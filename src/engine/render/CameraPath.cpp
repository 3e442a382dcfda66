/*
 * Turns an ordered list of poses into a smooth camera flight. Enabling the follower copies the
 * poses into its own list and resets the clock; each update then adds the frame time and applies
 * the pose evaluated at the elapsed fraction. Edits to the authored path therefore take effect
 * only at the next enable.
 */
#include "engine/render/CameraPath.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/math/Mathf.h"

namespace engine {

namespace {
Vector3 CatmullRom(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, float u) {
    float u2 = u * u, u3 = u2 * u;
    return (p1 * 2.0f + (p2 - p0) * u + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * u2 +
            (p1 * 3.0f - p0 - p2 * 3.0f + p3) * u3) *
           0.5f;
}
}  // namespace

CameraPose EvaluateCameraPath(const std::vector<CameraPose>& points, float t) {
    if (points.empty()) return {Vector3{0, 0, 0}, Quaternion::Identity()};
    // `!(t > 0)` also catches NaN, which `t <= 0` would let through to the index arithmetic.
    if (points.size() == 1 || !(t > 0)) return points.front();
    if (t >= 1) return points.back();
    const int segments = static_cast<int>(points.size()) - 1;
    float s = t * static_cast<float>(segments);
    // With 5 points and t = 0.6, s is 2.4, so i is 2 and u is 0.4. The min keeps points[i + 1] in
    // range should s round up to the segment count.
    int i = std::min(static_cast<int>(std::floor(s)), segments - 1);
    float u = s - static_cast<float>(i);
    // The ends are mirrored so that the curve leaves the first key and reaches the last one
    // along the path's own direction.
    Vector3 p1 = points[i].position, p2 = points[i + 1].position;
    Vector3 p0 = i > 0 ? points[i - 1].position : p1 * 2.0f - p2;
    Vector3 p3 = i + 2 <= segments ? points[i + 2].position : p2 * 2.0f - p1;
    float eased = u * u * (3.0f - 2.0f * u);
    return {CatmullRom(p0, p1, p2, p3, u), Quaternion::Slerp(points[i].rotation, points[i + 1].rotation, eased)};
}

float CameraPathFollower::progress() const {
    if (!flying_ && elapsed_ > 0) return 1.0f;
    return duration > 0 ? Mathf::Clamp01(elapsed_ / duration) : 1.0f;
}

void CameraPathFollower::OnEnable() {
    flight_.clear();
    if (startFromCurrentPose) flight_.push_back({transform()->position(), transform()->rotation()});
    flight_.insert(flight_.end(), path.begin(), path.end());
    elapsed_ = 0;
    flying_ = flight_.size() > 1;
}

void CameraPathFollower::OnDisable() { flying_ = false; }

void CameraPathFollower::Update() {
    if (!flying_) return;
    elapsed_ += Time::deltaTime();
    float t = duration > 0 ? elapsed_ / duration : 1.0f;
    // Past the end this gives the last key itself, so the final pose does not depend on the frame
    // rate.
    CameraPose p = EvaluateCameraPath(flight_, t);
    transform()->SetPositionAndRotation(p.position, p.rotation);
    if (t >= 1) flying_ = false;
}

}  // namespace engine
