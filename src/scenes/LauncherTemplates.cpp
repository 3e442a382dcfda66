// The player's launchers, in catalogue order, and their guided missiles and effects.
//   0 "Hornet": a light twin-rail launcher, the standard missile (proportional navigation N 4,
//     100 units/s² of turn, one constant-speed stage).
//   1 "Viper": a heavy quad-pod launcher, the heavy missile (N 5, 220 units/s², a short boost
//     stage at twice the ramp before the cruise stage).
//   2 "Rattler": a rapid-fire cannon that shoots "bullet" rounds while its button is held.
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/audio/Synth.h"
#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Button.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "flight/MissileSupervisor.h"
#include "level/Aiming.h"
#include "level/DesktopControls.h"
#include "level/Hits.h"
#include "level/LastKillCamera.h"
#include "level/Launchers.h"
#include "scenes/Authoring.h"
#include "scenes/Templates.h"

namespace korvath::templates {

using namespace engine;
using authoring::Child;
using authoring::Solid;
using authoring::Template;
using authoring::Widget;
using Orvane::Steerwise::MissileGuidance;
using Orvane::Steerwise::MissileSupervisor;

namespace {

// Adds a particle system and lets `cfg` fill it in. World space is set first, so `cfg` may still
// override it; in world space, particles already emitted stay where they are while the emitter
// moves on, which is what draws a trail behind a missile.
ParticleSystem* Particles(GameObject* o, const std::function<void(ParticleSystem&)>& cfg) {
    return o->AddComponent<ParticleSystem>([&](ParticleSystem& p) {
        p.simulationSpace = ParticleSimulationSpace::World;
        cfg(p);
    });
}

// The clip starts by itself when the object awakes, so code that spawns a copy of a template has
// no sound to trigger.
void Sound(GameObject* o, std::shared_ptr<AudioClip> clip, float volume) {
    o->AddComponent<AudioSource>([&](AudioSource& s) {
        s.clip = std::move(clip);
        s.volume = volume;
        s.playOnAwake = true;
    });
}

// One burst of hot sparks and a smoke puff.
GameObject* Burst(const char* name, float scale, Color hot, std::shared_ptr<AudioClip> clip) {
    GameObject* fx = Template(name);
    Particles(fx, [&](ParticleSystem& p) {
        p.looping = false;
        p.duration = 1.5f;
        p.rateOverTime = 0;
        // With a rate of 0 this burst is the only source of sparks. The cast drops the fraction,
        // which matters for the smoke below: at scale 1.6 it gives 112 sparks here and 38 puffs
        // there (24 * 1.6 = 38.4).
        p.bursts = {{0, static_cast<int>(70 * scale)}};
        p.shape = ParticleShape::Sphere;
        p.shapeRadius = 0.6f * scale;
        p.startSpeedMin = 5 * scale;
        p.startSpeedMax = 14 * scale;
        p.startLifetimeMin = 0.4f;
        p.startLifetimeMax = 1.0f;
        p.startSizeMin = 1.0f * scale;
        p.startSizeMax = 2.2f * scale;
        p.startColor = hot;
        p.colorOverLifetime = true;
        p.colorEnd = {1, 0.15f, 0.02f, 0};
        p.gravityModifier = 0.3f;
        p.damping = 0.2f;
    });
    GameObject* smoke = Child("Smoke", fx->transform());
    // A turn of -90 degrees about x points the local +z axis, along which the cone emits, straight
    // up.
    smoke->transform()->SetLocalEulerAngles({-90, 0, 0});
    Particles(smoke, [&](ParticleSystem& p) {
        p.looping = false;
        p.duration = 2;
        p.rateOverTime = 0;
        p.bursts = {{0.05f, static_cast<int>(24 * scale)}};
        p.shapeAngle = 35;
        p.startSpeedMin = 2;
        // Only the upper speed follows the scale, the lower one stays at 2. A scale under 0.4
        // would put the maximum below the minimum (5 * 0.4 = 2).
        p.startSpeedMax = 5 * scale;
        p.startLifetimeMin = 1.5f;
        p.startLifetimeMax = 3;
        p.startSizeMin = 2 * scale;
        p.startSizeMax = 4 * scale;
        p.startColor = {0.18f, 0.17f, 0.16f, 0.7f};
        p.colorOverLifetime = true;
        p.colorEnd = {1, 1, 1, 0};
        p.sizeOverLifetime = true;
        p.sizeEnd = 2.5f;
        p.material = Material::Create({1, 1, 1, 1}, ShaderKind::Transparent);
    });
    // A null clip gives a silent effect. The sound sits on the root, beside the sparks.
    if (clip) Sound(fx, std::move(clip), 0.9f);
    return fx;
}

GameObject* Trail(Transform* parent) {
    GameObject* trail = Child("Trail", parent);
    trail->transform()->SetLocalEulerAngles({0, 180, 0});  // the cone opens backwards
    Particles(trail, [](ParticleSystem& p) {
        p.rateOverTime = 90;
        p.shapeAngle = 6;
        p.shapeRadius = 0.1f;
        p.startSpeedMin = 1;
        p.startSpeedMax = 2;
        p.startLifetimeMin = 0.5f;
        p.startLifetimeMax = 0.9f;
        p.startSizeMin = 0.5f;
        p.startSizeMax = 0.8f;
        p.startColor = {1, 0.85f, 0.55f, 1};
        p.colorOverLifetime = true;
        p.colorEnd = {0.6f, 0.6f, 0.6f, 0};
        p.sizeOverLifetime = true;
        p.sizeEnd = 3;
    });
    // Starts switched off, so a missile shows no trail until its start-up is over.
    trail->SetActive(false);
    return trail;
}

// The measurements that set one launcher apart. Rig derives the tube spacing, the housing width
// and the place of the sight from `tubes` and `tubeRadius`, so a new launcher needs no further
// layout numbers.
struct Look {
    const char* name;
    Color body, accent;
    int tubes;         // launch tubes side by side
    float tubeRadius;  // metres
};

// The "Player" rig: yaw pivot (aiming, hit volume) > pitch pivot > model, camera, lock volume,
// aim point. `weapon` adds the launcher component to the lock-volume object and returns it.
LauncherParts Rig(int index, const Look& look, Transform* guns, Transform* ui, FloatingJoystick* stick,
                  Slider* sensitivity,
                  const std::function<Component*(GameObject* muzzle, GameObject* aim, GameObject* camera)>& weapon) {
    auto body = Material::Create(look.body);
    auto accent = Material::Create(look.accent);
    accent->smoothness = 0.6f;
    GameObject* gun = Child(("Gun " + std::to_string(index)).c_str(), guns);
    gun->tag = "Player";
    Solid("Base", PrimitiveMesh::Cylinder(1.0f, 0.5f), body, {0, 0.25f, 0}, {}, {1, 1, 1}, gun->transform());
    Solid("Column", PrimitiveMesh::Cylinder(0.3f, 1.8f), accent, {0, 1.2f, 0}, {}, {1, 1, 1}, gun->transform());
    // The hit volume: enemy fire that reaches the launcher itself costs health.
    gun->AddComponent<BoxCollider>([](BoxCollider& b) {
        // With the centre below, the box spans x -2.25 to 2.25, y 0 to 5 and z -4 to 2: from the
        // ground up over the whole launcher.
        b.SetSize({4.5f, 5.0f, 6.0f});
        b.SetCenter({0, 2.5f, -1.0f});
        b.SetIsTrigger(true);
    });
    GameObject* pitch = Child("Pitch", gun->transform());
    // The column is 1.8 high and centred at 1.2, so it ends at 2.1; the pivot sits just above it.
    // Everything that must tilt with the aim hangs under this object.
    pitch->transform()->SetLocalPosition({0, 2.2f, 0});
    // Centres 2.3 radii apart leave a gap of 0.3 radius between neighbouring tubes.
    const float spread = look.tubeRadius * 2.3f;
    for (int t = 0; t < look.tubes; ++t) {
        // Centres the row on the pivot: two tubes of radius 0.2 land at -0.23 and 0.23, a single
        // tube at 0. The 0.5f keeps the halving in floating point; an integer division would shift
        // rows with an even count.
        const float x = (t - (look.tubes - 1) * 0.5f) * spread;
        Solid("Tube", PrimitiveMesh::Cylinder(look.tubeRadius, 2.6f), accent, {x, 0, 0.6f}, {90, 0, 0}, {1, 1, 1},
              pitch->transform());
    }
    Solid("Housing", PrimitiveMesh::Box({spread * look.tubes + 0.2f, 0.35f, 1.2f}), body,
          {0, -look.tubeRadius - 0.2f, 0.2f}, {}, {1, 1, 1}, pitch->transform());
    // The sight rides on the side of the outer tube (a box in the air beside it read as a stray part).
    const float sightX = -((look.tubes - 1) * 0.5f * spread + look.tubeRadius + 0.12f);
    // For two tubes of radius 0.2 sightX is -(0.23 + 0.2 + 0.12) = -0.55. The box is 0.125 wide on
    // each side of that, so its inner face at -0.425 just meets the tube's outer edge at -0.43.
    Solid("Sight", PrimitiveMesh::Box({0.25f, 0.25f, 0.6f}), accent, {sightX, 0.1f, 0.1f}, {}, {1, 1, 1},
          pitch->transform());

    GameObject* cam = Child(("Gun Camera " + std::to_string(index)).c_str(), pitch->transform());
    // BuildGameScene copies this local pose to the main camera and parents it to the same pivot,
    // so a change here also moves the player's normal view.
    cam->transform()->SetLocalPosition({0.0f, 1.3f, -4.6f});
    cam->transform()->SetLocalEulerAngles({6, 0, 0});
    cam->AddComponent<Camera>([](Camera& c) {
        c.fieldOfView = 50;
        c.farClipPlane = 1500;
        c.depth = 1;
        c.usePostProcessing = true;
    });

    GameObject* muzzle = Child("Launcher", pitch->transform());
    // The tubes are 2.6 long and centred at 0.6, so they end at 1.9; the muzzle lies 0.3 in front
    // of them.
    muzzle->transform()->SetLocalPosition({0, 0, 2.2f});
    // The lock volume: a wide box reaching ahead along the aim.
    muzzle->AddComponent<BoxCollider>([](BoxCollider& b) {
        // From the muzzle this reaches z 5 to 235, 35 to either side and 30 up and down. It starts
        // ahead of the muzzle, clear of the launcher's own parts.
        b.SetSize({70, 60, 230});
        b.SetCenter({0, 0, 120});
        b.SetIsTrigger(true);
    });
    GameObject* aim = Child("Target Point", pitch->transform());
    // Straight ahead on the pivot's axis and inside the lock volume, so it swings with the aim.
    aim->transform()->SetLocalPosition({0, 0, 220});
    // Must run once muzzle, aim point and camera exist, and before DesktopAim and the fire button
    // are set up, since both keep the component it returns.
    Component* launcher = weapon(muzzle, aim, cam);

    auto* aiming = gun->AddComponent<RoatateWithSwipe>([&](RoatateWithSwipe& r) {
        // Despite the field's name this is the pitch pivot and not the camera, so tubes, camera,
        // lock volume and aim point all tilt together.
        r.gunCamera = pitch->transform();
        r.sensitivitySlider = sensitivity;
        r.joystick = stick;
        r.rotatespeed = 0.5f;
    });
    gun->AddComponent<DesktopAim>([&](DesktopAim& d) {
        d.aiming = aiming;
        d.launcher = launcher;
    });
    Ref<RoatateWithSwipe> aimRef(aiming);
    // The slider is shared by all rigs and each adds its own listener; the check lets only the rig
    // in use respond. The listener holds a Ref, so it does nothing once the component is gone.
    sensitivity->onValueChanged.AddListener([aimRef](float) {
        if (aimRef && aimRef->isActiveAndEnabled()) aimRef->SetSensitivity();
    });
    // Each rig and its fire button start inactive. Searches through the guns must therefore ask
    // for inactive objects too, as LastKillView and LinkControlToggles do.
    gun->SetActive(false);

    // The fire buttons of all launchers share this one spot, so no more than one of them should be
    // active at a time.
    auto* fire = Widget<Button>(("Fire Button " + std::to_string(index)).c_str(), ui, {1, 0}, {-24, 84},
                                {170, 120});  // above the banner row
    fire->label = look.tubes > 0 ? "FIRE" : "HOLD";
    fire->fontSize = 38;
    fire->normalColor = {0.72f, 0.14f, 0.11f, 0.92f};
    fire->gameObject()->AddComponent<FireButton>([&](FireButton& f) { f.launcher = launcher; });
    fire->gameObject()->SetActive(false);
    // Filled in by position: gun, fire button, camera. The order has to match the fields of
    // LauncherParts.
    return {gun, fire->gameObject(), cam};
}

}  // namespace

// At scale 1.6 the sparks start within a radius of 0.96 and leave at 8 to 22.4 units/s.
GameObject* Explosion() { return Burst("Explosion", 1.6f, {1, 0.75f, 0.3f, 1}, Synth::Explosion(7)); }
GameObject* GroundBlast() { return Burst("Ground Blast", 1.0f, {1, 0.6f, 0.25f, 1}, Synth::Explosion(11)); }

GameObject* Burning() {
    GameObject* fx = Template("Burning");
    // Points the emission axis up. The smoke child inherits this turn, so its offset along local z
    // below is height above the flame. Code that resets the rotation of a copy would lay the fire
    // on its side.
    fx->transform()->SetEulerAngles({-90, 0, 0});
    Particles(fx, [](ParticleSystem& p) {
        p.rateOverTime = 40;
        p.shapeAngle = 18;
        p.shapeRadius = 0.8f;
        p.startSpeedMin = 2;
        p.startSpeedMax = 4;
        p.startLifetimeMin = 0.5f;
        p.startLifetimeMax = 1.1f;
        p.startSizeMin = 0.8f;
        p.startSizeMax = 1.5f;
        p.startColor = {1, 0.55f, 0.15f, 1};
        p.colorOverLifetime = true;
        p.colorEnd = {0.3f, 0.1f, 0.05f, 0};
        p.sizeOverLifetime = true;
        p.sizeEnd = 0.4f;
        // 40 particles a second living at most 1.1 s make about 44 alive at once, so the cap
        // leaves headroom. The smoke has 10 * 4 = 40 against its cap of 60.
        p.maxParticles = 120;
    });
    GameObject* smoke = Child("Smoke", fx->transform());
    smoke->transform()->SetLocalPosition({0, 0, 1.5f});
    Particles(smoke, [](ParticleSystem& p) {
        p.rateOverTime = 10;
        p.shapeAngle = 12;
        p.startSpeedMin = 2;
        p.startSpeedMax = 3;
        p.startLifetimeMin = 3;
        p.startLifetimeMax = 4;
        p.startSizeMin = 1.5f;
        p.startSizeMax = 2.5f;
        p.startColor = {0.12f, 0.12f, 0.12f, 0.6f};
        p.colorOverLifetime = true;
        p.colorEnd = {0.5f, 0.5f, 0.5f, 0};
        p.sizeOverLifetime = true;
        p.sizeEnd = 3;
        p.maxParticles = 60;
        p.material = Material::Create({1, 1, 1, 1}, ShaderKind::Transparent);
    });
    return fx;
}

// Variant 1 is the heavy missile; any other value gives the standard one.
GameObject* Missile(int variant) {
    const bool heavy = variant == 1;
    GameObject* m = Template(heavy ? "Heavy Missile" : "Missile");
    m->tag = "bullet";
    m->AddComponent<SphereCollider>([&](SphereCollider& s) {
        s.SetRadius(heavy ? 0.55f : 0.4f);
        s.SetIsTrigger(true);
    });
    m->AddComponent<Rigidbody>([](Rigidbody& rb) {
        rb.SetUseGravity(false);
        rb.SetInterpolation(RigidbodyInterpolation::Interpolate);
    });
    // Child 0 is the visible body; its child 0 is the trail, lit after start-up.
    GameObject* body = Child("Body", m->transform());
    auto skin = Material::Create(heavy ? Color{0.55f, 0.52f, 0.40f} : Color{0.85f, 0.86f, 0.88f});
    // Has to be the first child added to the body, before the casing, nose and fins, or child 0
    // would be a piece of the hull.
    Trail(body->transform());
    Solid("Casing", PrimitiveMesh::Cylinder(heavy ? 0.22f : 0.15f, heavy ? 1.8f : 1.3f), skin, {}, {90, 0, 0},
          {1, 1, 1}, body->transform());
    // The nose starts where the casing ends: half of 1.8 plus half of the cone's 0.4 is 1.1, and
    // for the light missile 0.65 + 0.2 = 0.85. Change length and offset together.
    Solid("Nose", PrimitiveMesh::Cone(heavy ? 0.22f : 0.15f, 0.4f), skin, {0, 0, heavy ? 1.1f : 0.85f}, {90, 0, 0},
          {1, 1, 1}, body->transform());
    for (int k = 0; k < 4; ++k)
        Solid("Fin", PrimitiveMesh::Box({0.04f, 0.5f, 0.35f}), skin, {0, 0, -0.55f}, {0, 0, 45.0f + 90.0f * k},
              {1, 1, 1}, body->transform());
    m->AddComponent<MissileSupervisor>([&](MissileSupervisor& s) {
        s.m_autoLaunch = true;
        s.m_trackingDelay = 0.1f;
        s.m_launchType = MissileSupervisor::LaunchType::TARGETDIRECTION;
        s.m_launchSpeed = heavy ? 15.0f : 25.0f;
        s.m_guidanceSettings.m_targetType = MissileGuidance::TargetType::TARGET;
        s.m_guidanceSettings.m_N = heavy ? 5.0f : 4.0f;
        s.m_guidanceSettings.m_limitAcceleration = true;
        // The cap sets the tightest turn, radius v²/a: at the launch speed of 25 the light missile
        // needs 25² / 100 = 6.25 units, at 50 already 25. The heavy one starts slower and has a
        // higher cap, so it turns tighter.
        s.m_guidanceSettings.m_maxAcceleration = heavy ? 220.0f : 100.0f;
        s.m_limitFlightTime = true;
        s.m_flightTime = 14;
        if (heavy) {
            Orvane::Steerwise::ThrustControl::MotorSettings boost;
            boost.m_limitFlightTime = true;
            boost.m_flightTime = 0.8f;
            boost.m_limitMotorAcceleration = true;
            boost.m_maxAcceleration = 120;
            // Stages run in list order, so the boost must be pushed before the cruise. In 0.8 s at
            // up to 120 units/s² it can add at most 96 units/s to the launch speed of 15.
            s.m_motorStages.push_back(boost);
        }
        // No time limit is set on this stage; the 14 s flight time above is the limit for the
        // whole flight.
        Orvane::Steerwise::ThrustControl::MotorSettings cruise;
        cruise.m_limitMotorAcceleration = true;
        cruise.m_maxAcceleration = heavy ? 60.0f : 80.0f;
        s.m_motorStages.push_back(cruise);
    });
    m->AddComponent<MissileDestroy>([&](MissileDestroy& d) {
        d.blastGround = GroundBlast();
        // The body carries casing, nose, fins and trail, so this one reference covers all that is
        // visible of the missile.
        d.missileBody = body->transform();
    });
    Sound(m, Synth::MissileLaunch(heavy ? 5 : 2), 0.6f);
    return m;
}

// Builds the shared joystick and sensitivity slider, then one rig per launcher. The position in
// the result is the launcher's number: BuildGameScene indexes it with the current gun, so the
// order must not change.
std::vector<LauncherParts> Launchers(Transform* guns, Transform* ui) {
    auto* stick = Widget<FloatingJoystick>("Joystick", ui, {0, 0}, {0, 0}, {0, 0});
    // Anchors from the lower left corner to the middle of the top edge, with a size of zero, make
    // the stick's area exactly the left half of the canvas.
    stick->anchorMin = {0, 0};
    stick->anchorMax = {0.5f, 1};
    stick->gameObject()->SetActive(false);
    auto* sensitivity = Widget<Slider>("Sensitivity", ui, {0, 1}, {24, -88}, {300, 20});
    sensitivity->SetMinValue(1);
    sensitivity->SetMaxValue(10);
    // No rig has subscribed yet, so this start value reaches none of them through onValueChanged.
    sensitivity->SetValueWithoutNotify(5);
    Widget<Text>("Sensitivity Label", ui, {0, 1}, {24, -112}, {300, 24})->text = "Sensitivity";

    std::vector<LauncherParts> out;
    const Look hornet{"Hornet", {0.33f, 0.37f, 0.22f}, {0.45f, 0.48f, 0.50f}, 2, 0.2f};
    const Look viper{"Viper", {0.28f, 0.26f, 0.22f}, {0.62f, 0.55f, 0.36f}, 4, 0.26f};
    int i = 0;
    for (const Look* look : {&hornet, &viper}) {
        // One number serves as launcher index and missile variant, so launcher 0 fires the
        // standard missile and launcher 1 the heavy one.
        const int variant = i;
        out.push_back(
            Rig(i, *look, guns, ui, stick, sensitivity, [&](GameObject* muzzle, GameObject* aim, GameObject* cam) {
                return muzzle->AddComponent<RocketShooter>([&](RocketShooter& r) {
                    r.rocket = Missile(variant);
                    // Here the field gets the real camera, unlike the field of the same name in
                    // RoatateWithSwipe, which gets the pitch pivot.
                    r.gunCamera = cam->transform();
                    r.targetPoint = aim;
                });
            }));
        ++i;
    }
    // The cannon: its rounds carry "bullet", so they destroy what they touch.
    const Look rattler{"Rattler", {0.20f, 0.22f, 0.24f}, {0.70f, 0.70f, 0.72f}, 1, 0.12f};
    out.push_back(Rig(2, rattler, guns, ui, stick, sensitivity, [&](GameObject* muzzle, GameObject* aim, GameObject*) {
        GameObject* round = Template("Round");
        round->tag = "bullet";
        round->AddComponent<SphereCollider>([](SphereCollider& s) {
            s.SetRadius(0.3f);
            s.SetIsTrigger(true);
        });
        round->AddComponent<Rigidbody>([](Rigidbody& rb) { rb.SetUseGravity(false); });
        // Unlit, so the tracer keeps its brightness whatever the sun and ambient light. The
        // capsule is turned from its upright axis to lie along the flight direction.
        Solid("Tracer", PrimitiveMesh::Capsule(0.08f, 0.9f), Material::Create({1, 0.9f, 0.5f}, ShaderKind::Unlit), {},
              {90, 0, 0}, {1, 1, 1}, round->transform());
        GameObject* flash = Child("Muzzle Flash", muzzle->transform());
        Particles(flash, [](ParticleSystem& p) {
            p.rateOverTime = 60;
            p.shapeAngle = 20;
            p.shapeRadius = 0.1f;
            p.startSpeedMin = 6;
            p.startSpeedMax = 10;
            p.startLifetimeMin = 0.05f;
            // Such short lives keep only 3 to 6 particles alive at 60 a second, so the flash stays
            // at the muzzle although the particles live in world space.
            p.startLifetimeMax = 0.1f;
            p.startSizeMin = 0.4f;
            p.startSizeMax = 0.7f;
            p.startColor = {1, 0.8f, 0.4f, 1};
        });
        Sound(flash, Synth::Gunfire(), 0.5f);
        // Flash and gunfire sound share this object, so switching it on or off governs both.
        flash->SetActive(false);
        return muzzle->AddComponent<MisileShooter>([&](MisileShooter& s) {
            s.bullet = round;
            s.muzzleEffect = flash;
            s.targetPoint = aim;
        });
    }));
    return out;
}

// Call it after Launchers: it gathers the rocket launchers that exist under `guns` at that moment,
// and any added later are missed.
GameObject* LastKillView(Transform* guns) {
    GameObject* o = GameObject::Create("Last Kill Camera");
    auto* cam = o->AddComponent<Camera>([](Camera& c) {
        c.fieldOfView = 55;
        c.farClipPlane = 1500;
        // Higher than the gun camera's depth of 1, so this view is drawn over it once enabled.
        // Until then the camera is off.
        c.depth = 5;
        c.usePostProcessing = true;
        c.SetEnabled(false);
    });
    o->AddComponent<LastKillCamera>([&](LastKillCamera& k) {
        k.view = cam;
        // `true` includes inactive objects. All rigs are created inactive, so without it the list
        // would be empty.
        for (RocketShooter* r : guns->gameObject()->GetComponentsInChildren<RocketShooter>(true))
            k.launchers.emplace_back(r);
    });
    return o;
}

// Gives every aiming component, inactive ones included, the same toggles. BuildGameScene calls it
// once its toggle list is complete, since toggles are assigned as they stand at the call.
void LinkControlToggles(Transform* guns, const std::vector<Ref<Toggle>>& toggles) {
    for (RoatateWithSwipe* r : guns->gameObject()->GetComponentsInChildren<RoatateWithSwipe>(true))
        r->controlToggles = toggles;
}

}  // namespace korvath::templates
