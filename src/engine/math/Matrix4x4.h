#pragma once
// 4x4 single-precision matrix, column-major (m[column * 4 + row]), acting on column vectors.
#include <array>

#include "engine/math/Quaternion.h"

namespace engine {

struct Matrix4x4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4x4 Identity() { return {}; }
    static Matrix4x4 Zero() {
        Matrix4x4 r;
        r.m.fill(0.0f);
        return r;
    }
    float& operator()(int row, int col) { return m[col * 4 + row]; }
    float operator()(int row, int col) const { return m[col * 4 + row]; }
    bool operator==(const Matrix4x4&) const = default;

    Matrix4x4 operator*(const Matrix4x4& b) const;
    /// Translation, then rotation, then scale (applied to a point: scale first).
    static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s);
    static Matrix4x4 Translate(Vector3 t) { return TRS(t, Quaternion::Identity(), Vector3::One()); }
    static Matrix4x4 Rotate(Quaternion r) { return TRS(Vector3::Zero(), r, Vector3::One()); }
    static Matrix4x4 Scale(Vector3 s) { return TRS(Vector3::Zero(), Quaternion::Identity(), s); }
    /// General inverse; the zero matrix when singular.
    Matrix4x4 Inverse() const;
    Matrix4x4 Transpose() const;
    /// Full projective transform of a point (divides by w).
    Vector3 MultiplyPoint(Vector3 p) const;
    /// Affine transform of a point (ignores the projective row).
    Vector3 MultiplyPoint3x4(Vector3 p) const;
    Vector3 MultiplyVector(Vector3 v) const;
    Vector4 operator*(Vector4 v) const;
    const float* Data() const { return m.data(); }
};

}  // namespace engine
