#include "flight/ProportionalNavigation.h"

#include <string>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Rigidbody.h"
#include "flight/ProportionalNavigationLaw.h"

namespace Orvane::Steerwise {

ProportionalNavigation::ProportionalNavigation(engine::GameObject* missile, GuidanceSettings* settings)
    : MissileGuidance(missile, settings) {
    if (!settings || !settings->m_target) {
        std::string name = (missile && missile->IsAlive()) ? missile->name : std::string();
        engine::Debug::LogError("A valid target object must be provided when instantiating PN. (missile obj: " + name + ")");
    }
}

std::optional<Vector3> ProportionalNavigation::GetCommand() {
    if (!m_targetState) {
        if (!m_settings || !m_settings->m_target) return std::nullopt;
        m_targetState = KinematicEstimator::Create(m_settings->m_target.Get());
        if (!m_targetState) return std::nullopt;
    }
    engine::GameObject* missile = m_missile.Get();
    engine::Rigidbody* rb = m_missileRb.Get();
    if (!missile || !rb) return std::nullopt;
    Vector3 pt, vt;
    if (!m_targetState->GetState(pt, vt)) return std::nullopt;
    return ProportionalNavigationCommand(missile->transform()->position(), rb->velocity(), pt, vt, m_settings->m_N,
                                         m_settings->m_limitAcceleration, m_settings->m_maxAcceleration);
}

}  // namespace Orvane::Steerwise
