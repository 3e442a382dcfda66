#pragma once
// Position and velocity of one scene object, sampled at most once per clock value, so any number
// of queries within a frame or physics step see the same state.
#include <memory>
#include <optional>

#include "engine/core/Object.h"
#include "engine/math/Vector.h"

namespace engine {
class GameObject;
class Rigidbody;
}  // namespace engine

namespace Orvane {

using engine::Vector3;

class KinematicEstimator {
public:
    /// A new estimator on `obj` with its first sample taken; null (and the error logged) when
    /// `obj` is not a live scene object.
    static std::unique_ptr<KinematicEstimator> Create(engine::GameObject* obj);

    /// Current position estimate (world). The last sample when the clock has not moved since;
    /// nullopt when a new sample is due and the tracked object is gone (the caller abandons
    /// whatever needed it for this step).
    std::optional<Vector3> GetPos();
    /// Current velocity estimate (world, units/s), with the same rule as GetPos.
    std::optional<Vector3> GetVel();
    /// Position and velocity with a single sample at the game clock; false (outputs untouched)
    /// when a sample is due and the object is gone.
    bool GetState(Vector3& pos, Vector3& vel);
    /// The same at an explicit clock value (s).
    bool GetStateAt(float now, Vector3& pos, Vector3& vel);
    /// Takes a new sample when the clock (s) has advanced since the last; false when one is due
    /// and the object is gone (the state is then kept).
    bool UpdateStateAt(float now);
    bool UpdateState();

    engine::Ref<engine::GameObject> m_obj;

    Vector3 lastAcceleration() const { return m_lastAcc; }
    float lastTime() const { return m_lastTime; }

private:
    KinematicEstimator() = default;
    bool Sample(float now);
    engine::Ref<engine::Rigidbody> m_rb;
    float m_lastTime = 0;
    Vector3 m_lastPos;
    Vector3 m_lastVel;
    Vector3 m_lastAcc;
    bool m_firstSample = true;
};

}  // namespace Orvane
