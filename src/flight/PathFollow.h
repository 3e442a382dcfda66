#pragma once
// Path following: flies a body along a polyline of waypoint objects, turning in to the next
// segment early enough to round each corner, optionally looping. Raises m_eventNextWayPoint with
// the new segment index whenever it changes (and once on the first command).
#include "flight/MissileGuidance.h"
#include "flight/PathFollowLaw.h"

namespace Orvane::Steerwise {

class PathFollow : public MissileGuidance {
public:
    PathFollow(engine::GameObject* missile, GuidanceSettings* settings);
    using MissileGuidance::GetCommand;
    /// Lateral acceleration (units/s^2); nullopt when a waypoint it needs no longer exists.
    std::optional<Vector3> GetCommand(const BodyState& body) override;
    bool AimingForTarget() override { return false; }
    /// The last waypoint's position (zero without waypoints) and a zero velocity.
    bool GetTargetState(Vector3& pos, Vector3& vel) override;

    /// Index of the active segment.
    int lastWaypoint() const { return m_state.m_lastWaypoint; }
    /// The path has not yet wrapped back to segment 0.
    bool firstLoop() const { return m_state.m_firstLoop; }
    /// No command has been computed yet.
    bool firstSample() const { return m_state.m_firstSample; }
    /// Turn radius (units) at corner p1 between the legs p0->p1 and p1->p2 flown at `speed`.
    float CalcTurnRadius(Vector3 p0, Vector3 p1, Vector3 p2, float speed) const;

private:
    PathFollowParams Params() const;
    PathFollowState m_state;
};

}  // namespace Orvane::Steerwise
