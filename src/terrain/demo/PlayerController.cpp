/*
 * Steers a physics body over the generated ground from axis and key input or, on handheld devices,
 * from touches. Start records the device type and prepares the cursor and the body. Each fixed
 * step then clears the inputs, lets one reader fill them, turns the transform and builds a single
 * velocity, which passes the ground, height and speed limits before it is written to the body. The
 * step time is stored before the reader runs because both readers scale by it. Without a Rigidbody
 * only the turning happens.
 */
#include "terrain/demo/PlayerController.h"

#include <algorithm>
#include <cmath>

#include "engine/app/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Rigidbody.h"
#include "terrain/Landweave.h"

namespace Tarnwell {

using engine::Input;
using engine::Quaternion;
using engine::Vector3;

// Takes the shorter way round: from 350 to 10 the remainder is -340, which becomes +20, so a
// maxDelta of 5 gives 355. The result is not wrapped; a maxDelta of 30 gives 370.
float PlayerController::MoveTowardsAngle(float from, float to, float maxDelta) {
    float delta = std::fmod(to - from, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    if (delta < -180.0f) delta += 360.0f;
    if (std::fabs(delta) <= maxDelta) return from + delta;
    return from + (delta > 0 ? maxDelta : -maxDelta);
}

// Turns the direction by at most maxRadians and changes the length by at most maxLength,
// independently of each other. maxLength must not be negative, or the clamp bounds would cross.
Vector3 PlayerController::RotateTowards(Vector3 current, Vector3 target, float maxRadians, float maxLength) {
    const float a = current.Magnitude(), b = target.Magnitude();
    const float length = a + std::clamp(b - a, -maxLength, maxLength);
    if (a < 1e-6f || b < 1e-6f) {
        // No direction to turn from (or to): move straight towards the target.
        const Vector3 d = target - current;
        const float m = d.Magnitude();
        return m <= maxLength || m < 1e-6f ? target : current + d * (maxLength / m);
    }
    const Vector3 u = current * (1.0f / a), v = target * (1.0f / b);
    const float angle = std::acos(std::clamp(Vector3::Dot(u, v), -1.0f, 1.0f));
    Vector3 dir = v;
    if (angle > maxRadians) {
        Vector3 axis = Vector3::Cross(u, v);
        // Opposite vectors have no usable cross product, so another perpendicular axis is chosen:
        // from up, or from right when u is itself nearly vertical.
        if (axis.SqrMagnitude() < 1e-12f)
            axis = std::fabs(u.y) < 0.9f ? Vector3::Cross(u, Vector3::Up()) : Vector3::Cross(u, Vector3::Right());
        dir = Quaternion::AngleAxis(maxRadians * 57.29578f, axis.Normalized()) * u;
    }
    return dir * length;
}

void PlayerController::Start() {
    device = Input::deviceType();
    Input::SetSimulateMouseWithTouches(device != engine::DeviceType::Handheld);
    if (hideMouse) {
        engine::Cursor::SetVisible(false);
        engine::Cursor::SetLockState(engine::CursorLockMode::Locked);
    } else {
        engine::Cursor::SetVisible(true);
        engine::Cursor::SetLockState(engine::CursorLockMode::None);
    }
    rb = GetComponent<engine::Rigidbody>();
    if (!rb) return;
    rb->SetDrag(0.0f);
    rb->SetAngularDrag(0.01f);
    rb->SetUseGravity(false);
    rb->SetIsKinematic(false);
    rb->SetCenterOfMass({0, 0, 0});
    rb->SetAngularVelocity({0, 0, 0});
    rb->SetVelocity({0, 0, 0});
    // FixedUpdate writes the rotation itself, so contacts must not turn the body as well.
    rb->SetFreezeRotation(true);
    rb->SetInterpolation(engine::RigidbodyInterpolation::Interpolate);
    rb->SetCollisionDetectionMode(engine::CollisionDetectionMode::ContinuousDynamic);
}

void PlayerController::OnApplicationQuit() {
    engine::Cursor::SetVisible(true);
    engine::Cursor::SetLockState(engine::CursorLockMode::None);
}

void PlayerController::ReadDesktop() {
    const float k = deltaTime * sensitivity * 5.0f;
    // x carries the pitch change and y the heading change, in degrees.
    inputMouse = {Input::GetAxis("Mouse Y") * k, Input::GetAxis("Mouse X") * k, 0.0f};
    if (invertMouseY) inputMouse.x = -inputMouse.x;
    inputWASD = {Input::GetAxis("Horizontal"), 0.0f, Input::GetAxis("Vertical")};
    const engine::GamepadState& pad = Input::gamepad();
    speedMultiplierEnabled = Input::GetKey(engine::KeyCode::LeftShift) ||
                             (pad.connected && (pad.leftTrigger > 0.5f ||
                                                pad.buttons[static_cast<size_t>(engine::GamepadButton::LeftShoulder)]));
}

void PlayerController::ReadTouches() {
    const float w = static_cast<float>(engine::Screen::width()), h = static_cast<float>(engine::Screen::height());
    for (const engine::Touch& t : Input::touches()) {
        const bool ending = t.phase == engine::TouchPhase::Ended || t.phase == engine::TouchPhase::Canceled;
        if (ending && t.fingerId == inputTouchRotateID) {
            inputTouchRotateID = -1;
        } else if (ending && t.fingerId == inpuTouchMoveID) {
            // Unlike on desktop, where the boost is read anew each step, here it lasts until the
            // moving finger lifts.
            speedMultiplierEnabled = false;
            inpuTouchMoveID = -1;
        } else if (t.phase == engine::TouchPhase::Began) {
            if (t.position.x > w * 0.5f) {
                inputTouchRotateID = t.fingerId;
            } else if (t.position.x < w * 0.5f) {
                inpuTouchMoveID = t.fingerId;
                inputTouchMoveCenter = t.position;
                const float now = engine::Time::unscaledTime();
                // A second touch on the left half within 0.3 s of the previous one switches the
                // boost on; unscaled time keeps that window independent of the time scale.
                speedMultiplierEnabled = now - lastMoveTapTime_ < 0.3f;
                lastMoveTapTime_ = now;
            }
        } else {
            if (t.fingerId == inputTouchRotateID && t.phase == engine::TouchPhase::Moved) {
                const float f = deltaTime * sensitivity * 0.2f;
                inputMouse = {-t.deltaPosition.y * f, t.deltaPosition.x * f, 0.0f};
            }
            if (t.fingerId == inpuTouchMoveID && h > 0) {
                // Full input is reached a tenth of the screen height from where the finger landed:
                // 108 pixels on a 1080 pixel screen.
                inputWASD = {(t.position.x - inputTouchMoveCenter.x) / h * 10.0f, 0.0f,
                             (t.position.y - inputTouchMoveCenter.y) / h * 10.0f};
                if (inputWASD.Magnitude() > 1.0f) inputWASD = inputWASD.Normalized();
            }
        }
    }
}

void PlayerController::FixedUpdate() {
    deltaTime = engine::Time::fixedDeltaTime();
    // The share of the remaining difference covered per step: 0.02 s steps with a smoothingTime of
    // 0.1 give 0.2. A smoothingTime of zero gives 1 and is never divided by.
    smoothFactor = smoothingTime > deltaTime ? deltaTime / smoothingTime : 1.0f;
    // ReadTouches writes only for tracked fingers, so old values would otherwise keep acting.
    inputMouse = inputWASD = Vector3{};
    if (device == engine::DeviceType::Handheld)
        ReadTouches();
    else
        ReadDesktop();

    heading = MoveTowardsAngle(heading, heading + inputMouse.y, sensitivity);
    pitch = std::clamp(MoveTowardsAngle(pitch, pitch + inputMouse.x, sensitivity), pitchMin, pitchMax);
    roll = 0.0f;
    newRotation = Quaternion::AngleAxis(heading, Vector3::Up()) * Quaternion::AngleAxis(pitch, Vector3::Right()) *
                  Quaternion::AngleAxis(roll, Vector3::Forward());
    engine::Transform* t = transform();
    // heading and pitch hold the goal; the transform trails behind it, and movement below follows
    // the trailing rotation.
    t->SetRotation(Quaternion::Slerp(t->rotation(), newRotation, smoothFactor));
    if (!rb) return;
    rb->SetAngularVelocity({0, 0, 0});

    const float b = speedMultiplierEnabled ? speedMultiplier : 1.0f;
    localVelocity = t->InverseTransformDirection(rb->velocity()) + inputWASD * (b * acceleration * deltaTime);
    Vector3 v = t->TransformDirection(localVelocity);

    terrainSampleAtPlayer = Landweave::GetTerrainSample(t->position());
    const float floor = terrainSampleAtPlayer.height + minHeightToGround;
    // A quarter turn per second, 1.8 degrees in a 0.02 s step.
    const float turn = deltaTime * 1.5707964f;
    if (t->position().y >= floor) {
        // Without input the target is zero, so RotateTowards takes its straight-line branch and
        // just shortens v by up to deltaTime.
        v = RotateTowards(v, t->TransformDirection(inputWASD) * v.Magnitude(), turn, deltaTime);
    } else {
        const Vector3 p = t->position();
        t->SetPosition({p.x, floor, p.z});
        rb->SetPosition({p.x, floor, p.z});
        // Below the floor the velocity bends towards the slope's plane at unchanged speed, instead
        // of pushing further into the ground.
        v = RotateTowards(v, Vector3::ProjectOnPlane(v, terrainSampleAtPlayer.normal).Normalized() * v.Magnitude(),
                          turn, deltaTime);
    }
    // The ceiling is measured from the ground below, and only upward motion is removed, so
    // descending stays possible.
    if (enforceMaxHeight && t->position().y > terrainSampleAtPlayer.height + maxHeight && v.y > 0) v.y = 0;

    if (inputWASD.SqrMagnitude() <= 0.01f) {
        rb->SetDrag(0.75f);
        v = v * 0.5f;
    } else {
        rb->SetDrag(0.0f);
    }
    const float limit = b * maxSpeed;
    const float m = v.Magnitude();
    if (m > limit) {
        // Excess speed fades instead of being cut: at 30 with a limit of 20 and a factor of 0.2
        // this step gives 28.
        speed = m + (limit - m) * std::clamp(smoothFactor, 0.0f, 1.0f);
        v = v * (speed / m);
    } else {
        speed = m;
    }
    rb->SetVelocity(v);
}

}  // namespace Tarnwell
