/*
 * Drives a body at a commanded speed by turning the speed error into a push along its direction of
 * flight. A motor given settings writes the installed rule's speed into them when built. Each step
 * then computes the command, applies it and checks the stage timer, which raises the end event at
 * most once per motor.
 */
#include "flight/ThrustControl.h"

#include <string>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "flight/FlightClock.h"
#include "flight/VectorCalculation.h"

namespace Orvane::Steerwise {

namespace {
// Built on first use, so the rule exists even if another static initializer installs one.
ThrustControl::SpeedRule& InstalledRule() {
    static ThrustControl::SpeedRule rule;
    return rule;
}
}  // namespace

std::string MotorTypeName(ThrustControl::MotorType t) {
    switch (t) {
        case ThrustControl::MotorType::CONSTANTSPEED:
            return "CONSTANTSPEED";
    }
    return std::to_string(static_cast<int>(t));
}

void ThrustControl::SetSpeedRule(SpeedRule rule) { InstalledRule() = std::move(rule); }

float ThrustControl::CommandedSpeed() {
    const SpeedRule& rule = InstalledRule();
    return rule ? rule() : 50.0f;
}

std::unique_ptr<ThrustControl> ThrustControl::GetNewInstance(engine::GameObject* missile, MotorSettings* settings) {
    if (settings && settings->m_motorType != MotorType::CONSTANTSPEED)
        engine::Debug::Log("Missing handling of motor type " + MotorTypeName(settings->m_motorType));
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
    if (settings) settings->m_speed = CommandedSpeed();
}

ThrustControl::MotorResult ThrustControl::Update(const BodyState& body) {
    // For a constant-speed motor this is negative when the body is too fast: at 60 with a target
    // of 50, the push is -10 along the flight direction.
    const float c = GetCommand(body);
    const Vector3 d = GetThrustDir(body);
    return {d * c, CommandMode()};
}

void ThrustControl::CommandMissile() {
    const float now = FlightNow();
    if (engine::Rigidbody* rb = m_missileRb.Get()) {
        Update(BodyState::Read(*rb, now)).ApplyTo(*rb);
    } else {
        // No body to push; the ramp and the stage timer still advance.
        BodyState none;
        none.now = now;
        GetCommand(none);
    }
    // Comes last because a listener of the end event may replace this motor.
    CheckFlightTimeAt(now);
}

void ThrustControl::EndStage() {
    // Set before raising: a listener typically replaces this motor.
    m_stageEnded = true;
    m_endFlightTimeEvent.Invoke();
}

// The first two calls return the measured speed, which TargetSpeedAt stores as the ramp's starting
// point. Later targets stay within one step of the previous one: at 10 units/s^2 over 0.02 s, a
// previous 20 with 50 commanded gives 20.2.
float ConstantSpeed::RampedSpeed(float s, float now) {
    if (m_rampSampleNo < 2) {
        ++m_rampSampleNo;
        return s;
    }
    const float step = m_settings->m_maxAcceleration * (now - m_rampTime);
    // Checked in this order so a negative ramp rate cannot make an empty interval undefined.
    const float lo = m_rampSpeed - step, hi = m_rampSpeed + step;
    float target = m_settings->m_speed;
    if (target < lo)
        target = lo;
    else if (target > hi)
        target = hi;
    return target;
}

}  // namespace Orvane::Steerwise
