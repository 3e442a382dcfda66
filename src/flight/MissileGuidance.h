#pragma once
// The steering cycle every guidance law shares: ask the law for an acceleration, turn the nose
// toward the velocity, cap the command and apply it to the missile's rigid body. A step whose
// inputs cannot be read (target or waypoint gone) is abandoned: the law gives no command, and
// nothing of the cycle runs after it.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "engine/physics/Rigidbody.h"
#include "flight/BodyState.h"
#include "flight/FlightEvents.h"
#include "flight/KinematicEstimator.h"
#include "flight/VectorCalculation.h"

namespace engine {
class GameObject;
class Rigidbody;
}  // namespace engine

namespace Orvane::Steerwise {

using engine::Quaternion;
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
        float m_N = 4.0f;                  ///< navigation constant
        GuidanceType m_guidanceType = GuidanceType::PROPORTIONALNAVIGATION;
        engine::Ref<engine::GameObject> m_target;
        bool m_loopPath = false;
        float m_tTurnIn = 0.5f;  ///< s
        float m_turnMarginSimple = 0.0f;
        float m_pathN = 4.0f;
        float m_CLOSN = 4.0f;  ///< authored, read by no law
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

    /// What one steering cycle asks of the body: a turn (through the body's move-rotation)
    /// and an acceleration. Nothing at all when the law abandoned the step.
    struct SteerResult {
        bool commanded = false;  ///< the law gave a command (the step was not abandoned)
        bool turn = false;       ///< apply `rotation` with MoveRotation
        Quaternion rotation;
        bool accelerate = false;  ///< apply `acceleration` (units/s^2) as an acceleration
        Vector3 acceleration;
        /// Applies the result to `rb` (the body the state was read from).
        void ApplyTo(engine::Rigidbody& rb) const {
            if (turn) rb.MoveRotation(rotation);
            if (accelerate) rb.AddForce(acceleration, engine::ForceMode::Acceleration);
        }
    };

    /// A new guidance law for `settings`; null (with the error logged) when the missile is not a
    /// live object or the settings are missing.
    static std::unique_ptr<MissileGuidance> GetNewInstance(engine::GameObject* missile, GuidanceSettings* settings);
    virtual ~MissileGuidance() = default;
    MissileGuidance(const MissileGuidance&) = delete;
    MissileGuidance& operator=(const MissileGuidance&) = delete;

    /// One steering cycle (once per fixed step) on the missile's body. Returns false when the
    /// law abandoned the step: then nothing was turned or applied.
    bool CommandMissile(bool doControl);
    /// The same cycle from `body`, the state of this law's missile just read at `body.now`;
    /// the caller applies the result. When the law raised an event, `body` is read again
    /// (listeners may move the body); the step is abandoned if the body is then gone.
    SteerResult Steer(BodyState& body, bool doControl);
    /// The attitude step of a cycle before its arithmetic.
    struct AttitudeStep {
        enum class Kind {
            NONE,   ///< a body at rest: no turn
            HOLD,   ///< the first command: turn to `from` (the body's own attitude)
            BLEND,  ///< BlendedAttitude(from, forward, t)
        };
        Kind kind = Kind::NONE;
        Quaternion from;
        Vector3 forward;  ///< the unit direction of flight
        float t = 0;      ///< the blend factor, in [0, 1]
        /// The rotation to turn to; nothing for NONE.
        std::optional<Quaternion> Rotation() const;
    };
    /// The same cycle with the attitude arithmetic left to the caller: the result's `turn` is
    /// not set, and `attitude` receives the step the cycle takes (NONE when abandoned).
    SteerResult Steer(BodyState& body, bool doControl, AttitudeStep& attitude);
    /// The same with the command of `law` (this law, of its final type) called directly.
    template <class Law>
    SteerResult SteerWith(Law& law, BodyState& body, bool doControl, AttitudeStep& attitude);
    /// Blends the nose toward the velocity direction (20 % per 0.02 s step, snap after 0.1 s).
    void AttitudeAdjustment();
    /// The attitude step for `body`: the rotation to apply, or nothing for a body at rest.
    std::optional<Quaternion> Attitude(const BodyState& body) const { return AttitudeStepFor(body).Rotation(); }
    /// The same before its arithmetic.
    AttitudeStep AttitudeStepFor(const BodyState& body) const {
        AttitudeStep a;
        const float dt = m_firstCommand ? 0.0f : body.now - m_lastTime;
        if (body.velocity.SqrMagnitude() < kEpsilon) return a;
        a.from = body.rotation;
        if (m_firstCommand) {
            a.kind = AttitudeStep::Kind::HOLD;
            return a;
        }
        // Quaternion::Lerp(rotation, Quaternion::LookRotation(velocity, up), dt / 0.1 clamped).
        a.kind = AttitudeStep::Kind::BLEND;
        a.forward = body.direction;
        a.t = engine::Mathf::Clamp01(std::clamp(dt / 0.1f, 0.0f, 1.0f));
        return a;
    }
    /// True when the law homes on a target, so the intercept test applies.
    virtual bool AimingForTarget() { return true; }
    /// The target's position and velocity; false when they cannot be read this step.
    virtual bool GetTargetState(Vector3& pos, Vector3& vel);
    /// This class's GetTargetState at clock value `now` (the flight clock's value now).
    bool TargetStateAt(float now, Vector3& pos, Vector3& vel) {
        if (!m_targetState) {
            pos = Vector3::Zero();
            vel = Vector3::Zero();
            return true;
        }
        return m_targetState->GetStateAt(now, pos, vel);
    }

