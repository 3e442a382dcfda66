#include "flight/BodyState.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Rigidbody.h"

namespace Orvane::Steerwise {

BodyState BodyState::Read(const engine::Rigidbody& rb, float now) {
    BodyState s;
    const engine::Transform* t = rb.transform();
    s.position = t->position();
    s.SetVelocity(rb.velocity());
    // Without interpolation the transform holds the simulated attitude and is far cheaper to
    // read than the simulation's matrix.
    s.rotation = rb.interpolation() == engine::RigidbodyInterpolation::None ? t->rotation() : rb.rotation();
    s.now = now;
    return s;
}

}  // namespace Orvane::Steerwise
