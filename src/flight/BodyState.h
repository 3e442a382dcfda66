#pragma once
// What one fixed step of a guided body reads from its rigid body. The supervisor reads it once
// per body and step and hands it to the motor and the guidance law, which return what to apply.
#include "engine/core/Transform.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "engine/physics/Rigidbody.h"

namespace Orvane::Steerwise {

// Laid out in 16-byte blocks, no vector across two: the state is written in whole blocks and its
// vectors read back at once, and a read that spans two writes waits for both to reach memory.
struct alignas(16) BodyState {
    engine::Vector3 position;  ///< world, of the body's transform
    /// |velocity| and velocity.Normalized(), computed once: the motor, the law and the attitude
    /// step all need them (the same values the platform's normalise gives).
    float speed = 0;
    engine::Vector3 velocity;     ///< world, units/s
    float now = 0;                ///< flight clock, s
    engine::Quaternion rotation;  ///< the body's attitude as the simulation holds it
    engine::Vector3 direction;    ///< velocity.Normalized(), see speed

    /// The state of `rb` (live) at clock `now`.
    static BodyState Read(const engine::Rigidbody& rb, float now) { return Read(rb, *rb.transform(), now); }
    /// The same with the body's transform at hand (rb's own). Inline: read once per body and
    /// step, and its fields are used at once.
    static BodyState Read(const engine::Rigidbody& rb, const engine::Transform& t, float now) {
        BodyState s;
        s.position = t.position();
        s.SetVelocity(rb.velocity());
        // Without interpolation the transform holds the simulated attitude and is far cheaper
        // to read than the simulation's matrix.
        s.rotation = rb.interpolation() == engine::RigidbodyInterpolation::None ? t.rotation() : rb.rotation();
        s.now = now;
        return s;
    }
    /// A state from its parts (speed and direction derived from `velocity`).
    static BodyState Of(engine::Vector3 position, engine::Vector3 velocity, engine::Quaternion rotation, float now) {
        BodyState s;
        s.position = position;
        s.SetVelocity(velocity);
        s.rotation = rotation;
        s.now = now;
        return s;
    }
    /// Sets the velocity with its speed and direction.
    void SetVelocity(engine::Vector3 v) {
        velocity = v;
        speed = v.Magnitude();
        // Normalized() itself: divided by the length above 1e-5, else zero.
        direction = speed > 1e-5f ? v / speed : engine::Vector3::Zero();
    }
};

}  // namespace Orvane::Steerwise
