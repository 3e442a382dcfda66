// Stand-in enemies until the combat templates exist: boxes and capsules that drive or fly to the
// enemies' destination, each carrying a disabled marker target as a lockable enemy does.
#include "engine/core/Core.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "engine/ui/Animator.h"
#include "level/StandInEnemy.h"
#include "level/Target.h"
#include "scenes/Authoring.h"
#include "scenes/Templates.h"

namespace korvath::templates {

using namespace engine;
using authoring::Solid;
using authoring::Template;

namespace {
// Builds what the ground kinds share. The root stays at ground level, and hull and collider are
// both raised by half their height so that their undersides rest on it; for the tank's 1.4 that is
// 0.7.
GameObject* GroundEnemy(const char* name, const char* tag, float speed, Vector3 size, Color colour) {
    GameObject* e = Template(name);
    e->tag = tag;
    Solid("Hull", PrimitiveMesh::Box(size), Material::Create(colour), {0, size.y / 2, 0}, {}, {1, 1, 1},
          e->transform());
    e->AddComponent<BoxCollider>([&](BoxCollider& b) {
        b.SetSize(size);
        b.SetCenter({0, size.y / 2, 0});
    });
    // The agent moves this body, so it is kinematic: forces and gravity don't push it off its
    // route.
    e->AddComponent<Rigidbody>([](Rigidbody& r) { r.SetIsKinematic(true); });
    e->AddComponent<NavMeshAgent>([&](NavMeshAgent& a) {
        a.SetSpeed(speed);
        // Half the longer side, so the agent's circle spans the hull's length: 4.5 / 2 = 2.25 for
        // the tank.
        a.SetRadius(std::max(size.x, size.z) / 2);
    });
    e->AddComponent<StandInEnemy>();
    e->AddComponent<Target>([](Target& t) { t.SetEnabled(false); });
    return e;
}
}  // namespace

GameObject* Tank() {
    GameObject* tank = GroundEnemy("Tank", "EnemyTank", 6, {3, 1.4f, 4.5f}, {0.36f, 0.40f, 0.24f});
    // Centred at 1.7 and 0.6 high, the turret spans 1.4 to 2.0 and so rests on the 1.4 high hull.
    Solid("Turret", PrimitiveMesh::Cylinder(0.9f, 0.6f), Material::Create({0.30f, 0.34f, 0.20f}), {0, 1.7f, 0}, {},
          {1, 1, 1}, tank->transform());
    return tank;
}

GameObject* Soldier() { return GroundEnemy("Soldier", "EnemySoldier", 3, {0.6f, 1.8f, 0.6f}, {0.30f, 0.32f, 0.22f}); }

GameObject* Vehicle() { return GroundEnemy("Vehicle", "EnemyVehicle", 9, {2, 1.3f, 3.6f}, {0.45f, 0.42f, 0.30f}); }

// Has no agent: it sets the flying flag on StandInEnemy instead. Its root is the middle of the
// body, so the collider needs no centre offset.
GameObject* Helicopter() {
    GameObject* heli = Template("Helicopter");
    heli->tag = "EnemyHeli";
    auto body = Material::Create({0.25f, 0.28f, 0.22f});
    Solid("Body", PrimitiveMesh::Capsule(1.1f, 5), body, {0, 0, 0}, {90, 0, 0}, {1, 1, 1}, heli->transform());
    GameObject* rotor =
        Solid("Rotor", PrimitiveMesh::Box({9, 0.1f, 0.4f}), body, {0, 1.4f, 0}, {}, {1, 1, 1}, heli->transform());
    // The animator sits on the rotor, so the body doesn't spin with it.
    rotor->AddComponent<Animator>([](Animator& a) { a.states = {Animator::SpinState(900)}; });
    heli->AddComponent<BoxCollider>([](BoxCollider& b) { b.SetSize({2.4f, 2.4f, 6}); });
    heli->AddComponent<Rigidbody>([](Rigidbody& r) { r.SetIsKinematic(true); });
    heli->AddComponent<StandInEnemy>([](StandInEnemy& s) { s.flying = true; });
    heli->AddComponent<Target>([](Target& t) { t.SetEnabled(false); });
    return heli;
}

}  // namespace korvath::templates
