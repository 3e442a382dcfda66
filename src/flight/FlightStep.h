#pragma once
// What one fixed step of a guided body reads from its rigid body: read once by the supervisor
// and shared by the motor, the guidance law and the intercept test, which would otherwise each
// fetch the same values again.
#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "engine/math/Vector.h"
#include "engine/physics/Rigidbody.h"

namespace Orvane::Steerwise {

struct FlightStep {
    engine::Rigidbody* rb = nullptr;  ///< live while the step is used
    const engine::Transform* transform = nullptr;  ///< rb's
    engine::Vector3 position;         ///< of the body's transform
    engine::Vector3 velocity;
    float speed = 0;  ///< |velocity|, needed by the motor, the law and the attitude step alike
    float now = 0;    ///< flight clock, s
    /// Set by a homing law that sampled its target's state in this step (and raised no event
    /// since): the intercept test then reads the same sample instead of asking again.
    bool targetSampled = false;
    engine::Vector3 targetPosition;
    engine::Vector3 targetVelocity;

    /// Reads `rb` (live) at clock `now`.
    static FlightStep Read(engine::Rigidbody* rb, float now) { return Read(rb, rb->transform(), now); }
    /// The same with the body's transform at hand.
    static FlightStep Read(engine::Rigidbody* rb, const engine::Transform* t, float now) {
        FlightStep s;
        s.rb = rb;
        s.transform = t;
        s.position = t->position();
        s.velocity = rb->velocity();
        s.speed = s.velocity.Magnitude();
        s.now = now;
        return s;
    }
};

}  // namespace Orvane::Steerwise
