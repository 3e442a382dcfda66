// The enemies: ground kinds that drive to "EnemyDestination" and air kinds that fly as guided
// bodies and fire at the launcher. Every lockable enemy has its collider, ShootDown and a
// disabled Target on its root object.
#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/audio/Synth.h"
#include "engine/core/Core.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Animator.h"
#include "flight/MissileSupervisor.h"
#include "level/AirGuns.h"
#include "level/GroundEnemy.h"
#include "level/Hits.h"
#include "level/Target.h"
#include "scenes/Authoring.h"
#include "scenes/Templates.h"

namespace korvath::templates {

using namespace engine;
using authoring::Child;
using authoring::Solid;
using authoring::Template;
using Orvane::Steerwise::MissileGuidance;
using Orvane::Steerwise::MissileSupervisor;

namespace {

// Shared by every enemy of a scene build: one explosion, one fire, one enemy round.
struct Shared {
    GameObject* blast = nullptr;
    GameObject* fire = nullptr;
    // Fired by both air kinds: the helicopter's JetMover and the jet's JetGun get this same
    // template.
    GameObject* round = nullptr;
};
// Builds the three templates on the first call and hands back the same set while they live. The
// struct holds plain pointers that would dangle after a scene change, so take them from here each
// time rather than caching them.
Shared& Effects() {
    static Shared s;
    // Templates go with the scene that built them; build afresh when those are gone.
    static Ref<GameObject> alive;
    // The Ref turns false once its object is gone, which the raw pointers in s can't show. One
    // check stands for all three, as they are built together.
    if (!alive) {
        s.blast = Explosion();
        s.fire = Burning();
        s.round = Template("Enemy Round");
        s.round->tag = "enemy_bullet";
        s.round->AddComponent<SphereCollider>([](SphereCollider& c) {
            c.SetRadius(0.35f);
            // A trigger reports what it touches without pushing it, so a round doesn't shove what
            // it hits.
            c.SetIsTrigger(true);
        });
        s.round->AddComponent<Rigidbody>([](Rigidbody& rb) { rb.SetUseGravity(false); });
        Solid("Tracer", PrimitiveMesh::Capsule(0.1f, 1.2f), Material::Create({1, 0.4f, 0.2f}, ShaderKind::Unlit), {},
              {90, 0, 0}, {1, 1, 1}, s.round->transform());
        alive = s.blast;
    }
    return s;
}

// Adds what an enemy needs to be shot down and, once its Target is enabled, locked on to. Calling
// Effects here builds the shared templates if no earlier enemy has.
void Destroyable(GameObject* e) {
    e->AddComponent<ShootDown>([](ShootDown& s) {
        s.blastEffect = Effects().blast;
        s.firedEffect = Effects().fire;
    });
    e->AddComponent<Target>([](Target& t) { t.SetEnabled(false); });
}

// Builds a ground enemy without its visible parts: collider, body, agent, behaviour, and the hit
// and target components. The origin is at ground level at this point. The caller adds the parts
// measured up from the ground, then calls Lift once as the last step.
GameObject* Ground(const char* name, const char* tag, float speed, Vector3 size, Color colour) {
    GameObject* e = Template(name);
    e->tag = tag;
    e->AddComponent<BoxCollider>([&](BoxCollider& b) {
        b.SetSize(size);
        b.SetCenter({0, size.y / 2, 0});
    });
    e->AddComponent<Rigidbody>([](Rigidbody& r) {
        r.SetIsKinematic(true);
        r.SetUseGravity(false);
    });
    e->AddComponent<NavMeshAgent>([&](NavMeshAgent& a) {
        a.SetSpeed(speed);
        // Twice the speed per second means full speed after half a second: the tank reaches 5 in 5
        // / 10 = 0.5 s.
        a.SetAcceleration(speed * 2);
        a.SetRadius(std::max(size.x, size.z) / 2);
        a.SetAngularSpeed(90);
    });
    e->AddComponent<PlayerNavMesh>();
    Destroyable(e);
    (void)colour;
    return e;
}

// The agent carries the root `lift` metres above the ground, so the root (what missiles home on)
// sits at the middle of the body; the parts authored from the ground up are moved down to match.
void Lift(GameObject* e, float lift) {
    // Raising the root and lowering the parts cancel out: the tank's turret goes from 2.4 to 1.2
    // above a root that is itself at 1.2, and still stands 2.4 above the ground. A second call
    // would sink the parts, since the offset is replaced while the shifts add up.
    e->GetComponent<NavMeshAgent>()->SetBaseOffset(lift);
    // Direct children only; deeper parts such as the tank's barrel follow their parent. A part
    // added after this would float `lift` too high.
    for (Transform* c : e->transform()->children()) {
        Vector3 p = c->localPosition();
        c->SetLocalPosition({p.x, p.y - lift, p.z});
    }
    // The collider is on the root and not on a child, so it has to be shifted by itself. Both it
    // and the agent come from Ground, so Lift is meant for what Ground built.
    auto* box = e->GetComponent<BoxCollider>();
    box->SetCenter(box->center() - Vector3{0, lift, 0});
}

GameObject* Wheels(Transform* parent, Vector3 size, std::shared_ptr<Material> m) {
    for (int side = -1; side <= 1; side += 2)
        for (int k = -1; k <= 1; ++k)
            Solid("Wheel", PrimitiveMesh::Cylinder(0.45f, 0.3f), m, {side * (size.x / 2), 0.45f, k * size.z * 0.33f},
                  {0, 0, 90}, {1, 1, 1}, parent);
    return parent->gameObject();
}

}  // namespace

GameObject* Tank() {
    const Vector3 size{3.2f, 1.4f, 5.0f};
    GameObject* t = Ground("Tank", "EnemyTank", 5, size, {});
    auto hull = Material::Create({0.36f, 0.40f, 0.24f});
    auto dark = Material::Create({0.20f, 0.21f, 0.16f});
    Solid("Hull", PrimitiveMesh::Box(size), hull, {0, size.y / 2 + 0.3f, 0}, {}, {1, 1, 1}, t->transform());
    for (int side = -1; side <= 1; side += 2)
        Solid("Track", PrimitiveMesh::Box({0.7f, 0.9f, 5.3f}), dark, {side * 1.75f, 0.45f, 0}, {}, {1, 1, 1},
              t->transform());
    GameObject* turret =
        Solid("Turret", PrimitiveMesh::Box({2.0f, 0.8f, 2.4f}), hull, {0, 2.4f, -0.2f}, {}, {1, 1, 1}, t->transform());
    // A child of the turret, so it swings along when the turret turns. Its 3.2 length centred at
    // 2.6 starts at 1.0, behind the turret's front face at 1.2, so no gap shows.
    Solid("Barrel", PrimitiveMesh::Cylinder(0.14f, 3.2f), dark, {0, 0, 2.6f}, {90, 0, 0}, {1, 1, 1},
          turret->transform());
    t->AddComponent<TankBehaviour>([&](TankBehaviour& b) { b.turret = turret->transform(); });
    // Comes after the last part, because Lift shifts just the children that exist by then.
    Lift(t, 1.2f);
    return t;
}

GameObject* Vehicle() {
    const Vector3 size{2.0f, 1.3f, 3.8f};
    GameObject* v = Ground("Vehicle", "EnemyVehicle", 8, size, {});
    auto paint = Material::Create({0.52f, 0.47f, 0.33f});
    Solid("Body", PrimitiveMesh::Box(size), paint, {0, size.y / 2 + 0.5f, 0}, {}, {1, 1, 1}, v->transform());
    Solid("Cab", PrimitiveMesh::Box({1.8f, 0.8f, 1.4f}), Material::Create({0.25f, 0.30f, 0.34f}), {0, 1.9f, 0.7f}, {},
          {1, 1, 1}, v->transform());
    Wheels(v->transform(), size, Material::Create({0.1f, 0.1f, 0.1f}));
    // The body's middle is 1.3 / 2 + 0.5 = 1.15 above the ground, so 1.1 brings the root within
    // 0.05 of it.
    Lift(v, 1.1f);
    return v;
}

GameObject* ArmoredVehicle() {
    const Vector3 size{2.8f, 1.8f, 5.2f};
    GameObject* a = Ground("Armoured Vehicle", "EnemyArmored", 6, size, {});
    auto plate = Material::Create({0.30f, 0.33f, 0.27f});
    Solid("Body", PrimitiveMesh::Box(size), plate, {0, size.y / 2 + 0.5f, 0}, {}, {1, 1, 1}, a->transform());
    Solid("Glacis", PrimitiveMesh::Box({2.7f, 0.9f, 1.4f}), plate, {0, 1.6f, 2.7f}, {-30, 0, 0}, {1, 1, 1},
          a->transform());
    Solid("Gun", PrimitiveMesh::Cylinder(0.1f, 1.8f), Material::Create({0.15f, 0.15f, 0.15f}), {0, 2.6f, 1.0f},
          {90, 0, 0}, {1, 1, 1}, a->transform());
    Wheels(a->transform(), size, Material::Create({0.1f, 0.1f, 0.1f}));
    Lift(a, 1.4f);
    return a;
}

GameObject* Soldier() {
    const Vector3 size{1.0f, 1.9f, 1.0f};
    GameObject* s = Ground("Soldier", "EnemyVehicle", 3.5f, size, {});
    auto fatigues = Material::Create({0.32f, 0.35f, 0.22f});
    Solid("Body", PrimitiveMesh::Capsule(0.32f, 1.5f), fatigues, {0, 0.95f, 0}, {}, {1, 1, 1}, s->transform());
    Solid("Helmet", PrimitiveMesh::Sphere(0.24f, 12), Material::Create({0.25f, 0.28f, 0.18f}), {0, 1.8f, 0}, {},
          {1, 1, 1}, s->transform());
    Solid("Rifle", PrimitiveMesh::Box({0.08f, 0.08f, 0.9f}), Material::Create({0.1f, 0.1f, 0.1f}), {0.3f, 1.2f, 0.3f},
          {}, {1, 1, 1}, s->transform());
    Lift(s, 1.0f);
    return s;
}

// Builds an air enemy that physics moves: the supervisor steers the body round `path`, so the
// waypoints have to be made first. Keep the order in which objects are added under the root, since
// the hull has to be child 0 and the mast child 1.
GameObject* Helicopter(const std::vector<GameObject*>& path) {
    GameObject* h = Template("Helicopter");
    h->tag = "enemy_helicopter";
    h->AddComponent<BoxCollider>([](BoxCollider& b) { b.SetSize({3, 3, 9}); });
    h->AddComponent<Rigidbody>([](Rigidbody& rb) {
        // The guidance flies a body that isn't kinematic; with gravity off it has no fall to make
        // up for.
        rb.SetUseGravity(false);
        rb.SetMass(4);
        rb.SetInterpolation(RigidbodyInterpolation::Interpolate);
    });
    auto paint = Material::Create({0.26f, 0.30f, 0.22f});
    auto glass = Material::Create({0.2f, 0.3f, 0.35f});
    glass->smoothness = 0.9f;
    // Child 0 holds the parts that fall free when it is shot down.
    GameObject* hull = Child("Hull", h->transform());
    Solid("Cabin", PrimitiveMesh::Capsule(1.3f, 5), paint, {}, {90, 0, 0}, {1, 1, 1}, hull->transform());
    Solid("Canopy", PrimitiveMesh::Sphere(1.0f, 16), glass, {0, 0.3f, 2.0f}, {}, {1, 0.8f, 1.2f}, hull->transform());
    Solid("Tail Boom", PrimitiveMesh::Cylinder(0.3f, 5), paint, {0, 0.5f, -4.5f}, {90, 0, 0}, {1, 1, 1},
          hull->transform());
    Solid("Fin", PrimitiveMesh::Box({0.15f, 1.6f, 1.0f}), paint, {0, 1.2f, -6.8f}, {}, {1, 1, 1}, hull->transform());
    for (int side = -1; side <= 1; side += 2)
        Solid("Skid", PrimitiveMesh::Box({0.12f, 0.12f, 3.8f}), paint, {side * 0.9f, -1.5f, 0}, {}, {1, 1, 1},
              hull->transform());
    for (Transform* part : hull->transform()->children())
        part->gameObject()->AddComponent<BoxCollider>([](BoxCollider& b) { b.SetSize({0.8f, 0.8f, 0.8f}); });
    // Child 1: the rotors (spinning until it is hit).
    GameObject* mast = Child("Rotor Mast", h->transform());
    mast->transform()->SetLocalPosition({0, 1.6f, 0});
    GameObject* rotor =
        Solid("Rotor", PrimitiveMesh::Box({11, 0.08f, 0.5f}), paint, {}, {}, {1, 1, 1}, mast->transform());
    Solid("Rotor Cross", PrimitiveMesh::Box({0.5f, 0.08f, 11}), paint, {}, {}, {1, 1, 1}, rotor->transform());
    rotor->AddComponent<Animator>([](Animator& a) { a.states = {Animator::SpinState(1100)}; });
    // Hangs on the root as child 2, not on the hull, so it isn't among the parts that fall free.
    GameObject* tail = Solid("Tail Rotor", PrimitiveMesh::Box({0.08f, 2.2f, 0.3f}), paint, {0.3f, 1.2f, -6.8f}, {},
                             {1, 1, 1}, h->transform());
    tail->AddComponent<Animator>([](Animator& a) { a.states = {Animator::SpinState(1500, {1, 0, 0})}; });
    h->AddComponent<AudioSource>([](AudioSource& s) {
        s.clip = Synth::Rotor();
        s.loop = true;
        s.volume = 0.35f;
    });
    GameObject* muzzle = Child("Muzzle", h->transform());
    muzzle->transform()->SetLocalPosition({0, -1.2f, 3.2f});
    h->AddComponent<MissileSupervisor>([&](MissileSupervisor& s) {
        s.m_autoLaunch = true;
        s.m_launchType = MissileSupervisor::LaunchType::NONE;
        s.m_launchSpeed = 20;
        s.m_guidanceSettings.m_targetType = MissileGuidance::TargetType::PATH;
        s.m_guidanceSettings.m_loopPath = true;
        // At the launch speed of 20 this allows a turn of radius 20 * 20 / 40 = 10, small against
        // the legs of HelicopterCircuit.
        s.m_guidanceSettings.m_maxAcceleration = 40;
        s.m_guidanceSettings.m_tTurnIn = 1.5f;
        for (GameObject* w : path) s.m_guidanceSettings.m_pathObjs.emplace_back(w);
        Orvane::Steerwise::ThrustControl::MotorSettings cruise;
        cruise.m_limitMotorAcceleration = true;
        cruise.m_maxAcceleration = 8;
        s.m_motorStages.push_back(cruise);
    });
    h->AddComponent<SimpleMovement>();
    h->AddComponent<JetMover>([&](JetMover& m) {
        m.fireBullet = Effects().round;
        m.muzzle = muzzle;
    });
    Destroyable(h);
    return h;
}

// Follows the helicopter's plan, but the gun and its muzzle sit under a child with its own body.
// Airframe, gun reach and afterburner have to stay children 0, 1 and 2, so add new parts after
// them.
GameObject* Jet(const std::vector<GameObject*>& path) {
    GameObject* j = Template("Jet");
    j->tag = "enemy_jet";
    j->AddComponent<BoxCollider>([](BoxCollider& b) { b.SetSize({9, 2, 11}); });
    j->AddComponent<Rigidbody>([](Rigidbody& rb) {
        rb.SetUseGravity(false);
        rb.SetMass(6);
        rb.SetInterpolation(RigidbodyInterpolation::Interpolate);
    });
    auto paint = Material::Create({0.48f, 0.52f, 0.56f});
    paint->smoothness = 0.5f;
    // Child 0: the airframe. Its child 0 (the fuselage) keeps the fire; the others fall free.
    GameObject* frame = Child("Airframe", j->transform());
    Solid("Fuselage", PrimitiveMesh::Capsule(0.8f, 10), paint, {}, {90, 0, 0}, {1, 1, 1}, frame->transform());
    // The wings mirror each other in x and yaw. Each is 4 wide and centred 2.6 out, so before the
    // yaw it begins at 0.6, inside the fuselage's radius of 0.8.
    Solid("Left Wing", PrimitiveMesh::Box({4, 0.15f, 2.6f}), paint, {-2.6f, 0, -0.5f}, {0, 15, 0}, {1, 1, 1},
          frame->transform());
    Solid("Right Wing", PrimitiveMesh::Box({4, 0.15f, 2.6f}), paint, {2.6f, 0, -0.5f}, {0, -15, 0}, {1, 1, 1},
          frame->transform());
    Solid("Tail Fin", PrimitiveMesh::Box({0.15f, 1.8f, 1.4f}), paint, {0, 1.1f, -4.2f}, {}, {1, 1, 1},
          frame->transform());
    Solid("Stabiliser", PrimitiveMesh::Box({3.2f, 0.12f, 1.0f}), paint, {0, 0.2f, -4.3f}, {}, {1, 1, 1},
          frame->transform());
    for (Transform* part : frame->transform()->children())
        part->gameObject()->AddComponent<BoxCollider>([](BoxCollider& b) { b.SetSize({1, 0.6f, 1}); });
    // Child 1: the gun's reach, a body of its own, so only the gun hears who enters it.
    GameObject* reach = Child("Gun Reach", j->transform());
    reach->AddComponent<SphereCollider>([](SphereCollider& s) {
        s.SetRadius(130);
        // As a trigger the sphere of radius 130 only detects; a solid one would collide with
        // whatever the jet passes.
        s.SetIsTrigger(true);
    });
    reach->AddComponent<Rigidbody>([](Rigidbody& rb) {
        rb.SetIsKinematic(true);
        rb.SetUseGravity(false);
    });
    // The gun's muzzle goes with the gun's reach: a jet shot down fires no more.
    GameObject* muzzle = Child("Muzzle", reach->transform());
    muzzle->transform()->SetLocalPosition({0, -0.6f, 5.5f});
    reach->AddComponent<JetGun>([&](JetGun& g) {
        g.fireBullet = Effects().round;
        g.muzzle = muzzle;
    });
    // Child 2: the afterburner.
    GameObject* burner = Child("Afterburner", j->transform());
    burner->transform()->SetLocalPosition({0, 0, -5.4f});
    burner->transform()->SetLocalEulerAngles({0, 180, 0});
    burner->AddComponent<ParticleSystem>([](ParticleSystem& p) {
        p.rateOverTime = 50;
        p.shapeAngle = 4;
        p.shapeRadius = 0.3f;
        p.startSpeedMin = 8;
        p.startSpeedMax = 12;
        p.startLifetimeMin = 0.1f;
        // Short lives keep the flame short: at most 12 * 0.2 = 2.4 long, with about 50 * 0.15 = 7
        // or 8 particles alive at a time.
        p.startLifetimeMax = 0.2f;
        p.startSizeMin = 0.8f;
        p.startSizeMax = 1.0f;
        p.startColor = {1, 0.6f, 0.3f, 1};
    });
    j->AddComponent<MissileSupervisor>([&](MissileSupervisor& s) {
        s.m_autoLaunch = true;
        s.m_launchType = MissileSupervisor::LaunchType::NONE;
        s.m_launchSpeed = 40;
        s.m_guidanceSettings.m_targetType = MissileGuidance::TargetType::PATH;
        s.m_guidanceSettings.m_loopPath = true;
        s.m_guidanceSettings.m_maxAcceleration = 60;
        s.m_guidanceSettings.m_tTurnIn = 1.0f;
        for (GameObject* w : path) s.m_guidanceSettings.m_pathObjs.emplace_back(w);
        s.m_motorStages.push_back({});
    });
    Destroyable(j);
    return j;
}

// Places eight waypoints on an ellipse centred at x 0, z 120, reaching 170 to each side and 150
// along z, at heights alternating between 40 and 48. The returned order is the flying order. For
// example, k = 2 gives 90 degrees and so (170, 40, 120).
std::vector<GameObject*> HelicopterCircuit(Transform* parent) {
    std::vector<GameObject*> w;
    for (int k = 0; k < 8; ++k) {
        const float a = k * 45.0f * Mathf::Deg2Rad;
        GameObject* p = Child("Heli Waypoint", parent);
        p->transform()->SetPosition({std::sin(a) * 170.0f, 40.0f + 8.0f * (k % 2), 120.0f + std::cos(a) * 150.0f});
        w.push_back(p);
    }
    return w;
}

// The array order is the flying order: in from z 700, lowest at 55 over z 160, then back on the
// negative x side at 140 and 150. As the jet loops its path, the last point also leads to the
// first.
std::vector<GameObject*> JetCircuit(Transform* parent) {
    std::vector<GameObject*> w;
    const Vector3 points[] = {{60, 90, 700}, {10, 55, 160}, {-60, 80, -250}, {-400, 140, 0}, {-300, 150, 600}};
    for (Vector3 p : points) {
        GameObject* o = Child("Jet Waypoint", parent);
        o->transform()->SetPosition(p);
        w.push_back(o);
    }
    return w;
}

}  // namespace korvath::templates
