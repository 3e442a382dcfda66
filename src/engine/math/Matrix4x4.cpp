/*
 * Composes, inverts and applies 4x4 transforms. TRS builds an affine matrix, the matrix product
 * chains such matrices, and Inverse undoes them. The Multiply functions and the Vector4 product
 * then apply the result, differing in how they treat translation and the projective row. Elements
 * are reached by (row, column) except in Inverse, which indexes the column-major array directly.
 */
#include "engine/math/Matrix4x4.h"

#include <cmath>

namespace engine {

// Each element is row rr of this matrix times column c of b. With column vectors, (A * B) applied
// to v therefore transforms by B first and then by A.
Matrix4x4 Matrix4x4::operator*(const Matrix4x4& b) const {
    Matrix4x4 r = Zero();
    for (int c = 0; c < 4; ++c)
        for (int rr = 0; rr < 4; ++rr) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += (*this)(rr, k) * b(k, c);
            r(rr, c) = s;
        }
    return r;
}

// Each of the first three columns is the image of one axis: the rotated unit axis times that
// axis's scale, which is why scale acts before rotation. The formulas need a unit quaternion. For
// a 90 degree turn about +y with s.x = 2, column 0 comes out as about (0, 0, -2).
Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion q, Vector3 s) {
    float x = q.x, y = q.y, z = q.z, w = q.w;
    Matrix4x4 r;
    r(0, 0) = (1 - 2 * (y * y + z * z)) * s.x;
    r(1, 0) = (2 * (x * y + w * z)) * s.x;
    r(2, 0) = (2 * (x * z - w * y)) * s.x;
    r(0, 1) = (2 * (x * y - w * z)) * s.y;
    r(1, 1) = (1 - 2 * (x * x + z * z)) * s.y;
    r(2, 1) = (2 * (y * z + w * x)) * s.y;
    r(0, 2) = (2 * (x * z + w * y)) * s.z;
    r(1, 2) = (2 * (y * z - w * x)) * s.z;
    r(2, 2) = (1 - 2 * (x * x + y * y)) * s.z;
    r(0, 3) = t.x;
    r(1, 3) = t.y;
    r(2, 3) = t.z;
    // A bottom row of 0, 0, 0, 1 keeps w at 1 for points, so MultiplyPoint and MultiplyPoint3x4
    // agree on TRS matrices.
    r(3, 0) = r(3, 1) = r(3, 2) = 0;
    r(3, 3) = 1;
    return r;
}

Matrix4x4 Matrix4x4::Transpose() const {
    // Writing into a separate matrix keeps every source element intact until it has been read.
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r(i, j) = (*this)(j, i);
    return r;
}

Matrix4x4 Matrix4x4::Inverse() const {
    // Cofactor method: inv first collects the transposed cofactors, and dividing them by the
    // determinant gives the inverse. Transposing and inverting can be swapped, so the same index
    // pattern holds for row-major and column-major storage.
    const auto& a = m;
    std::array<float, 16> inv{};
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
              a[8] * a[2] * a[5];
    // Column 0 of the matrix times row 0 of inv, reusing cofactors already computed instead of
    // expanding the determinant again.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // The limit is absolute, so very small scales also count as singular: a uniform scale of 1e-11
    // has determinant 1e-33 and yields the zero matrix.
    if (std::fabs(det) < 1e-30f) return Zero();
    Matrix4x4 r;
    for (int i = 0; i < 16; ++i) r.m[i] = inv[i] / det;
    return r;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    const Matrix4x4& a = *this;
    float x = a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3);
    float y = a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3);
    float z = a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3);
    float w = a(3, 0) * p.x + a(3, 1) * p.y + a(3, 2) * p.z + a(3, 3);
    // Dividing by w completes a projection: (4, 2, 6) with w = 2 becomes (2, 1, 3). When w is 0
    // the undivided coordinates are returned.
    return w != 0.0f ? Vector3{x / w, y / w, z / w} : Vector3{x, y, z};
}

Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
    const Matrix4x4& a = *this;
    return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
            a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
            a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
}

// Leaves out column 3, so translation does not move directions or offsets. Scale still applies, so
// a unit vector may not stay unit length.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    const Matrix4x4& a = *this;
    return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z, a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z,
            a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z};
}

// The caller's w decides how much translation is added: 1 for a point, 0 for a direction. The
// resulting w is returned without a divide.
Vector4 Matrix4x4::operator*(Vector4 v) const {
    const Matrix4x4& a = *this;
    return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z + a(0, 3) * v.w,
            a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z + a(1, 3) * v.w,
            a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z + a(2, 3) * v.w,
            a(3, 0) * v.x + a(3, 1) * v.y + a(3, 2) * v.z + a(3, 3) * v.w};
}

}  // namespace engine
