// The level's own templates: what the controller leaves on death, and pickups.
#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Animator.h"
#include "level/PowerUp.h"
#include "scenes/Authoring.h"
#include "scenes/Templates.h"

namespace korvath::templates {

using namespace engine;
using authoring::Child;
using authoring::Solid;
using authoring::Template;

// Hull and tube both hang from the wreck's own transform, so placing the returned root moves and
// turns the two pieces together. Their offsets are local to that root.
GameObject* LoseObject() {
    GameObject* wreck = Template("Launcher Wreck");
    auto burnt = Material::Create({0.10f, 0.09f, 0.08f});
    Solid("Hull", PrimitiveMesh::Box({2.2f, 0.6f, 1.8f}), burnt, {0, 0.3f, 0}, {0, 20, 6}, {1, 1, 1},
          wreck->transform());
    Solid("Tube", PrimitiveMesh::Cylinder(0.22f, 2.2f), burnt, {0.3f, 0.5f, 0.4f}, {95, 30, 0}, {1, 1, 1},
          wreck->transform());
    return wreck;
}

// The fire keeps emitting at 50 particles a second, and none lives longer than 1.4 s, so at most
// about 70 are alive at once. Each starts orange and fades to a fully transparent grey while it
// grows.
GameObject* LoseEffect() {
    GameObject* fx = Template("Launcher Fire");
    fx->transform()->SetEulerAngles({-90, 0, 0});  // particles leave along +z; this points them up
    fx->AddComponent<ParticleSystem>([](ParticleSystem& p) {
        p.rateOverTime = 50;
        p.startLifetimeMin = 0.7f;
        p.startLifetimeMax = 1.4f;
        p.startSpeedMin = 2;
        p.startSpeedMax = 4;
        p.startSizeMin = 0.8f;
        p.startSizeMax = 1.5f;
        p.shapeAngle = 18;
        p.shapeRadius = 0.8f;
        p.startColor = {1.0f, 0.5f, 0.12f, 1};
        p.colorOverLifetime = true;
        p.colorEnd = {0.2f, 0.2f, 0.2f, 0};
        p.sizeOverLifetime = true;
        p.sizeEnd = 2.5f;
        // In world space, particles already in the air stay where they are if the emitter moves.
        p.simulationSpace = ParticleSimulationSpace::World;
    });
    return fx;
}

// A single burst: 80 a second for 0.5 s gives about 40 particles, and the last is gone by about
// 1.1 s (0.5 + 0.6).
GameObject* PickupEffect() {
    GameObject* fx = Template("Pickup Sparkle");
    fx->AddComponent<ParticleSystem>([](ParticleSystem& p) {
        p.looping = false;
        p.duration = 0.5f;
        p.rateOverTime = 80;
        p.shape = ParticleShape::Sphere;
        p.shapeRadius = 0.4f;
        p.startLifetimeMin = 0.3f;
        p.startLifetimeMax = 0.6f;
        p.startSpeedMin = 2;
        p.startSpeedMax = 4;
        p.startColor = {0.5f, 0.9f, 1.0f, 1};
        p.colorOverLifetime = true;
        // Same colour with zero alpha, so the sparkle only turns transparent.
        p.colorEnd = {0.5f, 0.9f, 1.0f, 0};
    });
    return fx;
}

GameObject* Pickup() {
    GameObject* pickup = Template("Pickup");
    auto glow = Material::Create({0.4f, 0.85f, 1.0f}, ShaderKind::Unlit);
    glow->emissionColor = {0.6f, 1.6f, 2.0f};
    Solid("Crystal", PrimitiveMesh::Cone(0.4f, 0.9f, 6), glow, {0, 0.6f, 0}, {}, {1, 1, 1}, pickup->transform());
    pickup->AddComponent<SphereCollider>([](SphereCollider& s) {
        s.SetRadius(0.8f);
        // As a trigger the sphere reports an overlap without blocking what passes through it.
        s.SetIsTrigger(true);
    });
    pickup->AddComponent<Animator>([](Animator& a) { a.states = {Animator::SpinState(90)}; });
    // PickupEffect() runs inside this call, so each Pickup() builds its own sparkle template.
    pickup->AddComponent<PowerUp>([](PowerUp& p) { p.pickupEffect = PickupEffect(); });
    return pickup;
}

}  // namespace korvath::templates
