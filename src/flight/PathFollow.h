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
    /// Lateral acceleration (units/s^2); nullopt when a waypoint it needs no longer exists.
    std::optional<Vector3> GetCommand() override;
    bool AimingForTarget() override { return false; }
    /// The last waypoint's position (zero without waypoints) and a zero velocity.
    bool GetTargetState(Vector3& pos, Vector3& vel) override;

    int m_lastWaypoint() const { return m_state.m_lastWaypoint; }
    bool m_firstLoop() const { return m_state.m_firstLoop; }
    bool m_firstSample() const { return m_state.m_firstSample; }

protected:
    std::optional<Vector3> GetCommandFor(FlightStep& step) override;

private:
    float CalcTurnRadius(Vector3 p0, Vector3 p1, Vector3 p2, float speed) const;
    PathFollowParams Params() const;
    PathFollowState m_state;
};

}  // namespace Orvane::Steerwise
