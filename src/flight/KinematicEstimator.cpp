#include "flight/KinematicEstimator.h"

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Rigidbody.h"
#include "flight/FlightClock.h"
#include "flight/VectorCalculation.h"

namespace Orvane {

std::unique_ptr<KinematicEstimator> KinematicEstimator::Create(engine::GameObject* obj) {
    if (!obj || !obj->IsAlive()) {
        engine::Debug::LogError("A valid object must be provided when instantiating kinematic estimator.");
        return nullptr;
    }
    std::unique_ptr<KinematicEstimator> e(new KinematicEstimator());
    e->m_firstSample = true;
    e->m_obj = obj;
    e->m_lastTime = FlightNow();
    e->m_lastPos = obj->transform()->position();
    e->m_rb = obj->GetComponent<engine::Rigidbody>();
    e->m_lastVel = e->m_rb ? e->m_rb->velocity() : Vector3::Zero();
    e->m_lastAcc = Vector3::Zero();
    return e;
}

bool KinematicEstimator::UpdateState() { return UpdateStateAt(FlightNow()); }

bool KinematicEstimator::UpdateStateAt(float now) {
    if (now - m_lastTime <= kEpsilon) return true;
    return Sample(now);
}

bool KinematicEstimator::Sample(float now) {
    engine::GameObject* obj = m_obj.Get();
    if (!obj) return false;
    const float dt = now - m_lastTime;
    const Vector3 pos = obj->transform()->position();
    const engine::Rigidbody* rb = m_rb.Get();
    const Vector3 vel = rb ? rb->velocity() : (pos - m_lastPos) / dt;
    const Vector3 acc = m_firstSample ? Vector3::Zero() : (vel - m_lastVel) / dt;
    m_lastPos = pos;
    m_lastVel = vel;
    m_lastAcc = acc;
    m_firstSample = false;
    m_lastTime = now;
    return true;
}

bool KinematicEstimator::GetStateAt(float now, Vector3& pos, Vector3& vel) {
    if (!UpdateStateAt(now)) return false;
    pos = m_lastPos;
    vel = m_lastVel;
    return true;
}

bool KinematicEstimator::GetState(Vector3& pos, Vector3& vel) { return GetStateAt(FlightNow(), pos, vel); }

std::optional<Vector3> KinematicEstimator::GetPos() {
    if (!UpdateState()) return std::nullopt;
    return m_lastPos;
}

std::optional<Vector3> KinematicEstimator::GetVel() {
    if (!UpdateState()) return std::nullopt;
    return m_lastVel;
}

}  // namespace Orvane
