/*
 * Finds the polyline segment nearest to a point by a linear scan over clamped distances, then
 * derives the closest point and direction from that segment.
 */
#include "flight/VectorCalculation.h"

namespace Orvane {

int VectorCalculation::FindClosestLineSegment(std::span<const Vector3> lineSegments, Vector3 point) {
    const int count = static_cast<int>(lineSegments.size());
    if (count < 3) return 0;
    float best = DistancePointToLineSegment(lineSegments[0], lineSegments[1], point);
    int result = 0;
    for (int i = 1; i <= count - 2; ++i) {
        float dist = DistancePointToLineSegment(lineSegments[i], lineSegments[i + 1], point);
        // A point nearest to the corner shared by segments 0 and 1 is equally far from both, and
        // gets 1.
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
    // In range: with two or more points idx is at most size - 2.
    Vector3 b = lineSegments[static_cast<size_t>(idx) + 1];
    // Unclamped, the result may lie beyond the segment's ends, although the segment itself was
    // chosen by clamped distance.
    closestPoint = ClosestPointOnLineSegment(a, b, point, clamped);
    closestPointDir = (b - a).Normalized();
}

}  // namespace Orvane
