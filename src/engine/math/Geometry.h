/*
 * Small value types for spatial tests; Bounds stores a centre and half size, and derives its
 * corners whenever a test or growth needs them.
 */
#pragma once
// Axis-aligned boxes, rays and screen rectangles.
#include "engine/math/Vector.h"

namespace engine {

struct Ray {
    Vector3 origin;
    Vector3 direction;  ///< unit length
    Ray() = default;
    // Normalizing makes the distance in GetPoint a true length; code that assigns direction
    // directly must keep it unit length.
    Ray(Vector3 o, Vector3 d) : origin(o), direction(d.Normalized()) {}
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

struct Bounds {
    Vector3 center;
    Vector3 extents;  ///< half the size
    Bounds() = default;
    Bounds(Vector3 c, Vector3 size) : center(c), extents(size * 0.5f) {}
    Vector3 Size() const { return extents * 2.0f; }
    Vector3 Min() const { return center - extents; }
    Vector3 Max() const { return center + extents; }
    void SetMinMax(Vector3 mn, Vector3 mx) {
        extents = (mx - mn) * 0.5f;
        center = mn + extents;
    }
    // Only ever grows the box: on one axis, 0..2 with a point at 5 becomes 0..5, so centre and
    // extent are both 2.5.
    void Encapsulate(Vector3 p) { SetMinMax(Vector3::Min(Min(), p), Vector3::Max(Max(), p)); }
    void Encapsulate(const Bounds& b) {
        Encapsulate(b.Min());
        Encapsulate(b.Max());
    }
    bool Contains(Vector3 p) const {
        Vector3 a = Min(), b = Max();
        return p.x >= a.x && p.x <= b.x && p.y >= a.y && p.y <= b.y && p.z >= a.z && p.z <= b.z;
    }
    // Boxes overlap only if their ranges meet on all three axes; touching faces count.
    bool Intersects(const Bounds& o) const {
        Vector3 a = Min(), b = Max(), c = o.Min(), d = o.Max();
        return a.x <= d.x && b.x >= c.x && a.y <= d.y && b.y >= c.y && a.z <= d.z && b.z >= c.z;
    }
};

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    // The far edges are excluded, so adjacent rectangles don't both claim a point on their shared
    // edge.
    bool Contains(Vector2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
};

}  // namespace engine
