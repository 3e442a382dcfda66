#pragma once
// Motors: hold a guided body at its commanded speed along its direction of flight, one motor per
// stage, with a stage timer that starts at the motor's first step.
#include <limits>
#include <memory>
#include <string_view>

#include "engine/core/Object.h"
#include "engine/math/Vector.h"
#include "flight/FlightEvents.h"
#include "flight/FlightStep.h"

namespace engine {
class GameObject;
class Rigidbody;
}  // namespace engine

namespace Orvane::Steerwise {

using engine::Vector3;

class ThrustControl {
public:
    enum class MotorType { CONSTANTSPEED = 0 };

    /// One motor stage as authored on a missile template.
    struct MotorSettings {
        MotorType m_motorType = MotorType::CONSTANTSPEED;
        bool m_limitFlightTime = false;
        float m_flightTime = 10.0f;  ///< s, from the motor's first step
        float m_speed = 1.0f;        ///< units/s; rewritten from the player's level when a motor is made
        bool m_limitMotorAcceleration = false;
        float m_maxAcceleration = 10.0f;  ///< units/s^2, the ramp rate
    };

    static inline float m_rho = 1.225f;

    /// A new motor for `settings` (always constant-speed; another type logs an information
    /// message first). Writes the player's level + 50 into settings->m_speed.
    static std::unique_ptr<ThrustControl> GetNewInstance(engine::GameObject* missile, MotorSettings* settings);
    /// The player's level from the profile store ("Level", default 0).
    static int PlayerLevel();

    explicit ThrustControl(engine::GameObject* missile);
    ThrustControl(engine::GameObject* missile, MotorSettings* settings);
    virtual ~ThrustControl() = default;
    ThrustControl(const ThrustControl&) = delete;
    ThrustControl& operator=(const ThrustControl&) = delete;

    /// One motor step (once per fixed step): applies the command as an acceleration along the
    /// thrust direction, then runs the stage timer.
    virtual void CommandMissile();
    /// The same step from `step`, just read off the motor's own body at this step's clock.
    /// True when listeners may have run (the stage ended), so `step` needs reading again.
    /// The default runs CommandMissile and always answers true.
    virtual bool CommandMissileFor(const FlightStep& step);
    /// The stage timer at an explicit clock value (s); part of every motor step. True when it
    /// raised m_endFlightTimeEvent.
    bool CheckFlightTimeAt(float now) {
        if (m_firstSample) {
            m_firstSample = false;
            m_tStart = now;
        }
        if (!m_settings || !m_settings->m_limitFlightTime || m_stageEnded) return false;
        return EndStageIfDue(now);
    }

    MotorSettings* m_settings = nullptr;
    engine::Ref<engine::GameObject> m_missile;
    engine::Ref<engine::Rigidbody> m_missileRb;
    NormalEvent m_endFlightTimeEvent;

    /// A hint at the start of a body's step: starts fetching the stage settings. Changes nothing.
    void PrefetchSettings() const { __builtin_prefetch(m_settings); }

    float tStart() const { return m_tStart; }
    bool stageEnded() const { return m_stageEnded; }

protected:
    /// The speed change (units/s) wanted in this step.
    virtual float GetCommand() = 0;
    /// Unit velocity direction, or the nose direction when (nearly) at rest.
    virtual Vector3 GetThrustDir();
    void CheckFlightTime();
    /// The timed part of CheckFlightTimeAt, for a stage with a flight time that has not ended.
    bool EndStageIfDue(float now);
    static Vector3 ThrustDir(engine::Rigidbody* rb, Vector3 velocity);

    float m_tStart = std::numeric_limits<float>::max();
    bool m_firstSample = true;
    bool m_stageEnded = false;
};

class ConstantSpeed : public ThrustControl {
public:
    ConstantSpeed(engine::GameObject* missile, MotorSettings* settings) : ThrustControl(missile, settings) {}
    /// Sets the velocity along the thrust direction to the target speed as a velocity change.
    void CommandMissile() override;
    bool CommandMissileFor(const FlightStep& step) override;
    /// The target speed for a measured speed `s` (units/s) at clock `now` (s); advances the ramp.
    float TargetSpeedAt(float s, float now);

protected:
    float GetCommand() override;

private:
    void Push(engine::Rigidbody* rb, Vector3 v, float speed, float now);
    float m_lastTime = 0;
    int m_sampleNo = 0;
    float m_lastSpeed = 0;
};

std::string_view MotorTypeName(ThrustControl::MotorType t);

}  // namespace Orvane::Steerwise
