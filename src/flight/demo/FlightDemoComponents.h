#pragma once
// Small building blocks for flight scenes: a follow camera, a constant-rate mover, an
// acceleration jitter, an object spawner and particle-effect helpers.
#include <optional>

#include "engine/core/Component.h"
#include "engine/core/RuntimeOnly.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "flight/Filter.h"

namespace engine {
class GameObject;
class Rigidbody;
class ParticleSystem;
}  // namespace engine

namespace Orvane {

using engine::Vector3;

/// Places its own object (the camera) on the followed object (first person) or behind and above
/// it, swinging round smoothly when it turns (third person). Runs after everything has moved.
class FlyingCameraController final : public engine::Component {
    KORVATH_COMPONENT(FlyingCameraController)
public:
    enum class CameraType { FIRSTPERSON = 0, THIRDPERSON = 1 };

    engine::Ref<engine::GameObject> m_object;
    // Authored view settings.
    float CameraDistance = 1.5f;
    float m_cameraAngle = 25.0f;  ///< elevation, degrees
    CameraType m_cameraType = CameraType::FIRSTPERSON;

    void Start() override;
    void LateUpdate() override;
    /// Follows `obj` from now on, as if it had been set before the start (for objects that are
    /// created after the camera, such as flock members).
    void Follow(engine::GameObject* obj);

private:
    engine::RuntimeOnly<engine::Ref<engine::Rigidbody>> m_rb;
    engine::RuntimeOnly<std::optional<Filter>> m_filterCameraMovement;
};

/// Turns and moves its object at constant rates along its local axes. Both the frame and the
/// physics-step callbacks run it; each consumes the time since the last, so motion counts once.
class Movement final : public engine::Component {
    KORVATH_COMPONENT(Movement)
public:
    Movement() = default;
    /// Rates in units/s and degrees/s about the local axes.
    Movement(Vector3 velocity, Vector3 rotation) : Rotation(rotation * Gain), Velocity(velocity * Gain) {}

    float Gain = 1.0f;
    Vector3 Rotation;  ///< degrees/s
    Vector3 Velocity;  ///< units/s

    void Update() override { Step(); }
    void FixedUpdate() override { Step(); }

private:
    void Step();
    engine::RuntimeOnly<bool, true> firstUpdate;
    engine::RuntimeOnly<float> lastUpdateTime;
};

/// Jitters a body's acceleration by a random fraction of its own recent change of velocity.
class ChangeAcceleration final : public engine::Component {
    KORVATH_COMPONENT(ChangeAcceleration)
public:
    float m_factorChange = 0.0f;

    void Awake() override;
    void FixedUpdate() override;

private:
    engine::RuntimeOnly<Vector3> m_lastVelocity;
    engine::RuntimeOnly<bool, true> m_firstSample;
    engine::RuntimeOnly<engine::Ref<engine::Rigidbody>> m_Rb;
};

/// Creates copies of a template object.
class CreateObject final : public engine::Component {
    KORVATH_COMPONENT(CreateObject)
public:
    engine::Ref<engine::GameObject> m_prefab;
    bool ReceivesUpdates() const override { return false; }
    /// The new active copy, or null without a template.
    engine::GameObject* Create(Vector3 pos, engine::Quaternion rot);
    engine::GameObject* Create(Vector3 pos) { return Create(pos, engine::Quaternion::Identity()); }
    /// At the given object's position and rotation.
    engine::GameObject* Create(engine::GameObject* objPos);
};

/// Plays a particle effect on demand, stopped at creation by default.
class PlayParticleEffect final : public engine::Component {
    KORVATH_COMPONENT(PlayParticleEffect)
public:
    engine::Ref<engine::ParticleSystem> m_particle;  ///< empty: the object's own particle system
    bool m_StartStopped = true;

    void Awake() override;
    bool ReceivesUpdates() const override { return false; }
    void Play();
    /// Moves the effect to (pos.x, pos.y, 0) first.
    void Play(engine::Vector2 pos);
    void Play(Vector3 pos);
    /// Plays every PlayParticleEffect on `obj` and its active descendants.
    static void PlayAll(engine::GameObject* obj);
};

}  // namespace Orvane
