/*
 * Sets up homing on a moving target: the constructor reports a missing target, and MakeTargetState
 * builds the motion estimator that GetCommand samples.
 */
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

// Runs again on each command until an estimator exists, so a target assigned after construction is
// still picked up.
bool ProportionalNavigation::MakeTargetState() {
    if (!m_settings || !m_settings->m_target) return false;
    m_targetState = KinematicEstimator::Make(m_settings->m_target.Get());
    return m_targetState.has_value();
}

}  // namespace Orvane::Steerwise
