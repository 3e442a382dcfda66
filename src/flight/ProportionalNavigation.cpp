#include "flight/ProportionalNavigation.h"

#include <string>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Rigidbody.h"
#include "flight/FlightClock.h"
#include "flight/ProportionalNavigationLaw.h"

namespace Orvane::Steerwise {

ProportionalNavigation::ProportionalNavigation(engine::GameObject* missile, GuidanceSettings* settings)
    : MissileGuidance(missile, settings) {
    if (!settings || !settings->m_target) {
        std::string name = (missile && missile->IsAlive()) ? missile->name : std::string();
        engine::Debug::LogError("A valid target object must be provided when instantiating PN. (missile obj: " + name + ")");
    }
}

bool ProportionalNavigation::EnsureTargetState() {
    if (m_targetState) return true;
    if (!m_settings || !m_settings->m_target) return false;
    m_targetState = KinematicEstimator::Create(m_settings->m_target.Get());
    return m_targetState != nullptr;
}

std::optional<Vector3> ProportionalNavigation::GetCommand() {
    if (!EnsureTargetState()) return std::nullopt;
    // The missile object lives as long as its body does.
    engine::Rigidbody* rb = m_missileRb.Get();
    if (!rb) return std::nullopt;
    // The body's state goes straight into the law, in registers: built into a FlightStep here
    // and read back there, its fields were stored in one width and loaded in another (stalls
    // that made up a third of the call). The same reads in the same order as a step's.
    const float now = FlightNow();
    const Vector3 pm = rb->transform()->position(), vm = rb->velocity();
    const float speed = vm.Magnitude();
    Vector3 pt, vt;
    if (!m_targetState->GetStateAt(now, pt, vt)) return std::nullopt;
    return ProportionalNavigationCommand(pm, vm, speed, pt, vt, m_settings->m_N, m_settings->m_limitAcceleration,
                                         m_settings->m_maxAcceleration);
}

std::optional<Vector3> ProportionalNavigation::GetCommandFor(FlightStep& step) {
    if (!EnsureTargetState()) return std::nullopt;
    Vector3 pt, vt;
    if (!m_targetState->GetStateAt(step.now, pt, vt)) return std::nullopt;
    step.targetSampled = true;
    step.targetPosition = pt;
    step.targetVelocity = vt;
    return ProportionalNavigationCommand(step.position, step.velocity, step.speed, pt, vt, m_settings->m_N,
                                         m_settings->m_limitAcceleration, m_settings->m_maxAcceleration);
}

}  // namespace Orvane::Steerwise
