/*
 * Drives a guided body towards a set speed and times its motor stage. Each step turns the measured
 * speed into a target speed, pushes the body by the difference along its thrust direction, then
 * runs the stage timer. The timer comes last because its event may let a listener replace the
 * motor. The ramp keeps its last target and time between steps, so TargetSpeedAt belongs once in
 * each step.
 */
#include "flight/ThrustControl.h"

#include <algorithm>
#include <string>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Rigidbody.h"
#include "engine/store/SettingsStore.h"
#include "flight/FlightClock.h"
#include "flight/VectorCalculation.h"
#include "profile/ProfileKeys.h"

namespace Orvane::Steerwise {

std::string_view MotorTypeName(ThrustControl::MotorType t) {
    switch (t) {
        case ThrustControl::MotorType::CONSTANTSPEED: return "CONSTANTSPEED";
    }
    return "UNKNOWN";
}

int ThrustControl::PlayerLevel() { return engine::Prefs::GetInt(korvath::ProfileKeys::Level(), 0); }

std::unique_ptr<ThrustControl> ThrustControl::GetNewInstance(engine::GameObject* missile, MotorSettings* settings) {
    if (settings && settings->m_motorType != MotorType::CONSTANTSPEED)
        engine::Debug::Log("Missing handling of motor type " + std::string(MotorTypeName(settings->m_motorType)));
    return std::make_unique<ConstantSpeed>(missile, settings);
}

ThrustControl::ThrustControl(engine::GameObject* missile) {
    m_firstSample = true;
    m_tStart = std::numeric_limits<float>::max();
    m_stageEnded = false;
    m_missile = missile;
    if (missile && missile->IsAlive()) m_missileRb = missile->GetComponent<engine::Rigidbody>();
}

ThrustControl::ThrustControl(engine::GameObject* missile, MotorSettings* settings) : ThrustControl(missile) {
    m_settings = settings;
    // Overwrites the speed in the caller's settings, not in a copy: level 12 gives 62.
    if (settings) settings->m_speed = static_cast<float>(PlayerLevel() + 50);
}

Vector3 ThrustControl::GetThrustDir() {
    engine::Rigidbody* rb = m_missileRb.Get();
    if (!rb) return Vector3::Forward();
    return ThrustDir(rb, rb->velocity());
}

Vector3 ThrustControl::ThrustDir(engine::Rigidbody* rb, Vector3 v) {
    if (v.SqrMagnitude() > kEpsilon) return v.Normalized();
    return rb->rotation() * Vector3::Forward();
}

void ThrustControl::CommandMissile() {
    float c = GetCommand();
    Vector3 d = GetThrustDir();
    if (engine::Rigidbody* rb = m_missileRb.Get()) rb->AddForce(d * c, engine::ForceMode::Acceleration);
    CheckFlightTime();
}

void ThrustControl::CheckFlightTime() { CheckFlightTimeAt(FlightNow()); }

bool ThrustControl::CommandMissileFor(const FlightStep&) {
    CommandMissile();
    return true;
}

bool ThrustControl::EndStageIfDue(float now) {
    // Strictly later than the end: a stage started at 2 s with a 10 s flight time still runs at 12
    // s. Callers must have checked m_settings, as CheckFlightTimeAt does.
    if (now > m_tStart + m_settings->m_flightTime) {
        // Set before raising: a listener typically replaces this motor.
        m_stageEnded = true;
        m_endFlightTimeEvent.Invoke();
        return true;
    }
    return false;
}

float ConstantSpeed::TargetSpeedAt(float s, float now) {
    float target = m_settings ? m_settings->m_speed : s;
    if (m_settings && m_settings->m_limitMotorAcceleration) {
        // The first two limited steps return the measured speed, so they command no change and
        // only seed the ramp's last speed and time.
        if (m_sampleNo < 2) {
            ++m_sampleNo;
            target = s;
        } else {
            // The ramp moves from the previous target, not the measured speed: at 10 units/s^2
            // over 0.02 s, a last target of 20 reaches 20.2 when 60 is set.
            float step = m_settings->m_maxAcceleration * (now - m_lastTime);
            // Checked in this order so a negative ramp rate cannot make an empty interval undefined.
            float lo = m_lastSpeed - step, hi = m_lastSpeed + step;
            target = m_settings->m_speed;
            if (target < lo) target = lo;
            else if (target > hi) target = hi;
        }
    }
    m_lastSpeed = target;
    m_lastTime = now;
    return target;
}

float ConstantSpeed::GetCommand() {
    engine::Rigidbody* rb = m_missileRb.Get();
    float s = rb ? rb->velocity().Magnitude() : 0.0f;
    return TargetSpeedAt(s, FlightNow()) - s;
}

inline void ConstantSpeed::Push(engine::Rigidbody* rb, Vector3 v, float s, float now) {
    float c = TargetSpeedAt(s, now) - s;
    // ThrustDir with the speed already at hand: v / s is what Normalized computes.
    Vector3 d = v.SqrMagnitude() > kEpsilon ? (s > 1e-5f ? v / s : Vector3::Zero()) : rb->rotation() * Vector3::Forward();
    // The whole difference lands in this step: 40 measured and 50 wanted adds 10 along the flight
    // direction, and a negative difference brakes.
    rb->AddForce(d * c, engine::ForceMode::VelocityChange);
}

void ConstantSpeed::CommandMissile() {
    // GetCommand and GetThrustDir in one: the body's velocity and the clock are read once.
    const float now = FlightNow();
    if (engine::Rigidbody* rb = m_missileRb.Get()) {
        Vector3 v = rb->velocity();
        Push(rb, v, v.Magnitude(), now);
    } else {
        // Without a body the ramp still advances, as if the measured speed were zero.
        TargetSpeedAt(0.0f, now);
    }
    CheckFlightTimeAt(now);
}

bool ConstantSpeed::CommandMissileFor(const FlightStep& step) {
    // A step read off another body would push with the wrong velocity, so the motor samples its
    // own.
    if (!step.rb || m_missileRb.Get() != step.rb) {
        CommandMissile();
        return true;
    }
    Push(step.rb, step.velocity, step.speed, step.now);
    return CheckFlightTimeAt(step.now);
}

}  // namespace Orvane::Steerwise
