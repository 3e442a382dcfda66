#include "flight/VectorCalculation.h"

namespace Orvane {

Vector3 VectorCalculation::PointToLine(Vector3 lineStart, Vector3 lineDirection, Vector3 point) {
    Vector3 w = lineStart - point;
    float l = lineDirection.SqrMagnitude();
    if (l < kEpsilon) return w;
    return w - lineDirection * (Vector3::Dot(w, lineDirection) / l);
}

Vector3 VectorCalculation::ClosestPointOnLineSegment(Vector3 segmentStart, Vector3 segmentEnd, Vector3 point,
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

float VectorCalculation::DistancePointToLineSegment(Vector3 segmentStart, Vector3 segmentEnd, Vector3 point) {
    return (ClosestPointOnLineSegment(segmentStart, segmentEnd, point, true) - point).Magnitude();
}

int VectorCalculation::FindClosestLineSegment(std::span<const Vector3> lineSegments, Vector3 point) {
    const int count = static_cast<int>(lineSegments.size());
    if (count < 3) return 0;
    float best = DistancePointToLineSegment(lineSegments[0], lineSegments[1], point);
    int result = 0;
    for (int i = 1; i <= count - 2; ++i) {
        float dist = DistancePointToLineSegment(lineSegments[i], lineSegments[i + 1], point);
        if (dist <= best) {
            best = dist;
            result = i;
        }
    }
    return result;
}

void VectorCalculation::FindInfoClosestPointToLineSegment(std::span<const Vector3> lineSegments, Vector3 point,
                                                          bool clamped, Vector3& closestPoint, Vector3& closestPointDir,
                                                          int& idx) {
    idx = FindClosestLineSegment(lineSegments, point);
    if (lineSegments.empty()) {
        closestPoint = Vector3::Zero();
        closestPointDir = Vector3(1, 0, 0);
        return;
    }
    if (lineSegments.size() == 1) {
        closestPoint = lineSegments[0];
        closestPointDir = Vector3(1, 0, 0);
        return;
    }
    Vector3 a = lineSegments[static_cast<size_t>(idx)];
    Vector3 b = lineSegments[static_cast<size_t>(idx) + 1];
    closestPoint = ClosestPointOnLineSegment(a, b, point, clamped);
    closestPointDir = (b - a).Normalized();
}

Vector3 VectorCalculation::LimitMagnitude(Vector3 u, float maxMagnitude) {
    if (u.SqrMagnitude() > maxMagnitude * maxMagnitude) return u.Normalized() * maxMagnitude;
    return u;
}

}  // namespace Orvane
