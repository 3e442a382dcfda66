#pragma once
// What one fixed step of a guided body reads from its rigid body. The supervisor reads it once
// per body and step and hands it to the motor and the guidance law, which return what to apply.
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

namespace engine {
class Rigidbody;
}

namespace Orvane::Steerwise {

struct BodyState {
    engine::Vector3 position;     ///< world, of the body's transform
    engine::Vector3 velocity;     ///< world, units/s
    engine::Quaternion rotation;  ///< the body's attitude as the simulation holds it
    float now = 0;                ///< flight clock, s

    /// The state of `rb` (live) at clock `now`.
    static BodyState Read(const engine::Rigidbody& rb, float now);
};

}  // namespace Orvane::Steerwise
