#pragma once
// The proportional-navigation command on plain vectors, shared by the component law and the
// benchmark. Inline: it is a few dozen floating-point operations run once per body per step.
#include "flight/VectorCalculation.h"

namespace Orvane::Steerwise {

/// Lateral acceleration (units/s^2, world space) that turns the velocity `vm` of a missile at
/// `pm` onto a collision course with a target at `pt` moving at `vt`; N is the navigation
/// constant. Zero for coincident positions or a missile at rest. `speed` is |vm|, which the
/// guided step has already computed.
[[gnu::always_inline]] inline Vector3 ProportionalNavigationCommand(Vector3 pm, Vector3 vm, float speed, Vector3 pt,
                                                                    Vector3 vt, float N, bool limitAcceleration,
                                                                    float maxAcceleration) {
    Vector3 r = pt - pm;
    float r2 = r.SqrMagnitude();
    if (r2 <= kEpsilon) return Vector3::Zero();
    // The unit velocity is zero at 1e-5 or less (the platform's normalise), and so is the command.
    if (speed <= 1e-5f) return Vector3::Zero();
    Vector3 vr = vt - vm;
    // a = ((r x vr) / |r|^2) x (vm / |vm|) * N |vr| = c * k with c = (r x vr) x vm: the scalars
    // are gathered into one factor, so the square roots and the division run beside the cross
    // products instead of one after another.
    const Vector3 c = Vector3::Cross(Vector3::Cross(r, vr), vm);
    const float k = N * vr.Magnitude() / (r2 * speed);
    Vector3 a = c * k;
    if (!limitAcceleration) return a;
    // The cap: a / |a| * max. a / |a| is c / |c| (signed by k), so its root and division need
    // not wait for k either.
    const float capScale = maxAcceleration / c.Magnitude();
    const float a2 = a.SqrMagnitude();
    if (!(a2 > maxAcceleration * maxAcceleration)) return a;
    if (!(std::sqrt(a2) > 1e-5f)) return Vector3::Zero();
    return c * (k < 0.0f ? -capScale : capScale);
}

/// The same, finding |vm| itself.
[[gnu::always_inline]] inline Vector3 ProportionalNavigationCommand(Vector3 pm, Vector3 vm, Vector3 pt, Vector3 vt, float N,
                                                                    bool limitAcceleration, float maxAcceleration) {
    return ProportionalNavigationCommand(pm, vm, vm.Magnitude(), pt, vt, N, limitAcceleration, maxAcceleration);
}

}  // namespace Orvane::Steerwise
