/*
 * Builds estimators that already hold a sample and routes queries without a clock argument to the
 * header's sampling code. Make seeds time, position and velocity, so a query at the same clock
 * value answers from that seed. The queries here read FlightNow() once and end in GetStateAt,
 * which decides whether a new sample is due.
 */
#include "flight/KinematicEstimator.h"

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Rigidbody.h"
#include "flight/FlightClock.h"
#include "flight/VectorCalculation.h"

namespace Orvane {

std::unique_ptr<KinematicEstimator> KinematicEstimator::Create(engine::GameObject* obj) {
    std::optional<KinematicEstimator> e = Make(obj);
    if (!e) return nullptr;
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<KinematicEstimator>(new KinematicEstimator(std::move(*e)));
}

std::optional<KinematicEstimator> KinematicEstimator::Make(engine::GameObject* obj) {
    if (!obj || !obj->IsAlive()) {
        engine::Debug::LogError("A valid object must be provided when instantiating kinematic estimator.");
        return std::nullopt;
    }
    std::optional<KinematicEstimator> e(KinematicEstimator{});
    // Stays true until the next sample, which copies it into m_accZero: lastAcceleration() is
    // therefore zero through that sample too.
    e->m_firstSample = true;
    e->m_obj = obj;
    e->m_lastTime = FlightNow();
    e->m_transformOf = obj;
    e->m_transform = obj->transform();
    e->m_lastPos = e->m_transform->position();
    e->m_rb = obj->GetComponent<engine::Rigidbody>();
    e->m_lastVel = e->m_rb ? e->m_rb->velocity() : Vector3::Zero();
    e->m_accZero = true;
    return e;
}

bool KinematicEstimator::UpdateState() { return UpdateStateAt(FlightNow()); }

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
