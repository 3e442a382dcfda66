#pragma once
// Small scene helpers for the physics tests.
#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "support/EngineFixture.h"

namespace korvath::test {

/// Writes "self>other" / "self<other" for each trigger enter / exit it receives.
class TriggerLog : public engine::Component {
    KORVATH_COMPONENT(TriggerLog)
public:
    std::vector<std::string>* out = nullptr;
    void OnTriggerEnter(engine::Collider* other) override {
        if (out) out->push_back(gameObject()->name + ">" + other->gameObject()->name);
    }
    void OnTriggerExit(engine::Collider* other) override {
        if (out) out->push_back(gameObject()->name + "<" + other->gameObject()->name);
    }
};

class PhysicsTest : public EngineTest {
protected:
    /// Runs frames until `n` more fixed steps have run.
    void StepFixed(int n) {
        const uint64_t target = engine.clock().fixedStepCount + static_cast<uint64_t>(n);
        while (engine.clock().fixedStepCount < target) engine.Step();
    }
    engine::PhysicsWorld& world() { return engine.GetSubsystem<engine::PhysicsWorld>(); }

    /// A flat heightfield 64 × 64 m whose corner is at (-32, 0, -32) and whose surface is at y = h.
    engine::GameObject* Ground(float h, int resolution = 17) {
        auto* g = engine::GameObject::Create("Ground");
        g->transform()->SetPosition({-32, 0, -32});
        auto* hf = g->AddComponent<engine::HeightfieldCollider>();
        std::vector<float> heights(static_cast<size_t>(resolution) * resolution, h / 10.0f);
        hf->SetHeights(std::move(heights), resolution, {64, 10, 64});
        return g;
    }

    template <class C>
    engine::GameObject* Body(const std::string& name, engine::Vector3 pos) {
        auto* o = engine::GameObject::Create(name);
        o->transform()->SetPosition(pos);
        o->AddComponent<C>();
        o->AddComponent<engine::Rigidbody>();
        return o;
    }
};

}  // namespace korvath::test
