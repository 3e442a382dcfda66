#pragma once
// Position and velocity of one scene object, sampled at most once per clock value, so any number
// of queries within a frame or physics step see the same state.
#include <memory>
#include <optional>

#include "engine/core/Object.h"
#include "engine/math/Vector.h"
#include "flight/VectorCalculation.h"

namespace engine {
class GameObject;
class Rigidbody;
class Transform;
}  // namespace engine

namespace Orvane {

using engine::Vector3;

class KinematicEstimator {
public:
    /// A new estimator on `obj` with its first sample taken; null (and the error logged) when
    /// `obj` is not a live scene object.
    static std::unique_ptr<KinematicEstimator> Create(engine::GameObject* obj);

    /// Current position estimate (world); nullopt once the tracked object is gone, in which
    /// case the caller abandons whatever needed it for this step.
    std::optional<Vector3> GetPos();
    /// Current velocity estimate (world, units/s); nullopt once the tracked object is gone.
    std::optional<Vector3> GetVel();
    /// Position and velocity with a single sample; false (outputs untouched) once the object is gone.
    bool GetState(Vector3& pos, Vector3& vel);
    /// The same at an explicit clock value (s).
    bool GetStateAt(float now, Vector3& pos, Vector3& vel) {
        if (!UpdateStateAt(now)) return false;
        pos = m_lastPos;
        vel = m_lastVel;
        return true;
    }
    /// Takes a new sample when the clock has advanced; false when the object is gone.
    bool UpdateState();
    /// The same at an explicit clock value (s). Inline: the step's second and later queries
    /// find the sample taken.
    bool UpdateStateAt(float now) {
        if (!m_obj) return false;
        if (now - m_lastTime <= kEpsilon) return true;
        return Sample(now);
    }
    bool IsTracking() const { return static_cast<bool>(m_obj); }
    /// A hint, ahead of a sample: starts fetching the tracked object's life token and its
    /// transform's pose, which a sample reads last and after several dependent loads. Reads
    /// only this estimator (the pose address of a transform that is gone fetches a useless line).
    void PrefetchSample() const {
        __builtin_prefetch(m_obj.LifeTokenAddress());
        __builtin_prefetch(m_poseAt);
    }

    engine::Ref<engine::GameObject> m_obj;

    Vector3 lastAcceleration() const { return m_lastAcc; }
    float lastTime() const { return m_lastTime; }

private:
    KinematicEstimator() = default;
    bool Sample(float now);
    engine::Ref<engine::Rigidbody> m_rb;
    // m_obj's transform, kept while m_obj still names m_transformOf (saves a look at the object).
    engine::Ref<engine::GameObject> m_transformOf;
    engine::Transform* m_transform = nullptr;
    const void* m_poseAt = nullptr;  // m_transform->PoseAddress(), kept with m_transform
    float m_lastTime = 0;
    Vector3 m_lastPos;
    Vector3 m_lastVel;
    Vector3 m_lastAcc;
    bool m_firstSample = true;
};

}  // namespace Orvane
