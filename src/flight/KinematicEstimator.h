#pragma once
// Position and velocity of one scene object, sampled at most once per clock value, so any number
// of queries within a frame or physics step see the same state.
#include <memory>
#include <optional>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/math/Vector.h"
#include "engine/physics/Rigidbody.h"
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
    /// The same, held by value (an owner that samples every step keeps it beside its own state).
    static std::optional<KinematicEstimator> Make(engine::GameObject* obj);

    /// Current position estimate (world). The last sample when the clock has not moved since;
    /// nullopt when a new sample is due and the tracked object is gone (the caller abandons
    /// whatever needed it for this step).
    std::optional<Vector3> GetPos();
    /// Current velocity estimate (world, units/s), with the same rule as GetPos.
    std::optional<Vector3> GetVel();
    /// Position and velocity with a single sample at the game clock; false (outputs untouched)
    /// when a sample is due and the object is gone.
    bool GetState(Vector3& pos, Vector3& vel);
    /// The same at an explicit clock value (s). Inline, sample included: a guidance law reads
    /// its target through it once per step, and the results then stay in registers.
    bool GetStateAt(float now, Vector3& pos, Vector3& vel) {
        if (now - m_lastTime <= kEpsilon) {
            pos = m_lastPos;
            vel = m_lastVel;
            return true;
        }
        engine::GameObject* obj = m_obj.Get();
        if (!obj) return false;
        const float dt = now - m_lastTime;
        if (m_transformOf != m_obj.Target()) {
            m_transformOf = m_obj.Target();
            m_transform = obj->transform();
        }
        const Vector3 p = m_transform->position();
        const engine::Rigidbody* rb = m_rb.Get();
        const Vector3 v = rb ? rb->velocity() : (p - m_lastPos) / dt;
        // The acceleration is rarely asked for: its divisions wait for lastAcceleration().
        m_accFromVel = m_lastVel;
        m_accDt = dt;
        m_accZero = m_firstSample;
        m_lastPos = p;
        m_lastVel = v;
        m_firstSample = false;
        m_lastTime = now;
        pos = p;
        vel = v;
        return true;
    }
    /// Takes a new sample when the clock (s) has advanced since the last; false when one is due
    /// and the object is gone (the state is then kept).
    bool UpdateStateAt(float now) {
        Vector3 p, v;
        return GetStateAt(now, p, v);
    }
    bool UpdateState();

private:
    // The sample state first, then what a sample reads (the object and its transform): one
    // sample touches two cache lines, not three.
    float m_lastTime = 0;
    Vector3 m_lastPos;
    Vector3 m_lastVel;
    // The last sample's velocity change is (m_lastVel - m_accFromVel) / m_accDt.
    Vector3 m_accFromVel;
    float m_accDt = 1;
    bool m_accZero = true;
    bool m_firstSample = true;
    // m_obj's transform, kept while m_obj names the object it was taken from: sampled every
    // step, and reaching it through the object costs a cache miss.
    const engine::Object* m_transformOf = nullptr;
    engine::Transform* m_transform = nullptr;

public:
    engine::Ref<engine::GameObject> m_obj;

    /// The velocity change over the last sampling interval divided by it (zero after the first sample).
    Vector3 lastAcceleration() const { return m_accZero ? Vector3::Zero() : (m_lastVel - m_accFromVel) / m_accDt; }
    float lastTime() const { return m_lastTime; }

private:
    KinematicEstimator() = default;
    engine::Ref<engine::Rigidbody> m_rb;
};

}  // namespace Orvane
