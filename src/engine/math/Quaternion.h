#pragma once
// Unit quaternions for orientations. Euler angles are degrees applied z, then x, then y
// (a rotation about +y by a positive angle turns +z toward +x).
#include "engine/math/Vector.h"

namespace engine {

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    static constexpr Quaternion Identity() { return {0, 0, 0, 1}; }
    constexpr bool operator==(const Quaternion&) const = default;

    constexpr Quaternion operator*(const Quaternion& b) const {
        return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y + y * b.w + z * b.x - x * b.z,
                w * b.z + z * b.w + x * b.y - y * b.x, w * b.w - x * b.x - y * b.y - z * b.z};
    }
    /// Rotates a vector.
    Vector3 operator*(const Vector3& v) const {
        // v' = v + 2w(q x v) + 2 q x (q x v)
        Vector3 q{x, y, z};
        Vector3 t = Vector3::Cross(q, v) * 2.0f;
        return v + t * w + Vector3::Cross(q, t);
    }
    Quaternion& operator*=(const Quaternion& b) { return *this = *this * b; }

    static float Dot(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    /// The inverse of a unit quaternion (its conjugate).
    static Quaternion Inverse(const Quaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }
    Quaternion Normalized() const;
    static Quaternion Normalize(const Quaternion& q) { return q.Normalized(); }

    /// Rotation of `angle` degrees about `axis`; identity for a (near) zero axis.
    static Quaternion AngleAxis(float angle, Vector3 axis);
    void ToAngleAxis(float& angle, Vector3& axis) const;
    /// Rotation applying z, then x, then y (degrees).
    static Quaternion Euler(float x, float y, float z);
    static Quaternion Euler(Vector3 e) { return Euler(e.x, e.y, e.z); }
    /// Euler angles in degrees, each in [0, 360).
    Vector3 EulerAngles() const;
    /// Shortest rotation taking direction `from` to direction `to`.
    static Quaternion FromToRotation(Vector3 from, Vector3 to);
    /// Rotation whose +z is `forward` and whose +y lies in the plane of `forward` and `up`.
    /// A zero forward gives identity.
    static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::Up());
    /// Spherical interpolation, t clamped to 0..1, along the shorter arc.
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);
    static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
    /// Normalised linear interpolation, t clamped to 0..1, along the shorter arc.
    static Quaternion Lerp(Quaternion a, Quaternion b, float t);
    /// Angle in degrees between two orientations, 0..180.
    static float Angle(const Quaternion& a, const Quaternion& b);
    static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta);
};

}  // namespace engine