    /// The law's command for the missile's current state (units/s^2, world, before the 1000
    /// cap); nullopt when the step is abandoned.
    std::optional<Vector3> GetCommand();
    /// The law's command for `body` (the state of this law's missile at `body.now`).
    virtual std::optional<Vector3> GetCommand(const BodyState& body) = 0;

    /// The last applied command, after the 1000 units/s^2 cap.
    Vector3 currentCommand() const { return m_currentCommand; }
    bool firstCommand() const { return m_firstCommand; }
    /// Clock value (s) when the last command was applied.
    float lastTime() const { return m_lastTime; }

    GuidanceSettings* m_settings = nullptr;

protected:
    /// Set by a law that raised an event during GetCommand, so the cycle reads the body again.
    bool m_raisedEvent = false;

private:
    // The fields of every step come first, the target's estimator among them, and the rarely
    // used ones after: with thousands of guided bodies each line less is a cache miss less.
    bool m_firstCommand = true;
    float m_lastTime = 0;
    Vector3 m_currentCommand;

protected:
    /// Held by value: it is sampled in every step, and one allocation fewer is one cache miss
    /// fewer per body.
    std::optional<KinematicEstimator> m_targetState;

public:
    engine::Ref<engine::GameObject> m_missile;
    IntEvent m_eventNextWayPoint;

protected:
    MissileGuidance(engine::GameObject* missile, GuidanceSettings* settings);
    bool constructed() const { return m_constructed; }
    /// The missile's state now; false when its body is gone.
    bool ReadBody(BodyState& body) const;
    /// The steering cycle after the law's command `cmd`.
    SteerResult FinishCycle(std::optional<Vector3> cmd, BodyState& body, bool doControl, AttitudeStep& attitude);

    engine::Ref<engine::Rigidbody> m_missileRb;

private:
    bool m_constructed = false;
};

// Inline: the supervisor runs it for every guided body in every step.
inline MissileGuidance::SteerResult MissileGuidance::Steer(BodyState& body, bool doControl, AttitudeStep& attitude) {
    m_raisedEvent = false;
    return FinishCycle(GetCommand(body), body, doControl, attitude);
}

template <class Law>
MissileGuidance::SteerResult MissileGuidance::SteerWith(Law& law, BodyState& body, bool doControl,
                                                        AttitudeStep& attitude) {
    m_raisedEvent = false;
    return FinishCycle(law.Law::GetCommand(body), body, doControl, attitude);
}

inline MissileGuidance::SteerResult MissileGuidance::FinishCycle(std::optional<Vector3> cmd, BodyState& body,
                                                                 bool doControl, AttitudeStep& attitude) {
    SteerResult r;
    attitude = AttitudeStep{};
    if (!cmd) return r;
    // Listeners of the law's events may have moved the body: the attitude comes from it anew.
    if (m_raisedEvent && !ReadBody(body)) return r;
    r.commanded = true;
    // Depends on this law's last command, so it is taken before the command is recorded.
    attitude = AttitudeStepFor(body);
    if (!doControl) return r;
    r.accelerate = true;
    r.acceleration = VectorCalculation::LimitMagnitude(*cmd, 1000.0f);
    m_firstCommand = false;
    m_currentCommand = r.acceleration;
    m_lastTime = body.now;
    return r;
}

/// Name of a guidance type for log texts; the number for a value that has no name.
std::string GuidanceTypeName(MissileGuidance::GuidanceType t);

}  // namespace Orvane::Steerwise
