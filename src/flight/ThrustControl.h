#pragma once
// Motors: hold a guided body at its commanded speed along its direction of flight, one motor per
// stage, with a stage timer that starts at the motor's first step.
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "engine/math/Vector.h"
#include "engine/physics/Rigidbody.h"
#include "flight/BodyState.h"
#include "flight/FlightEvents.h"
#include "flight/VectorCalculation.h"

namespace engine {
class GameObject;
}  // namespace engine

namespace Orvane::Steerwise {

using engine::Vector3;

class ConstantSpeed;
class MissileSupervisor;

class ThrustControl {
public:
    enum class MotorType { CONSTANTSPEED = 0 };

    /// One motor stage as authored on a missile template.
    struct MotorSettings {
        MotorType m_motorType = MotorType::CONSTANTSPEED;
        bool m_limitFlightTime = false;
        float m_flightTime = 10.0f;  ///< s, from the motor's first step
        float m_speed = 1.0f;        ///< units/s; rewritten by the speed rule when a motor is made
        bool m_limitMotorAcceleration = false;
        float m_maxAcceleration = 10.0f;  ///< units/s^2, the ramp rate
    };

    /// The commanded speed (units/s) every new motor writes into its stage record.
    using SpeedRule = std::function<float()>;
    /// Installs the speed rule (the game installs one from the player's progress at start);
    /// an empty rule restores the default, 50 units/s.
    static void SetSpeedRule(SpeedRule rule);
    /// The speed the installed rule gives now (units/s).
    static float CommandedSpeed();

    /// What one motor step asks of the body: `force` in `mode` (units/s for a velocity change,
    /// units/s^2 for an acceleration).
    struct MotorResult {
        Vector3 force;
        engine::ForceMode mode = engine::ForceMode::Acceleration;
        void ApplyTo(engine::Rigidbody& rb) const { rb.AddForce(force, mode); }
    };

    /// A new motor for `settings` (always constant-speed; another type logs an information
    /// message first). Writes the commanded speed into settings->m_speed.
    static std::unique_ptr<ThrustControl> GetNewInstance(engine::GameObject* missile, MotorSettings* settings);

    explicit ThrustControl(engine::GameObject* missile);
    ThrustControl(engine::GameObject* missile, MotorSettings* settings);
    virtual ~ThrustControl() = default;
    ThrustControl(const ThrustControl&) = delete;
    ThrustControl& operator=(const ThrustControl&) = delete;

    /// One motor step (once per fixed step) on the missile's body: the command along the thrust
    /// direction, then the stage timer.
    void CommandMissile();
    /// The command of one step for `body` (the state of this motor's missile at `body.now`):
    /// GetCommand along GetThrustDir. The caller applies it and then runs
    /// CheckFlightTimeAt(body.now).
    virtual MotorResult Update(const BodyState& body);
    /// The stage timer at clock `now` (s); part of every motor step. True when it raised
    /// m_endFlightTimeEvent (whose listeners typically replace this motor).
    bool CheckFlightTimeAt(float now) {
        if (m_firstSample) {
            m_firstSample = false;
            m_tStart = now;
        }
        if (!m_settings || !m_settings->m_limitFlightTime || m_stageEnded) return false;
        if (!(now > m_tStart + m_settings->m_flightTime)) return false;
        EndStage();
        return true;
    }

    MotorSettings* m_settings = nullptr;

protected:
    // What a motor step reads and writes, ahead of the rarely used members below: with
    // thousands of guided bodies one cache line per motor instead of two or three.
    float m_tStart = std::numeric_limits<float>::max();
    bool m_firstSample = true;
    bool m_stageEnded = false;

private:
    friend class ConstantSpeed;
    friend class MissileSupervisor;
    // This motor as the library's ConstantSpeed (whose Update is final), else null: the
    // supervisor then calls its Update without the virtual call.
    ConstantSpeed* m_asConstantSpeed = nullptr;
    // ConstantSpeed's ramp state, kept here beside the fields above (a derived class's members
    // come after all of the base's).
    float m_rampTime = 0;
    int m_rampSampleNo = 0;
    float m_rampSpeed = 0;

public:
    engine::Ref<engine::GameObject> m_missile;
    engine::Ref<engine::Rigidbody> m_missileRb;
    NormalEvent m_endFlightTimeEvent;

    /// Clock value (s) of the first command; the largest float until then.
    float tStart() const { return m_tStart; }
    bool stageEnded() const { return m_stageEnded; }

protected:
    /// The speed change (units/s) wanted for `body` in this step.
    virtual float GetCommand(const BodyState& body) = 0;
    /// Unit velocity direction, or the nose direction when (nearly) at rest.
    virtual Vector3 GetThrustDir(const BodyState& body) {
        if (body.velocity.SqrMagnitude() > kEpsilon) return body.direction;
        return body.rotation * Vector3::Forward();
    }
    /// How the command acts on the body.
    virtual engine::ForceMode CommandMode() const { return engine::ForceMode::Acceleration; }

    /// Marks the stage ended and raises m_endFlightTimeEvent.
    void EndStage();
};

class ConstantSpeed : public ThrustControl {
public:
    ConstantSpeed(engine::GameObject* missile, MotorSettings* settings) : ThrustControl(missile, settings) {
        m_asConstantSpeed = this;
    }
    /// The target speed for a measured speed `s` (units/s) at clock `now` (s); advances the ramp.
    float TargetSpeedAt(float s, float now) {
        float target = m_settings ? m_settings->m_speed : s;
        if (m_settings && m_settings->m_limitMotorAcceleration) target = RampedSpeed(s, now);
        m_rampSpeed = target;
        m_rampTime = now;
        return target;
    }
    /// The base step with this motor's command and thrust direction, in one call. Inline (the
    /// supervisor calls it on its motor without the virtual call when it is this one).
    MotorResult Update(const BodyState& body) final {
        const float c = ConstantSpeed::GetCommand(body);
        const Vector3 d = ThrustControl::GetThrustDir(body);
        return {d * c, engine::ForceMode::VelocityChange};
    }

protected:
    float GetCommand(const BodyState& body) override { return TargetSpeedAt(body.speed, body.now) - body.speed; }
    /// The speed is set as an instantaneous, mass-independent velocity change.
    engine::ForceMode CommandMode() const override { return engine::ForceMode::VelocityChange; }

private:
    /// The target speed when the ramp limits it (the ramp state is the base's m_ramp... fields).
    float RampedSpeed(float s, float now);
};

/// Name of a motor type for log texts; the number for a value that has no name.
std::string MotorTypeName(ThrustControl::MotorType t);

}  // namespace Orvane::Steerwise
