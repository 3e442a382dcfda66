#pragma once
// The proportional-navigation command on plain vectors, shared by the component law and the
// benchmark. Inline: it is a few dozen floating-point operations run once per body per step.
#include "flight/VectorCalculation.h"

namespace Orvane::Steerwise {

/// Lateral acceleration (units/s^2, world space) that turns the velocity `vm` of a missile at
/// `pm` onto a collision course with a target at `pt` moving at `vt`; N is the navigation
/// constant (dimensionless). Zero for coincident positions or a missile at rest. Computed in
/// this order, in single precision: the line-of-sight rate (r x vr) / |r|^2, the unit velocity,
/// then N |vr| (rate x unit velocity), then the optional cap.
/// `speed` and `u` are |vm| and vm.Normalized(), which the caller has at hand.
inline Vector3 ProportionalNavigationCommand(Vector3 pm, Vector3 vm, float speed, Vector3 u, Vector3 pt, Vector3 vt,
                                             float N, bool limitAcceleration, float maxAcceleration) {
    const Vector3 r = pt - pm;
    const float r2 = r.SqrMagnitude();
    if (r2 <= kEpsilon) return Vector3::Zero();
    if (speed <= kEpsilon) return Vector3::Zero();
    const Vector3 vr = vt - vm;
    const Vector3 omega = Vector3::Cross(r, vr) / r2;
    Vector3 a = Vector3::Cross(omega, u) * (N * vr.Magnitude());
    if (limitAcceleration) a = VectorCalculation::LimitMagnitude(a, maxAcceleration);
    return a;
}

inline Vector3 ProportionalNavigationCommand(Vector3 pm, Vector3 vm, Vector3 pt, Vector3 vt, float N,
                                             bool limitAcceleration, float maxAcceleration) {
    return ProportionalNavigationCommand(pm, vm, vm.Magnitude(), vm.Normalized(), pt, vt, N, limitAcceleration,
                                         maxAcceleration);
}

}  // namespace Orvane::Steerwise
