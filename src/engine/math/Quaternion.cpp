/*
 * Builds, converts and blends rotations stored as four floats. AngleAxis is the primitive that
 * Euler composes, while LookRotation makes an orthonormal frame and hands it to FromBasis, or
 * turns to FromToRotation when up gives no usable side axis. Interpolation first flips one input
 * if the dot product is negative, since q and -q are the same rotation, and then normalises the
 * blend. Zero axes and directions end in identity instead of a division by zero.
 */
#include "engine/math/Quaternion.h"

#include <cmath>

namespace engine {

Quaternion Quaternion::Normalized() const {
    float m = std::sqrt(Dot(*this, *this));
    if (m < 1e-12f) return Identity();
    return {x / m, y / m, z / m, w / m};
}

Quaternion Quaternion::AngleAxis(float angle, Vector3 axis) {
    Vector3 n = axis.Normalized();
    if (n == Vector3::Zero()) return Identity();
    // A quaternion stores half the angle: 90 degrees about +y becomes (0, 0.7071, 0, 0.7071).
    float h = angle * Mathf::Deg2Rad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

void Quaternion::ToAngleAxis(float& angle, Vector3& axis) const {
    // Making w non-negative keeps the angle in 0..180. With w = -0.7071 the result is 90 degrees
    // about the opposite axis instead of 270.
    Quaternion q = w < 0 ? Quaternion{-x, -y, -z, -w} : *this;
    q = q.Normalized();
    float s = std::sqrt(std::fmax(0.0f, 1.0f - q.w * q.w));
    angle = 2.0f * std::acos(Mathf::Clamp(q.w, -1.0f, 1.0f)) * Mathf::Rad2Deg;
    // Near zero rotation the axis is undefined and s would blow up the division, so a fixed unit
    // axis is returned.
    axis = s < 1e-6f ? Vector3::Right() : Vector3{q.x / s, q.y / s, q.z / s};
}

Quaternion Quaternion::Euler(float ex, float ey, float ez) {
    return AngleAxis(ey, Vector3::Up()) * AngleAxis(ex, Vector3::Right()) * AngleAxis(ez, Vector3::Forward());
}

// fmod keeps the sign, so -90 becomes 270. The last test catches a tiny negative angle that rounds
// to exactly 360 after the addition.
static float Wrap360(float a) {
    a = std::fmod(a, 360.0f);
    if (a < 0) a += 360.0f;
    if (a >= 360.0f) a -= 360.0f;
    return a;
}

Vector3 Quaternion::EulerAngles() const {
    // Rotation matrix of R = Ry * Rx * Rz; see Euler().
    float m02 = 2 * (x * z + w * y), m12 = 2 * (y * z - w * x), m22 = 1 - 2 * (x * x + y * y);
    float m10 = 2 * (x * y + w * z), m11 = 1 - 2 * (x * x + z * z);
    float m00 = 1 - 2 * (y * y + z * z), m20 = 2 * (x * z - w * y);
    float sx = Mathf::Clamp(-m12, -1.0f, 1.0f);
    float ex = std::asin(sx), ey, ez;
    // Near a pitch of 90 or -90 degrees, y and z turn about the same line and both atan2 pairs
    // approach zero. The whole turn is then given to y, with z fixed at 0.
    if (std::fabs(sx) < 0.99999f) {
        ey = std::atan2(m02, m22);
        ez = std::atan2(m10, m11);
    } else {
        ey = std::atan2(-m20, m00);
        ez = 0.0f;
    }
    return {Wrap360(ex * Mathf::Rad2Deg), Wrap360(ey * Mathf::Rad2Deg), Wrap360(ez * Mathf::Rad2Deg)};
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = from.Normalized(), b = to.Normalized();
    if (a == Vector3::Zero() || b == Vector3::Zero()) return Identity();
    float d = Vector3::Dot(a, b);
    // Opposite directions have no unique axis and a vanishing cross product. Crossing with Right
    // gives a perpendicular axis, unless a itself lies along x, when Up is used.
    if (d < -0.999999f) {
        Vector3 axis = Vector3::Cross(Vector3::Right(), a);
        if (axis.SqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::Up(), a);
        return AngleAxis(180.0f, axis);
    }
    Vector3 c = Vector3::Cross(a, b);
    // The cross product with 1 + d is the wanted quaternion times a scale, so normalising replaces
    // the trigonometry. At 90 degrees d is 0 and w ends as 0.7071.
    return Quaternion{c.x, c.y, c.z, 1.0f + d}.Normalized();
}

static Quaternion FromBasis(Vector3 r, Vector3 u, Vector3 f) {
    // Columns r, u, f of a rotation matrix.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float tr = m00 + m11 + m22;
    Quaternion q;
    // Each branch divides by a component known to be large enough, which keeps s away from zero.
    // Identity has trace 3, so s = 4 and w = 1.
    if (tr > 0) {
        float s = std::sqrt(tr + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.Normalized();
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Vector3 f = forward.Normalized();
    if (f == Vector3::Zero()) return Identity();
    Vector3 r = Vector3::Cross(up, f).Normalized();
    if (r == Vector3::Zero()) {
        // Up is parallel to forward: turn the default frame onto forward the shortest way.
        return FromToRotation(Vector3::Forward(), f);
    }
    Vector3 u = Vector3::Cross(f, r);
    return FromBasis(r, u, f);
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
    float d = Dot(a, b);
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // Below about 1.8 degrees between the quaternions sin(th) gets too small to divide by, and a
    // straight blend is practically the same.
    if (d > 0.9995f) {
        return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
            .Normalized();
    }
    float th = std::acos(Mathf::Clamp(d, -1.0f, 1.0f));
    float s = std::sin(th);
    float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
    return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.Normalized();
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) { return SlerpUnclamped(a, b, Mathf::Clamp01(t)); }

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
    t = Mathf::Clamp01(t);
    if (Dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
    return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
        .Normalized();
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
    float d = std::fmin(std::fabs(Dot(a, b)), 1.0f);
    // acos is steep near 1, so rotations closer than about 0.16 degrees count as equal.
    return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(d) * Mathf::Rad2Deg;
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta) {
    float angle = Angle(from, to);
    // Returning the target here avoids dividing by zero and lets repeated steps end exactly on it.
    // Otherwise a 10 degree step over 40 degrees gives t = 0.25.
    if (angle == 0.0f) return to;
    return SlerpUnclamped(from, to, std::fmin(1.0f, maxDegreesDelta / angle));
}

}  // namespace engine
