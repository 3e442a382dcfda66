#pragma once
// Closest points on lines, segments and polylines, and magnitude limiting. The degenerate cases
// (zero-length segments, empty and one-point polylines) have fixed answers that the guidance laws
// and the intercept test rely on.
#include <cmath>
#include <span>

#include "engine/math/Vector.h"

namespace Orvane {

using engine::Vector3;

/// The smallest positive single-precision value; "below kEpsilon" means zero or negative.
inline constexpr float kEpsilon = 1.401298e-45f;

class VectorCalculation {
public:
    /// Vector from `point` to its perpendicular foot on the infinite line; (lineStart - point)
    /// when the direction has (near) zero length.
    static Vector3 PointToLine(Vector3 lineStart, Vector3 lineDirection, Vector3 point);
    /// Closest point on the infinite line (unclamped) or on the segment (clamped).
    static Vector3 ClosestPointOnLineSegment(Vector3 segmentStart, Vector3 segmentEnd, Vector3 point, bool clamped);
    static Vector3 ClosestPointOnLineSegment(Vector3 segmentStart, Vector3 segmentEnd, Vector3 point) {
        return ClosestPointOnLineSegment(segmentStart, segmentEnd, point, true);
    }
    /// Distance from `point` to the segment (clamped closest point).
    static float DistancePointToLineSegment(Vector3 segmentStart, Vector3 segmentEnd, Vector3 point);
    /// Index of the segment of the polyline nearest to `point`; ties go to the later segment;
    /// 0 for polylines of fewer than 3 points.
    static int FindClosestLineSegment(std::span<const Vector3> lineSegments, Vector3 point);
    /// Nearest segment index, the closest point on it and its unit direction. Empty list: zero
    /// point; one point: that point; both with direction (1, 0, 0) and idx 0.
    static void FindInfoClosestPointToLineSegment(std::span<const Vector3> lineSegments, Vector3 point, bool clamped,
                                                  Vector3& closestPoint, Vector3& closestPointDir, int& idx);
    /// `u` shortened to at most `maxMagnitude` (a vector exactly at the limit is unchanged).
    static Vector3 LimitMagnitude(Vector3 u, float maxMagnitude);
};

// Small and called in every guidance step: defined here so they inline.
inline Vector3 VectorCalculation::PointToLine(Vector3 lineStart, Vector3 lineDirection, Vector3 point) {
    Vector3 w = lineStart - point;
    float l = lineDirection.SqrMagnitude();
    if (l < kEpsilon) return w;
    return w - lineDirection * (Vector3::Dot(w, lineDirection) / l);
}

inline Vector3 VectorCalculation::ClosestPointOnLineSegment(Vector3 segmentStart, Vector3 segmentEnd, Vector3 point,
                                                            bool clamped) {
    Vector3 d = segmentEnd - segmentStart;
    float l = d.SqrMagnitude();
    Vector3 q = point + PointToLine(segmentStart, d, point);
    if (!clamped) return q;
    if (l < kEpsilon) return segmentStart;
    float t = Vector3::Dot(q - segmentStart, d) / l;
    if (t < 0.0f) return segmentStart;
    if (t > 1.0f) return segmentEnd;
    return q;
}

inline float VectorCalculation::DistancePointToLineSegment(Vector3 segmentStart, Vector3 segmentEnd, Vector3 point) {
    return (ClosestPointOnLineSegment(segmentStart, segmentEnd, point, true) - point).Magnitude();
}

inline Vector3 VectorCalculation::LimitMagnitude(Vector3 u, float maxMagnitude) {
    if (u.SqrMagnitude() > maxMagnitude * maxMagnitude) return u.Normalized() * maxMagnitude;
    return u;
}

}  // namespace Orvane
