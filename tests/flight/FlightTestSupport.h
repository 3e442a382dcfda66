#pragma once
// Scene helpers for the flight tests: bodies without colliders (they never collide), a
// fixed-step hook, and the profile level.
#include <functional>

#include "engine/core/Core.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/store/SettingsStore.h"
#include "profile/ProfileKeys.h"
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

inline void SetLevel(int level) {
    engine::Prefs::UseInMemory();
    if (level >= 0) engine::Prefs::SetInt(korvath::ProfileKeys::Level(), level);
}

class FlightTest : public korvath::test::EngineTest {
protected:
    FlightTest() {
        SetLevel(-1);
        engine.GetSubsystem<engine::PhysicsWorld>();
    }
    ~FlightTest() override { engine::Prefs::Close(); }
    /// Runs frames until `pred` holds or `seconds` of game time pass; returns whether it held.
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
