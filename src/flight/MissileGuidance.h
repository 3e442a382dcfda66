#pragma once
// The steering cycle every guidance law shares: ask the law for an acceleration, turn the nose
// toward the velocity, cap the command and apply it to the missile's rigid body. A step whose
// inputs cannot be read (target or waypoint gone) is abandoned: GetCommand returns nullopt and
// nothing is applied, which the supervisor reads from CommandMissile's result.
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Vector.h"
#include "flight/FlightEvents.h"
#include "flight/FlightStep.h"
#include "flight/KinematicEstimator.h"

namespace engine {
class GameObject;
class Rigidbody;
}  // namespace engine

namespace Orvane::Steerwise {

using engine::Vector3;

class MissileGuidance {
public:
    enum class TargetType { TARGET = 0, PATH = 1 };
    enum class GuidanceType { PROPORTIONALNAVIGATION = 0 };

    /// Guidance configuration authored on a missile template. The supervisor owns one and hands
    /// that same record (not a copy) to the guidance law it creates.
    struct GuidanceSettings {
        TargetType m_targetType = TargetType::TARGET;
        bool m_limitAcceleration = true;
        float m_maxAcceleration = 100.0f;  ///< units/s^2
        float m_N = 4.0f;  // beside the cap: both are read in every step
        GuidanceType m_guidanceType = GuidanceType::PROPORTIONALNAVIGATION;
        engine::Ref<engine::GameObject> m_target;
        bool m_loopPath = false;
        float m_tTurnIn = 0.5f;  ///< s
        float m_turnMarginSimple = 0.0f;
        float m_pathN = 4.0f;
        float m_CLOSN = 4.0f;
        std::vector<engine::Ref<engine::GameObject>> m_pathObjs;

        /// World position of waypoint `idx`; nullopt when out of range or the object is gone.
        std::optional<Vector3> GetPathPos(int idx) const;
        /// GetPathPos(idx mod PathCount()), idx >= 0.
        std::optional<Vector3> GetPathPosLoop(int idx) const;
        int PathCount() const { return static_cast<int>(m_pathObjs.size()); }
        /// Positions of the waypoints that still exist, in order. The same list object on every
        /// call; valid until the next call.
        const std::vector<Vector3>& GetPathPositions();

    private:
        std::vector<Vector3> m_lastObjPos;
    };

    /// A new guidance law for `settings`; null (with the error logged) when the missile is not a
    /// live object or the settings are missing.
    static std::unique_ptr<MissileGuidance> GetNewInstance(engine::GameObject* missile, GuidanceSettings* settings);
    virtual ~MissileGuidance() = default;
    MissileGuidance(const MissileGuidance&) = delete;
    MissileGuidance& operator=(const MissileGuidance&) = delete;

    /// One steering cycle (once per fixed step). Returns false when the law abandoned the step
    /// (nothing was applied; the attitude step still ran).
    bool CommandMissile(bool doControl);
    /// The same cycle from `step`, just read off this law's own body at this step's clock (the
    /// supervisor reads it once for motor, law and intercept test). When the law raises an
    /// event, `step` is read again afterwards, since listeners may move or remove the body.
    bool CommandMissileFor(FlightStep& step, bool doControl);
    /// Blends the nose toward the velocity direction (20 % per 0.02 s step, snap after 0.1 s).
    void AttitudeAdjustment();
    /// True when the law homes on a target, so the intercept test applies.
    virtual bool AimingForTarget() { return true; }
    /// The target's position and velocity; false when they cannot be read this step.
    virtual bool GetTargetState(Vector3& pos, Vector3& vel);

    /// The last applied command, after the 1000 units/s^2 cap.
    Vector3 m_currentCommand() const { return m_currentCommand_; }
    bool firstCommand() const { return m_firstCommand; }
    float lastTime() const { return m_lastTime; }

    /// A hint at the start of a body's step: the target's state is read last and at the end of
    /// a chain of loads, so the estimator starts fetching it now. Changes nothing.
    void PrefetchTarget() const {
        if (m_targetState) m_targetState->PrefetchSample();
    }

    /// The commanded acceleration of the law (units/s^2, world, before the 1000 cap);
    /// nullopt when the step is abandoned.
    virtual std::optional<Vector3> GetCommand() = 0;

    GuidanceSettings* m_settings = nullptr;

protected:
    MissileGuidance(engine::GameObject* missile, GuidanceSettings* settings);
    bool constructed() const { return m_constructed; }
    void AttitudeAdjustment(engine::Rigidbody* rb, const engine::Transform* t, float now, Vector3 velocity, float speed);
    /// GetCommand from values already read for this step (`step.rb` is this law's live body).
    /// The default asks GetCommand and reads `step` again, as it cannot know what that did.
    virtual std::optional<Vector3> GetCommandFor(FlightStep& step);

    engine::Ref<engine::Rigidbody> m_missileRb;
    std::unique_ptr<KinematicEstimator> m_targetState;

private:
    /// The shared tail of a steering cycle: the attitude step, then the capped command.
    bool SteerAndApply(engine::Rigidbody* rb, const FlightStep& step, const std::optional<Vector3>& cmd, bool doControl);
    Vector3 m_currentCommand_;
    bool m_firstCommand = true;
    float m_lastTime = 0;
    bool m_constructed = false;

protected:
    Vector3 m_lastCommandUsedForAttitude;

public:
    // Declared after the state every step reads (above), which so shares as few cache lines
    // as it can with the rest.
    engine::Ref<engine::GameObject> m_missile;
    IntEvent m_eventNextWayPoint;
    std::vector<Vector3> m_debugPos;
    std::vector<Vector3> m_debugLine;
    Vector3 m_startPos, m_startDir, m_aimPoint;
};

/// Name of a guidance type for log texts.
std::string_view GuidanceTypeName(MissileGuidance::GuidanceType t);

}  // namespace Orvane::Steerwise
