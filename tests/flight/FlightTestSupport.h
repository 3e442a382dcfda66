#pragma once
// Scene helpers for the flight tests: bodies without colliders (they never collide), a
// fixed-step hook, and the motors' commanded speed.
#include <functional>

#include "engine/core/Core.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "flight/ThrustControl.h"
#include "support/EngineFixture.h"

namespace flighttest {

using engine::GameObject;
using engine::Quaternion;
using engine::Rigidbody;
using engine::Vector3;

/// Runs a callback in every fixed step (before the physics step).
class FixedHook final : public engine::Component {
    KORVATH_COMPONENT(FixedHook)
public:
    std::function<void()> fn;
    void FixedUpdate() override {
        if (fn) fn();
    }
};

inline GameObject* MakeBody(const char* name, Vector3 pos, Vector3 vel = {}, Quaternion rot = {}) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPositionAndRotation(pos, rot);
    auto* rb = go->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetVelocity(vel);
    return go;
}

/// Every motor made from now on commands `speed` units/s (the game installs its own rule).
inline void SetMotorSpeed(float speed) {
    Orvane::Steerwise::ThrustControl::SetSpeedRule([speed] { return speed; });
}

class FlightTest : public korvath::test::EngineTest {
protected:
    FlightTest() {
        Orvane::Steerwise::ThrustControl::SetSpeedRule({});
        engine.GetSubsystem<engine::PhysicsWorld>();
    }
    ~FlightTest() override { Orvane::Steerwise::ThrustControl::SetSpeedRule({}); }
    /// Runs frames until `pred` holds or `seconds` of game time pass; returns whether it held.
    /// Steps frames until at least one more fixed step has run.
    void NextFixedStep() {
        const uint64_t steps = engine.clock().fixedStepCount;
        while (engine.clock().fixedStepCount == steps) engine.Step();
    }
    bool RunUntil(const std::function<bool()>& pred, float seconds) {
        double end = engine.clock().time + seconds;
        while (engine.clock().time < end) {
            if (pred()) return true;
            engine.Step();
        }
        return pred();
    }
};

}  // namespace flighttest
