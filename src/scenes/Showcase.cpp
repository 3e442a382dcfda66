// "Showcase": one of every kind of drawable and widget the engine offers, for looking at the
// renderer and for the render tests: primitive meshes with flat, textured, emissive and
// transparent materials, a mesh built in code, fire and smoke, the sky, fog, post effects,
// every widget, a marked target in front and one behind, the floating joystick, sound.
#include "scenes/Showcase.h"

#include <fmt/format.h>

#include <cmath>
#include <memory>

#include "engine/app/Application.h"
#include "engine/app/SceneManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Synth.h"
#include "engine/core/Core.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/PostProcess.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RenderWorld.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GUI.h"
#include "engine/ui/Image.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TargetMarker.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "scenes/Authoring.h"

namespace korvath {

using namespace engine;

// Builds a demo scene wholly in code and runs it with a few small components. Build creates the
// camera, objects, effects and widgets first, then hands pointers to them to the driver, which
// reads the joystick and moves the camera and health bar each frame. Button and toggle events
// reach the driver through listeners that check it still exists. Targets enter and leave the
// marker display as they are enabled and disabled, and the stats line reads the render world's
// counters. Registration only passes Build to the scene manager under the scene's name.
void ShowcaseTarget::OnEnable() { TargetMarkerDisplay::SetTargetState(this, true); }
// Mirrors OnEnable, so a target that is switched off does not stay listed in the marker display.
void ShowcaseTarget::OnDisable() { TargetMarkerDisplay::SetTargetState(this, false); }
float ShowcaseTarget::GetDistanceFromCamera(Vector3 cameraPosition) const {
    return Vector3::Distance(transform()->position(), cameraPosition);
}

// Draws the counters as one immediate mode label, rebuilt at each call. Without a current render
// world it shows zeros instead of failing.
void ShowcaseStats::OnGUI() {
    auto* w = RenderWorld::Current();
    int h = Screen::height();
    GUIStyle style;
    // Integer arithmetic, growing with the screen: a height of 1080 gives 21 + 4 = 25. The added 4
    // keeps the text from vanishing on tiny screens.
    style.fontSize = h * 2 / 100 + 4;
    style.textColor = Color::White();
    std::string text =
        fmt::format("Showcase  |  {} draw calls  |  {} triangles  |  {} particles", w ? w->stats().drawCalls : 0,
                    w ? w->stats().triangles : 0, w ? w->stats().particles : 0);
    // Placed up from the bottom edge: at height 1080 and font size 25 the label starts at 1043 and
    // ends at 1072.
    GUI::Label({10, static_cast<float>(h) - style.fontSize - 12.0f, static_cast<float>(Screen::width()),
                static_cast<float>(style.fontSize + 4)},
               text, style);
}

// Each block tests the pointers it uses, so a driver given only some of its widgets still runs the
// rest.
void ShowcaseDriver::Update() {
    float t = Time::time();
    // Maps the sine's -1..1 onto the fill range 0..1; one full swing takes 2π / 0.7, about 9
    // seconds.
    if (health) health->SetFillAmount(0.5f + 0.5f * std::sin(t * 0.7f));
    if (joystickLabel && joystick)
        joystickLabel->text = fmt::format("Joystick {:+.2f} {:+.2f}", joystick->Horizontal(), joystick->Vertical());
    if (camera && joystick) {
        // The joystick orbits the camera a little, so it visibly does something.
        yaw += joystick->Horizontal() * 60.0f * Time::deltaTime();
        // The same point Build aims the camera at. With a yaw of 0 the position below is (0, 7,
        // -14), exactly where Build puts the camera, so the first frame does not jump; change both
        // places together.
        Vector3 pivot{0, 1.5f, 4};
        float r = 18, a = yaw * Mathf::Deg2Rad;
        // Computed anew from the yaw rather than moved step by step, so the distance from the
        // pivot cannot drift.
        camera->transform()->SetPosition(pivot + Vector3{std::sin(a) * -r, 5.5f, std::cos(a) * -r});
        camera->transform()->LookAt(pivot);
    }
}

// Called by the fire button's listener. The count rises on every call, while label, sound and
// particles are each skipped when not set.
void ShowcaseDriver::Fire() {
    ++shots;
    if (shotsLabel) shotsLabel->text = fmt::format("Shots: {}", shots);
    if (sound && boom) sound->PlayOneShot(boom);
    // The only source of blast particles, as the system is built with an emission rate of 0.
    if (blast) blast->Emit(60);
}

// Switches grain, vignette and colour grading together, in place on the volume's profile, and
// leaves the profile's other effects as they are. Their strengths come from the setup in Build.
void ShowcaseDriver::NightVision(bool on) {
    if (!volume) return;
    auto& p = *volume->profile;
    p.grain.active = on;
    p.vignette.active = on;
    p.colorGrading.active = on;
}

namespace {

using authoring::Solid;
using authoring::Widget;

// A mesh built in code: a four-sided pyramid with per-vertex colours.
std::shared_ptr<Mesh> Pyramid() {
    // No corner is shared between faces: four sides and two base triangles make 18 vertices.
    // Shared corners could hold only one colour and one normal, and the faces would blend into
    // each other.
    auto m = std::make_shared<Mesh>();
    m->name = "Pyramid";
    Vector3 apex{0, 1, 0}, a{-0.7f, 0, -0.7f}, b{0.7f, 0, -0.7f}, c{0.7f, 0, 0.7f}, d{-0.7f, 0, 0.7f};
    // Corners run in the same sense on every side, so all faces point outwards; swapping two
    // corners would turn that face inside out.
    Vector3 faces[4][3] = {{a, apex, b}, {b, apex, c}, {c, apex, d}, {d, apex, a}};
    Color tints[4] = {{1, 0.3f, 0.3f}, {0.3f, 1, 0.3f}, {0.3f, 0.5f, 1}, {1, 0.9f, 0.3f}};
    for (int f = 0; f < 4; ++f)
        for (int k = 0; k < 3; ++k) {
            m->vertices.push_back(faces[f][k]);
            m->colors.push_back(tints[f]);
            // Gives (0, 0), (0.5, 1) and (1, 0), so the apex, always the middle corner, takes the
            // top centre of the texture.
            m->uv.push_back({k * 0.5f, k == 1 ? 1.0f : 0.0f});
            // Refers to the vertex pushed just above, so it has to come after that push.
            m->triangles.push_back(static_cast<uint32_t>(m->vertices.size() - 1));
        }
    // The square base as two triangles, wound to face downwards.
    for (Vector3 p : {a, b, c, a, c, d}) {
        m->vertices.push_back(p);
        m->colors.push_back({0.6f, 0.6f, 0.6f});
        m->uv.push_back({0, 0});
        m->triangles.push_back(static_cast<uint32_t>(m->vertices.size() - 1));
    }
    // Normals and bounds are derived from the finished lists, so both calls have to follow the
    // last push.
    m->RecalculateNormals();
    m->RecalculateBounds();
    return m;
}

// Runs top to bottom with the order mattering at the end: the driver needs the camera, volume,
// blast and widgets to exist, and the listeners need the driver.
void Build() {
    // Render settings are global rather than owned by a scene object, so each value this scene
    // depends on is set here.
    RenderSettings::skybox = SkyMaterial::Day();
    RenderSettings::fog = true;
    RenderSettings::fogMode = FogMode::ExponentialSquared;
    // By the usual squared exponential formula about 70 percent of an object's colour is left at
    // 50 units and about 24 percent at 100.
    RenderSettings::fogDensity = 0.012f;
    RenderSettings::fogColor = {0.70f, 0.78f, 0.88f, 1};
    RenderSettings::ambientLight = {0.38f, 0.40f, 0.46f, 1};

    // ---- camera, sun, post effects ----
    GameObject* camObj = GameObject::Create("Main Camera");
    camObj->tag = "MainCamera";
    camObj->transform()->SetPosition({0, 7, -14});
    camObj->transform()->LookAt({0, 1.5f, 4});
    Camera* cam = camObj->AddComponent<Camera>([](Camera& c) {
        c.fieldOfView = 60;
        c.farClipPlane = 600;
        c.usePostProcessing = true;
    });
    GameObject* sun = GameObject::Create("Sun");
    sun->transform()->SetEulerAngles({45, -35, 0});
    sun->AddComponent<Light>([](Light& l) { l.intensity = 1.1f; });

    GameObject* volObj = GameObject::Create("Post Process Volume");
    PostProcessVolume* volume = volObj->AddComponent<PostProcessVolume>([](PostProcessVolume& v) {
        // Fills in the settings of the effects that the driver's NightVision later switches on and
        // off.
        authoring::NightVision(*v.profile, {1.2f, 0.4f, 0.5f, 0.5f, 20});
    });

    // ---- ground and objects ----
    auto grass = Material::Create({1, 1, 1});
    grass->mainTexture = Texture::Noise(256, 8, {0.20f, 0.36f, 0.14f}, {0.36f, 0.52f, 0.20f}, 7);
    grass->textureScale = {24, 24};
    grass->smoothness = 0.05f;
    GameObject* ground = Solid("Ground", PrimitiveMesh::Plane(400, 8), grass, {0, 0, 0});
    ground->tag = "ground";
    ground->GetComponent<MeshRenderer>()->castShadows = false;  // a flat floor shades nothing

    auto checker = Material::Create({1, 1, 1});
    checker->mainTexture = Texture::Checker(64, 8, {0.9f, 0.9f, 0.9f}, {0.2f, 0.2f, 0.25f});
    auto red = Material::Create({0.85f, 0.15f, 0.12f});
    red->smoothness = 0.8f;
    auto steel = Material::Create({0.55f, 0.58f, 0.62f});
    steel->smoothness = 0.6f;
    auto olive = Material::Create({0.38f, 0.42f, 0.22f});
    auto glow = Material::Create({1.0f, 0.85f, 0.4f}, ShaderKind::Unlit);
    glow->emissionColor = {2.5f, 1.8f, 0.6f};
    auto glass = Material::Create({0.4f, 0.7f, 1.0f, 0.45f}, ShaderKind::Transparent);
    auto vertexColours = Material::Create({1, 1, 1});

    // Gives an object an animator with a single spinning state; the sign of the speed sets the
    // direction, so box and pyramid turn opposite ways.
    auto spin = [](GameObject* o, float speed) {
        o->AddComponent<Animator>([&](Animator& a) { a.states = {Animator::SpinState(speed)}; });
    };
    spin(Solid("Box", PrimitiveMesh::Box({1.6f, 1.6f, 1.6f}), checker, {-6, 1.2f, 2}), 25);
    // Primitives are centred on their origin, so y is half the height for those standing on the
    // ground: a cylinder 2.2 high sits at 1.1. The spinning box is raised further and floats 0.4
    // clear.
    Solid("Sphere", PrimitiveMesh::Sphere(1.0f, 32), red, {-3, 1.0f, 3});
    Solid("Cylinder", PrimitiveMesh::Cylinder(0.7f, 2.2f), steel, {0, 1.1f, 3.5f});
    Solid("Cone", PrimitiveMesh::Cone(0.9f, 2.0f), olive, {3, 1.0f, 3});
    Solid("Capsule", PrimitiveMesh::Capsule(0.6f, 2.4f), steel, {6, 1.2f, 2}, {0, 0, 20});
    Solid("Glow Orb", PrimitiveMesh::Sphere(0.6f, 24), glow, {0, 3.6f, 6});
    Solid("Glass Block", PrimitiveMesh::Box({2.5f, 1.5f, 0.3f}), glass, {-1.5f, 0.75f, -1});
    // Needs no lift, unlike the primitives, because its mesh has its base at y = 0.
    spin(Solid("Pyramid", Pyramid(), vertexColours, {2.5f, 0, -1}, {}, {1.3f, 1.3f, 1.3f}), -40);
    // A row of instanced crates: one draw call for all of them.
    auto crate = PrimitiveMesh::Box({1, 1, 1});
    // Mesh and material are made once outside the loop, which is what lets the crates be drawn
    // together. They run from x = -18 to 18.8, with z cycling through 16, 17.5 and 19.
    for (int i = 0; i < 24; ++i)
        Solid("Crate", crate, olive, {-18.0f + i * 1.6f, 0.5f, 16 + (i % 3) * 1.5f}, {0, i * 17.0f, 0});

    // The marked target in front, and one behind the camera (drawn as an edge arrow).
    GameObject* tank = Solid("Target Tank", PrimitiveMesh::Box({2.4f, 1.2f, 3.6f}), olive, {8, 0.6f, 14});
    // Its underside, 1.45 - 0.25 = 1.2, meets the top of the hull. It is placed in world
    // coordinates without a parent, so moving the tank would leave it behind.
    Solid("Turret", PrimitiveMesh::Cylinder(0.6f, 0.5f), steel, {8, 1.45f, 14});
    tank->AddComponent<ShowcaseTarget>();
    GameObject* behind = Solid("Target Behind", PrimitiveMesh::Box({2, 2, 2}), red, {-10, 1, -40});
    behind->AddComponent<ShowcaseTarget>([](ShowcaseTarget& t) { t.color = {1, 0.8f, 0.1f, 1}; });

    // ---- effects ----
    GameObject* fire = GameObject::Create("Fire");
    fire->transform()->SetPosition({-4, 0.2f, 9});
    fire->transform()->SetEulerAngles({-90, 0, 0});  // cones open along +z; this points it up
    fire->AddComponent<ParticleSystem>([](ParticleSystem& p) {
        // With lifetimes averaging 0.9 s, about 54 flames are alive at a time.
        p.rateOverTime = 60;
        p.startLifetimeMin = 0.6f;
        p.startLifetimeMax = 1.2f;
        p.startSpeedMin = 1.5f;
        p.startSpeedMax = 3.0f;
        p.startSizeMin = 0.6f;
        p.startSizeMax = 1.1f;
        p.shapeAngle = 15;
        p.shapeRadius = 0.4f;
        p.startColor = {1.0f, 0.55f, 0.15f, 1};
        p.colorOverLifetime = true;
        p.colorEnd = {1, 0.2f, 0.05f, 0};
        p.sizeOverLifetime = true;
        p.sizeEnd = 0.3f;
        p.simulationSpace = ParticleSimulationSpace::World;
    });
    GameObject* smoke = GameObject::Create("Smoke");
    smoke->transform()->SetPosition({-4, 1.5f, 9});
    smoke->transform()->SetEulerAngles({-90, 0, 0});
    smoke->AddComponent<ParticleSystem>([](ParticleSystem& p) {
        // Far fewer particles than the fire but longer lived, about 42 at a time, each growing as
        // it fades.
        p.rateOverTime = 14;
        p.startLifetimeMin = 2.5f;
        p.startLifetimeMax = 3.5f;
        p.startSpeedMin = 1.0f;
        p.startSpeedMax = 1.6f;
        p.startSizeMin = 1.0f;
        p.startSizeMax = 1.6f;
        p.startColor = {0.25f, 0.25f, 0.27f, 0.6f};
        p.colorOverLifetime = true;
        p.colorEnd = {1, 1, 1, 0};
        p.sizeOverLifetime = true;
        p.sizeEnd = 3.0f;
        p.material = Material::Create({1, 1, 1, 1}, ShaderKind::Transparent);
        p.simulationSpace = ParticleSimulationSpace::World;
    });
    GameObject* blastObj = GameObject::Create("Blast");
    blastObj->transform()->SetPosition({8, 1.5f, 14});
    ParticleSystem* blast = blastObj->AddComponent<ParticleSystem>([](ParticleSystem& p) {
        // These three settings keep the system quiet until Fire asks for a burst.
        p.playOnAwake = false;
        p.looping = false;
        p.rateOverTime = 0;
        // Throws particles in all directions, so this object needs no turn upwards as the fire's
        // cone does.
        p.shape = ParticleShape::Sphere;
        p.shapeRadius = 0.5f;
        p.startSpeedMin = 4;
        p.startSpeedMax = 9;
        p.startLifetimeMin = 0.4f;
        p.startLifetimeMax = 0.9f;
        p.startColor = {1, 0.7f, 0.2f, 1};
        p.colorOverLifetime = true;
        p.colorEnd = {1, 0.1f, 0, 0};
        p.gravityModifier = 0.4f;
        p.simulationSpace = ParticleSimulationSpace::World;
    });
    // The blast is heard where it is: panned by the listener (the camera), carrying far.
    AudioSource* blastSound = blastObj->AddComponent<AudioSource>([](AudioSource& s) {
        // No clip is set here: Fire passes the explosion to PlayOneShot, so quick shots can
        // overlap.
        s.playOnAwake = false;
        s.spatialBlend = 1;
        s.minDistance = 24;
    });

    // ---- sound ----
    GameObject* audio = GameObject::Create("Audio");
    audio->AddComponent<AudioSource>([](AudioSource& s) {
        s.clip = Synth::MusicLoop();
        s.loop = true;
        s.volume = 0.6f;
    });

    // ---- UI ----
    GameObject* canvasObj = GameObject::Create("Canvas");
    canvasObj->AddComponent<Canvas>([](Canvas& c) { c.shrinkToFitWidth = true; });
    canvasObj->AddComponent<ShowcaseStats>();
    Transform* ui = canvasObj->transform();

    // Edge arrows keep clear of the stats line along the bottom.
    GameObject::Create("Markers", ui)->AddComponent<TargetMarkerDisplay>([](TargetMarkerDisplay& m) {
        m.screenBoundOffset = 80;
    });
    auto* title = Widget<Text>("Title", ui, {0, 1}, {24, -24}, {700, 48});
    title->text = "Korvath engine showcase";
    title->fontSize = 40;
    title->alignment = TextAnchor::UpperLeft;

    // Same anchor, offset and size as the bar that follows, so the dark backing shows exactly
    // where the health is missing. It is created first to lie underneath.
    auto* healthBack = Widget<Image>("Health Back", ui, {0, 1}, {24, -92}, {320, 26});
    healthBack->color = {0, 0, 0, 0.55f};
    auto* health = Widget<Image>("Health", ui, {0, 1}, {24, -92}, {320, 26});
    health->color = {0.2f, 0.85f, 0.3f, 1};
    // The fill amount the driver sets each frame only shows on an image of the filled type.
    health->type = ImageType::Filled;
    auto* cooldown = Widget<Image>("Cooldown", ui, {1, 1}, {-40, -40}, {72, 72});
    cooldown->color = {1, 0.8f, 0.2f, 0.9f};
    cooldown->type = ImageType::Filled;
    cooldown->fillMethod = FillMethod::Radial360;
    // A fixed sample value; the driver is not given this image, so the dial stays at 65 percent.
    cooldown->SetFillAmount(0.65f);

    auto* locked = Widget<Text>("Locked", ui, {0.5f, 1}, {0, -60}, {300, 44});
    locked->text = "TARGET LOCKED";
    locked->fontSize = 34;
    locked->color = {1, 0.25f, 0.2f, 1};
    locked->gameObject()->AddComponent<Animator>([](Animator& a) { a.states = {Animator::BlinkState(1.5f)}; });

    auto* fireButton = Widget<Button>("Fire Button", ui, {1, 0}, {-40, 40}, {200, 90});
    fireButton->label = "FIRE";
    fireButton->fontSize = 36;
    fireButton->normalColor = {0.75f, 0.15f, 0.12f, 0.9f};
    auto* soundButton = Widget<Button>("Disabled Button", ui, {1, 0}, {-260, 40}, {200, 90});
    soundButton->label = "Locked";
    // Shows the disabled look; no listener is attached to this button.
    soundButton->interactable = false;

    auto* shots = Widget<Text>("Shots", ui, {1, 0}, {-40, 150}, {300, 36});
    shots->text = "Shots: 0";
    shots->alignment = TextAnchor::LowerRight;
    auto* sens = Widget<Slider>("Sensitivity", ui, {0.5f, 0}, {-20, 60}, {300, 22});
    // The range comes before the value, so that 5 is already within the limits when it is set.
    sens->SetMinValue(1);
    sens->SetMaxValue(10);
    sens->SetValueWithoutNotify(5);
    auto* sensLabel = Widget<Text>("Sensitivity Label", ui, {0.5f, 0}, {-20, 96}, {300, 30});
    // Written by hand to match the starting value, since that was set without notifying and the
    // listener is added only afterwards.
    sensLabel->text = "Sensitivity 5.0";
    // Holds a plain pointer to the label, which is valid as long as label and slider live and go
    // together under the same canvas.
    sens->onValueChanged.AddListener([sensLabel](float v) { sensLabel->text = fmt::format("Sensitivity {:.1f}", v); });
    auto* night = Widget<Toggle>("Night Vision", ui, {0, 1}, {24, -140}, {260, 34});
    night->label = "Night vision";
    auto* stickLabel = Widget<Text>("Joystick Label", ui, {0, 0}, {24, 60}, {360, 30});
    stickLabel->alignment = TextAnchor::LowerLeft;
    // Anchored from the bottom left corner to the middle of the top edge with no extra size, so
    // the touch area is the left half of the canvas at any resolution.
    auto* stick = GameObject::Create("Joystick", ui)->AddComponent<FloatingJoystick>([](FloatingJoystick& j) {
        j.anchorMin = {0, 0};
        j.anchorMax = {0.5f, 1};
        j.sizeDelta = {0, 0};
    });

    auto* driver = canvasObj->AddComponent<ShowcaseDriver>([&](ShowcaseDriver& d) {
        d.health = health;
        d.joystick = stick;
        d.joystickLabel = stickLabel;
        d.shotsLabel = shots;
        d.sound = blastSound;
        // Synthesised once here and replayed for each shot.
        d.boom = Synth::Explosion();
        d.blast = blast;
        d.volume = volume;
        d.camera = cam;
    });
    // The listeners copy this reference instead of a bare pointer and test it on each event, so a
    // click after the driver is gone does nothing.
    Ref<ShowcaseDriver> d(driver);
    fireButton->onClick.AddListener([d] {
        if (d) d->Fire();
    });
    night->onValueChanged.AddListener([d](bool on) {
        if (d) d->NightVision(on);
    });
}

}  // namespace

// Hands over the function without calling it; nothing is created until the scene is loaded by this
// name.
void RegisterShowcase() { SceneManager::Register("Showcase", Build); }

}  // namespace korvath
