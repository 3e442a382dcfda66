/*
 * Holds independent scene components that work on their own object or on one they refer to. The
 * camera places itself after the other updates from the target's pose, while the mover and the
 * jitter each remember their last sample and act on the difference. The spawner and the particle
 * helpers do nothing by themselves after Awake and wait to be called.
 */
#include "flight/demo/FlightDemoComponents.h"

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "flight/FlightClock.h"
#include "flight/MathHelp.h"

namespace Orvane {

void FlyingCameraController::Start() {
    if (!m_object) return;
    m_rb = m_object->GetComponent<engine::Rigidbody>();
    m_filterCameraMovement.get().emplace(4.0f, true);
}

// Clears the cached body and the heading filter before running Start again, so nothing of the
// previous target carries over. With a null object Start returns early and the camera stays where
// it is.
void FlyingCameraController::Follow(engine::GameObject* obj) {
    m_object = obj;
    m_rb.Reset();
    m_filterCameraMovement.Reset();
    Start();
}

void FlyingCameraController::LateUpdate() {
    engine::GameObject* obj = m_object.Get();
    if (!obj) return;
    engine::Transform* target = obj->transform();
    if (m_cameraType == CameraType::FIRSTPERSON) {
        transform()->SetPositionAndRotation(target->position(), target->rotation());
        return;
    }
    // Third person needs a target with a Rigidbody, although the pose itself is read from the
    // Transform.
    if (!m_rb || !m_filterCameraMovement) return;
    float h = MathHelp::ConvertDegreesToRadians(target->eulerAngles().y);
    float hf = MathHelp::ConvertRadiansToDegrees(m_filterCameraMovement->UpdateFilter(h));
    engine::Quaternion q = engine::Quaternion::AngleAxis(hf, Vector3::Up());
    float a = MathHelp::ConvertDegreesToRadians(m_cameraAngle);
    // At 25 degrees the offset is (0, 0.42, -0.91) before the turn. It has unit length, so
    // CameraDistance is the real distance, and as q holds heading alone, the target's pitch and
    // roll do not swing the camera.
    Vector3 offset = q * Vector3(0, std::sin(a), -std::cos(a));
    transform()->SetPosition(target->position() + offset * CameraDistance);
    transform()->LookAt(target->position());
}

void Movement::Step() {
    float now = FlightNow();
    // The first call has no earlier time to measure from, so it just records the clock.
    if (firstUpdate) {
        firstUpdate = false;
        lastUpdateTime = now;
        return;
    }
    // Update and FixedUpdate share lastUpdateTime, so a second call at the same clock value moves
    // nothing. If the clock jumps back, no motion is undone and timing resumes from the new value.
    if (now > lastUpdateTime) {
        float dt = now - lastUpdateTime;
        // Turning comes first, so the move below follows the already turned local axes.
        transform()->Rotate(Rotation * (dt * Gain), engine::Space::Self);
        transform()->Translate(Velocity * (dt * Gain), engine::Space::Self);
    }
    lastUpdateTime = now;
}

void ChangeAcceleration::Awake() { m_Rb = GetComponent<engine::Rigidbody>(); }

void ChangeAcceleration::FixedUpdate() {
    engine::Rigidbody* rb = m_Rb.get().Get();
    if (!rb) return;
    Vector3 v = rb->velocity();
    // Seeding with the current velocity makes the first difference zero; otherwise the body's
    // whole starting speed would count as a change.
    if (m_firstSample) {
        m_lastVelocity = v;
        m_firstSample = false;
    }
    const float step = engine::Time::fixedDeltaTime();
    // Each axis draws its own random factor. With a 0.02 s step, a change from 10 to 10.1 is an
    // acceleration of 5, and m_factorChange = 0.5 turns it into something between -2.5 and 2.5.
    Vector3 a;
    for (int i = 0; i < 3; ++i)
        a[i] = (v[i] - m_lastVelocity[i]) / step * m_factorChange * engine::Random::Range(-1.0f, 1.0f);
    rb->AddForce(a, engine::ForceMode::Acceleration);
    m_lastVelocity = v;
}

engine::GameObject* CreateObject::Create(Vector3 pos, engine::Quaternion rot) {
    engine::GameObject* prefab = m_prefab.Get();
    if (!prefab) return nullptr;
    engine::GameObject* copy = engine::Instantiate(prefab, pos, rot);
    // A template may be kept inactive in the scene, and its copy would then start inactive too.
    copy->SetActive(true);
    return copy;
}

engine::GameObject* CreateObject::Create(engine::GameObject* objPos) {
    if (!objPos) return nullptr;
    return Create(objPos->transform()->position(), objPos->transform()->rotation());
}

void PlayParticleEffect::Awake() {
    if (!m_particle) m_particle = GetComponent<engine::ParticleSystem>();
    if (m_StartStopped && m_particle) m_particle->Stop();
}

void PlayParticleEffect::Play() {
    if (m_particle) m_particle->Play();
}

void PlayParticleEffect::Play(engine::Vector2 pos) { Play(Vector3(pos.x, pos.y, 0)); }

void PlayParticleEffect::Play(Vector3 pos) {
    if (!m_particle) return;
    // Moves the particle system's own transform, which can belong to a different object than this
    // component.
    m_particle->transform()->SetPosition(pos);
    m_particle->Play();
}

void PlayParticleEffect::PlayAll(engine::GameObject* obj) {
    if (!obj) return;
    for (PlayParticleEffect* p : obj->GetComponentsInChildren<PlayParticleEffect>()) p->Play();
}

}  // namespace Orvane
