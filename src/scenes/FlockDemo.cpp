// "FlockDemo": fifty guided bodies released around an origin, each homing on it by proportional
// navigation at motor speed, overshooting and turning back; a camera trails one of them.
#include <memory>

#include "engine/app/SceneManager.h"
#include "engine/core/Core.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Sky.h"
#include "flight/demo/CreateTube.h"
#include "flight/demo/Diagnostics.h"
#include "flight/demo/FlightDemoComponents.h"
#include "flight/demo/Flock.h"
#include "scenes/Authoring.h"

namespace korvath {

namespace {

using engine::Color;
using engine::GameObject;
using engine::Vector3;

/// Points the follow camera at the first flock member once the flock has been released.
class FollowFirstMember final : public engine::Component {
    KORVATH_COMPONENT(FollowFirstMember)
public:
    // Both references are filled in by BuildFlockDemo. Update tests them before use, so a missing
    // flock or controller means no work rather than a crash.
    engine::Ref<Orvane::Steerwise::Flock> flock;
    engine::Ref<Orvane::FlyingCameraController> controller;
    // Polls every frame, because the flock may have no live member when the scene starts. While
    // the controller holds an object in m_object the scan is skipped, so a body being followed is
    // not swapped for another.
    void Update() override {
        if (!flock || !controller || controller->m_object) return;
        // Null entries are passed over, so the first live member in list order is taken. If there
        // is none, the loop ends and the next frame tries again.
        for (auto& m : flock->m_flockMembers)
            if (m) {
                controller->Follow(m.Get());
                return;
            }
    }
};

void AddMesh(GameObject* go, std::shared_ptr<engine::Mesh> mesh, Color c) {
    authoring::AddMesh(go, std::move(mesh), engine::Material::Create(c));
}

GameObject* BirdTemplate() {
    GameObject* bird = GameObject::CreateTemplate("Bird");
    auto* rb = bird->AddComponent<engine::Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetInterpolation(engine::RigidbodyInterpolation::Interpolate);
    GameObject* body = GameObject::CreateTemplate("Body", bird->transform());
    // The turn is made on the child, so the root keeps +z as its forward axis for the rigidbody
    // and the guidance.
    body->transform()->SetLocalRotation(engine::Quaternion::Euler(90, 0, 0));  // cone apex along +z
    AddMesh(body, engine::PrimitiveMesh::Cone(0.4f, 1.6f, 12), Color(0.85f, 0.35f, 0.2f));
    auto* sup = bird->AddComponent<Orvane::Steerwise::MissileSupervisor>();
    sup->m_guidanceSettings.m_maxAcceleration = 120.0f;
    // In textbook proportional navigation the turn command is N times closing speed times the turn
    // rate of the line of sight: 3 * 10 units/s * 0.5 rad/s = 15 units/s², well under the 120
    // above.
    sup->m_guidanceSettings.m_N = 3.0f;
    sup->m_launchSpeed = 10.0f;
    return bird;
}

void BuildFlockDemo() {
    // Fog closes the view well inside the ground's edge and the far clip: no corners, no void.
    engine::RenderSettings::skybox = engine::SkyMaterial::Day();
    engine::RenderSettings::fog = true;
    engine::RenderSettings::fogMode = engine::FogMode::ExponentialSquared;
    // Squared exponential fog lets through exp(-(density * distance)²): about 0.30 at 500 units,
    // under 0.01 at 1000.
    engine::RenderSettings::fogDensity = 0.0022f;
    // Reads the skybox set above, so it must come after that assignment. Sharing the horizon's
    // colour lets the far ground melt into the sky without a seam.
    engine::RenderSettings::fogColor = engine::RenderSettings::skybox->horizonColor;
    GameObject* sun = GameObject::Create("Sun");
    sun->transform()->SetRotation(engine::Quaternion::Euler(50, -30, 0));
    sun->AddComponent<engine::Light>();

    GameObject* origin = GameObject::Create("Origin");
    origin->transform()->SetPosition({0, 60, 0});
    AddMesh(origin, engine::PrimitiveMesh::Sphere(1.0f, 16), Color(1, 0.9f, 0.2f));
    GameObject* ring = GameObject::Create("Ring", origin->transform());
    // Minus half of the tube height 0.5 given below, so a tube built upwards from its local zero
    // is centred on the origin. Change the two together.
    ring->transform()->SetLocalPosition({0, -0.25f, 0});
    ring->AddComponent<engine::MeshFilter>();
    ring->AddComponent<engine::MeshRenderer>()->sharedMaterial = engine::Material::Create(Color(0.3f, 0.6f, 0.9f));
    ring->AddComponent<Orvane::CreateTube>([](Orvane::CreateTube& t) {
        t.height = 0.5f;
        t.bottomRadius1 = 3.0f;
        t.topRadius1 = 3.0f;
    });

    GameObject* ground = GameObject::Create("Ground");
    AddMesh(ground, engine::PrimitiveMesh::Plane(4000.0f, 16), Color(0.35f, 0.5f, 0.3f));

    GameObject* flockObj = GameObject::Create("Flock");
    auto* flock = flockObj->AddComponent<Orvane::Steerwise::Flock>([&](Orvane::Steerwise::Flock& f) {
        f.m_origin = origin;
        f.m_flockSize = 50;
        f.m_birdPrefabs.emplace_back(BirdTemplate()->GetComponent<Orvane::Steerwise::MissileSupervisor>());
    });

    GameObject* cam = GameObject::Create("Main Camera");
    cam->tag = "MainCamera";
    // The opening view, 40 units behind the origin and 10 above it, until the controller has a
    // body to follow.
    cam->transform()->SetPosition({0, 70, -40});
    cam->AddComponent<engine::Camera>([](engine::Camera& c) { c.farClipPlane = 2000.0f; });
    auto* follow = cam->AddComponent<Orvane::FlyingCameraController>([](Orvane::FlyingCameraController& c) {
        c.m_cameraType = Orvane::FlyingCameraController::CameraType::THIRDPERSON;
        c.CameraDistance = 8.0f;
        c.m_cameraAngle = 15.0f;
    });
    // Added last because it needs both the flock and the controller created above.
    cam->AddComponent<FollowFirstMember>([&](FollowFirstMember& f) {
        f.flock = flock;
        f.controller = follow;
    });

    GameObject* diag = GameObject::Create("Diagnostics");
    diag->AddComponent<Orvane::GameSettings>([](Orvane::GameSettings& g) { g.m_allDebug = true; });
    diag->AddComponent<Orvane::FPSDisplay>();
}

}  // namespace

// Hands over the builder function only; no object of the scene is created by this call.
void RegisterFlockDemo() { engine::SceneManager::Register("FlockDemo", BuildFlockDemo); }

}  // namespace korvath
