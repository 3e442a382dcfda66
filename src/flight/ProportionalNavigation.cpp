#include "flight/ProportionalNavigation.h"

#include <string>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "flight/ProportionalNavigationLaw.h"

namespace Orvane::Steerwise {

ProportionalNavigation::ProportionalNavigation(engine::GameObject* missile, GuidanceSettings* settings)
    : MissileGuidance(missile, settings) {
    if (!settings || !settings->m_target) {
        std::string name = (missile && missile->IsAlive()) ? missile->name : std::string();
        engine::Debug::LogError("A valid target object must be provided when instantiating PN. (missile obj: " + name +
                                ")");
    }
}

bool ProportionalNavigation::EnsureTargetState() {
    if (m_targetState) return true;
    if (!m_settings || !m_settings->m_target) return false;
    m_targetState = KinematicEstimator::Make(m_settings->m_target.Get());
    return m_targetState.has_value();
}

std::optional<Vector3> ProportionalNavigation::GetCommand(const BodyState& body) {
    if (!EnsureTargetState()) return std::nullopt;
    Vector3 pt, vt;
    if (!m_targetState->GetStateAt(body.now, pt, vt)) return std::nullopt;
    return ProportionalNavigationCommand(body.position, body.velocity, body.speed, body.direction, pt, vt,
                                         m_settings->m_N, m_settings->m_limitAcceleration,
                                         m_settings->m_maxAcceleration);
}

}  // namespace Orvane::Steerwise
