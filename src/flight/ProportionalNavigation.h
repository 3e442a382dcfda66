#pragma once
// Proportional navigation: homes on a moving target by commanding a lateral acceleration
// proportional to the turn rate of the line of sight.
#include "flight/MissileGuidance.h"
#include "flight/ProportionalNavigationLaw.h"

namespace Orvane::Steerwise {

class ProportionalNavigation final : public MissileGuidance {
public:
    /// Logs an error (and is created all the same) when the settings have no live target.
    ProportionalNavigation(engine::GameObject* missile, GuidanceSettings* settings);
    using MissileGuidance::GetCommand;
    /// Lateral acceleration (units/s^2, world); nullopt when the target cannot be sampled.
    /// Inline: the supervisor calls it directly on every homing body in every step.
    std::optional<Vector3> GetCommand(const BodyState& body) final {
        if (!EnsureTargetState()) return std::nullopt;
        Vector3 pt, vt;
        if (!m_targetState->GetStateAt(body.now, pt, vt)) return std::nullopt;
        return ProportionalNavigationCommand(body.position, body.velocity, body.speed, body.direction, pt, vt,
                                             m_settings->m_N, m_settings->m_limitAcceleration,
                                             m_settings->m_maxAcceleration);
    }

private:
    bool EnsureTargetState() { return m_targetState || MakeTargetState(); }
    bool MakeTargetState();
};

}  // namespace Orvane::Steerwise
