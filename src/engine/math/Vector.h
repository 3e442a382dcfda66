/*
 * Provides the small value types that positions, directions and matrix rows are computed with.
 * Operators and static helpers take their operands by value or const reference and return new
 * vectors, while compound assignment, Vector3::Normalize and the writable index operator change
 * the object in place. Length-based helpers build on SqrMagnitude and Magnitude, and those that
 * divide by a length or squared length test it first. The interpolation helpers share their
 * clamping with Mathf.
 */
#pragma once
// Two-, three- and four-component single-precision vectors. y is up, +z forward, +x right
// (left-handed). Normalising a vector of length 1e-5 or less gives the zero vector.
#include <cmath>

#include "engine/math/Mathf.h"

namespace engine {

struct Vector2 {
    float x = 0, y = 0;
    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    static constexpr Vector2 Zero() { return {0, 0}; }
    static constexpr Vector2 One() { return {1, 1}; }
    constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    // No zero check here: a zero divisor gives infinities or NaN, so Normalized tests the length
    // before dividing.
    constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
    Vector2& operator+=(Vector2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vector2& operator-=(Vector2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    Vector2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    // Exact comparison of the components, without tolerance; a vector holding NaN is not even
    // equal to itself.
    constexpr bool operator==(const Vector2&) const = default;
    float SqrMagnitude() const { return x * x + y * y; }
    float Magnitude() const { return std::sqrt(SqrMagnitude()); }
    Vector2 Normalized() const {
        float m = Magnitude();
        return m > 1e-5f ? *this / m : Zero();
    }
    static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    static float Distance(Vector2 a, Vector2 b) { return (a - b).Magnitude(); }
    static Vector2 Lerp(Vector2 a, Vector2 b, float t) {
        t = Mathf::Clamp01(t);
        return a + (b - a) * t;
    }
    static Vector2 ClampMagnitude(Vector2 v, float maxLength) {
        // Comparing squares spares the square root for vectors already short enough. For (3, 4)
        // and maxLength 2, 25 > 4, so the result is (0.6, 0.8) * 2 = (1.2, 1.6).
        return v.SqrMagnitude() > maxLength * maxLength ? v.Normalized() * maxLength : v;
    }
};
// A free function, because a member operator cannot have the scalar on its left.
constexpr Vector2 operator*(float s, Vector2 v) { return v * s; }

struct Vector3 {
    float x = 0, y = 0, z = 0;
    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    static constexpr Vector3 Zero() { return {0, 0, 0}; }
    static constexpr Vector3 One() { return {1, 1, 1}; }
    static constexpr Vector3 Up() { return {0, 1, 0}; }
    static constexpr Vector3 Down() { return {0, -1, 0}; }
    static constexpr Vector3 Forward() { return {0, 0, 1}; }
    static constexpr Vector3 Back() { return {0, 0, -1}; }
    static constexpr Vector3 Right() { return {1, 0, 0}; }
    static constexpr Vector3 Left() { return {-1, 0, 0}; }

    constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vector3& operator+=(Vector3 o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3& operator-=(Vector3 o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    // The factor is a copy, so v *= v.x scales all three components by the old x.
    Vector3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vector3& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    constexpr bool operator==(const Vector3&) const = default;
    // Indices 0, 1 and 2 mean x, y and z; there is no range check, and any other index also
    // selects z.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    float SqrMagnitude() const { return x * x + y * y + z * z; }
    float Magnitude() const { return std::sqrt(SqrMagnitude()); }
    /// Unit vector in the same direction; zero when the length is 1e-5 or less.
    Vector3 Normalized() const {
        float m = Magnitude();
        return m > 1e-5f ? *this / m : Zero();
    }
    // Changes this vector, unlike Normalized and the static overload, which return the result.
    void Normalize() { *this = Normalized(); }

    static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // Order matters, since swapping the arguments negates the result. Up crossed with Forward
    // gives Right.
    static Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static Vector3 Normalize(Vector3 v) { return v.Normalized(); }
    static float Magnitude(Vector3 v) { return v.Magnitude(); }
    static float SqrMagnitude(Vector3 v) { return v.SqrMagnitude(); }
    static float Distance(Vector3 a, Vector3 b) { return (a - b).Magnitude(); }
    static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    // fmin and fmax prefer a number over NaN, so a NaN component in one argument gives way to the
    // other's value.
    static Vector3 Min(Vector3 a, Vector3 b) { return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)}; }
    static Vector3 Max(Vector3 a, Vector3 b) { return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)}; }
    /// Interpolates with t clamped to 0..1.
    static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
    // Values of t outside 0..1 extrapolate: from 2 to 4 with t = 1.5 gives 5.
    static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDelta) {
        Vector3 d = target - current;
        float m = d.Magnitude();
        // Returning target itself avoids overshoot and rounding drift, so callers can test for
        // arrival with ==. The zero test matters for a negative maxDelta, where the first
        // comparison fails and the division below would be by zero.
        if (m <= maxDelta || m == 0.0f) return target;
        return current + d / m * maxDelta;
    }
    static Vector3 ClampMagnitude(Vector3 v, float maxLength) {
        return v.SqrMagnitude() > maxLength * maxLength ? v.Normalized() * maxLength : v;
    }
    static Vector3 Project(Vector3 v, Vector3 onNormal) {
        // Dividing by the squared length means onNormal need not be unit length. For v = (3, 4, 0)
        // and onNormal = (2, 0, 0), 6 / 4 = 1.5 gives (3, 0, 0).
        float s = Dot(onNormal, onNormal);
        // Epsilon is the smallest positive float, so this catches only a squared length of exactly
        // zero, including one that underflowed.
        if (s < Mathf::Epsilon) return Zero();
        return onNormal * (Dot(v, onNormal) / s);
    }
    // Removes the part along the normal; a zero normal projects to zero and leaves v unchanged.
    static Vector3 ProjectOnPlane(Vector3 v, Vector3 planeNormal) { return v - Project(v, planeNormal); }
    // Needs a unit normal, or the reflected part is scaled wrongly. (1, -1, 0) against (0, 1, 0)
    // becomes (1, 1, 0).
    static Vector3 Reflect(Vector3 dir, Vector3 normal) { return dir - normal * (2.0f * Dot(normal, dir)); }
    /// Unsigned angle in degrees between two vectors, 0..180; 0 when either is (near) zero.
    static float Angle(Vector3 from, Vector3 to) {
        float denom = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
        if (denom < 1e-15f) return 0.0f;
        // Rounding can push the cosine slightly past 1 or -1, where acos would return NaN.
        float d = Mathf::Clamp(Dot(from, to) / denom, -1.0f, 1.0f);
        return std::acos(d) * Mathf::Rad2Deg;
    }
    /// Angle in degrees from `from` to `to`, signed by the direction of their cross product along `axis`.
    static float SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
        float a = Angle(from, to);
        // Only the sign along axis counts, not its length. Forward to Right about Up gives +90;
        // opposite vectors have a zero cross product and keep +180.
        return Dot(axis, Cross(from, to)) < 0.0f ? -a : a;
    }
};
constexpr Vector3 operator*(float s, Vector3 v) { return v * s; }

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr bool operator==(const Vector4&) const = default;
};

// An aggregate without constructors or arithmetic, filled by brace initialisation and compared
// exactly.
struct Vector2Int {
    int x = 0, y = 0;
    constexpr bool operator==(const Vector2Int&) const = default;
};

}  // namespace engine
