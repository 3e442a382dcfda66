#pragma once
// Proportional navigation: homes on a moving target by commanding a lateral acceleration
// proportional to the turn rate of the line of sight.
#include "flight/MissileGuidance.h"

namespace Orvane::Steerwise {

class ProportionalNavigation : public MissileGuidance {
public:
    /// Logs an error (and is created all the same) when the settings have no live target.
    ProportionalNavigation(engine::GameObject* missile, GuidanceSettings* settings);
    using MissileGuidance::GetCommand;
    /// Lateral acceleration (units/s^2, world); nullopt when the target cannot be sampled.
    std::optional<Vector3> GetCommand(const BodyState& body) override;

private:
    bool EnsureTargetState();
};

}  // namespace Orvane::Steerwise
