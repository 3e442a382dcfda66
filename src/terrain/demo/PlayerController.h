#pragma once
// A free-flying camera body over the streaming terrain: mouse and keys (or a gamepad, through the
// same axes) on a desktop, two fingers on a handheld; never below the ground clearance.
#include "engine/core/Component.h"
#include "engine/input/Input.h"
#include "engine/math/Quaternion.h"
#include "terrain/TerrainTypes.h"

namespace engine {
class Rigidbody;
}

namespace Tarnwell {

class PlayerController final : public engine::Component {
    KORVATH_COMPONENT(PlayerController)
public:
    engine::Vector3 inputMouse{};  ///< x = pitch change, y = heading change (degrees) of this step
    engine::Vector3 inputWASD{};   ///< x = sideways, z = forward, in the flyer's frame
    int inputTouchRotateID = -1;
    int inpuTouchMoveID = -1;
    engine::Vector2 inputTouchMoveCenter{};
    float heading = 0, pitch = 0, roll = 0;
    float sensitivity = 30.0f;
    float pitchMin = -60.0f, pitchMax = 60.0f;
    engine::Quaternion newRotation{};
    float acceleration = 10.0f;
    float maxSpeed = 20.0f;
    float speedMultiplier = 5.0f;
    bool speedMultiplierEnabled = false;
    /// Ceiling: with `enforceMaxHeight` the flyer is kept at most this far above the ground.
    float maxHeight = 500.0f;
    bool enforceMaxHeight = true;
    float minHeightToGround = 1.8f;
    TerrainSample terrainSampleAtPlayer{};
    engine::Ref<engine::Rigidbody> rb;
    engine::Vector3 localVelocity{};
    float speed = 0;
    float smoothingTime = 0.1f;
    float deltaTime = 0;
    float smoothFactor = 0;
    bool invertMouseY = true;
    bool hideMouse = true;
    /// The device kind the flyer steers for, taken at start.
    engine::DeviceType device = engine::DeviceType::Desktop;

    void Start() override;
    void FixedUpdate() override;
    void OnApplicationQuit() override;

    /// The shortest turn from `from` towards `to`, at most `maxDelta` degrees.
    static float MoveTowardsAngle(float from, float to, float maxDelta);
    /// `current` turned towards `target` by at most maxRadians, its length changed by at most maxLength.
    static engine::Vector3 RotateTowards(engine::Vector3 current, engine::Vector3 target, float maxRadians,
                                         float maxLength);

private:
    void ReadDesktop();
    void ReadTouches();
    // Double tap and hold on the left half: a second touch begun soon after the last one.
    float lastMoveTapTime_ = -10.0f;
};

}  // namespace Tarnwell
