/*
 * Checks the vector geometry and scalar math helpers against answers worked out by hand. Each test
 * feeds literal inputs to static functions and compares the results, so the tests share no state
 * and can run in any order. Vector results mostly go through one per-component comparison helper,
 * while exact equality is kept for values that must come back unchanged. Much of the coverage is
 * on edge cases: zero-length segments, empty or single-point polylines, ties, empty ranges and the
 * two ends of the angle interval.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "flight/MathHelp.h"
#include "flight/VectorCalculation.h"

using engine::Vector3;
using Orvane::MathHelp;
using Orvane::VectorCalculation;

namespace {

// The tolerance is absolute and applies to each component separately, so large coordinates need a
// wider one than the default.
void ExpectVec(Vector3 a, Vector3 b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(VectorCalculation, ClosestPointOnSegmentClampsAndHandlesDegenerateSegments) {
    const Vector3 s{0, 0, 0}, e{10, 0, 0};
    struct Case {
        Vector3 point;
        bool clamped;
        Vector3 expected;
    } cases[] = {
        {{5, 3, 0}, true, {5, 0, 0}},     // inside
        {{-4, 2, 0}, true, {0, 0, 0}},    // before the start
        {{14, -1, 0}, true, {10, 0, 0}},  // past the end
        {{-4, 2, 0}, false, {-4, 0, 0}},  // unclamped keeps the foot on the line
        {{14, -1, 0}, false, {14, 0, 0}},
    };
    for (const auto& c : cases)
        ExpectVec(VectorCalculation::ClosestPointOnLineSegment(s, e, c.point, c.clamped), c.expected);
    // A zero-length segment gives its start point, clamped or not, and the distance to it.
    const Vector3 p{3, 4, 5}, q{3, 4, 0};
    ExpectVec(VectorCalculation::ClosestPointOnLineSegment(p, p, q, true), p);
    ExpectVec(VectorCalculation::ClosestPointOnLineSegment(p, p, q, false), p);
    // The points differ only in z, by 5, so the distance to the collapsed segment is exactly 5.
    EXPECT_FLOAT_EQ(VectorCalculation::DistancePointToLineSegment(p, p, q), 5.0f);
    // The result runs from the point to the line. With both line points equal, the foot is that
    // point, giving (0,0,0) - (1,2,3).
    ExpectVec(VectorCalculation::PointToLine({0, 0, 0}, {0, 0, 0}, {1, 2, 3}), {-1, -2, -3});
    // Here the foot is (1,0,0), and subtracting (1,2,3) leaves no x part.
    ExpectVec(VectorCalculation::PointToLine({0, 0, 0}, {2, 0, 0}, {1, 2, 3}), {0, -2, -3});
}

TEST(VectorCalculation, ClosestSegmentOfPolyline) {
    // Two points: only segment 0 exists.
    std::vector<Vector3> two{{0, 0, 0}, {1, 0, 0}};
    EXPECT_EQ(VectorCalculation::FindClosestLineSegment(two, {100, 100, 0}), 0);
    // Three points whose two segments are equally near: the later one wins.
    std::vector<Vector3> corner{{-1, 0, 0}, {0, 0, 0}, {0, 0, 1}};
    // Both segments are nearest at the shared corner (0,0,0), at distance sqrt(2), so only the tie
    // rule decides.
    EXPECT_EQ(VectorCalculation::FindClosestLineSegment(corner, {1, 0, -1}), 1);
    // Segment 0 is 0.2 away and segment 1 about 0.54.
    EXPECT_EQ(VectorCalculation::FindClosestLineSegment(corner, {-0.5f, 0, -0.2f}), 0);
    std::vector<Vector3> square{{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
    EXPECT_EQ(VectorCalculation::FindClosestLineSegment(square, {5, 0, 9}), 2);

    Vector3 cp, dir;
    // Starting from -1 shows that a returned index of 0 was really written by the call.
    int idx = -1;
    VectorCalculation::FindInfoClosestPointToLineSegment(square, {5, 0, 12}, true, cp, dir, idx);
    EXPECT_EQ(idx, 2);
    ExpectVec(cp, {5, 0, 10});
    // Direction is a unit vector in point order: segment 2 runs from (10,0,10) to (0,0,10), hence
    // -x.
    ExpectVec(dir, {-1, 0, 0});

    std::vector<Vector3> empty;
    idx = -1;
    // With no points the outputs still get defined values: index 0, the origin and +x as
    // direction.
    VectorCalculation::FindInfoClosestPointToLineSegment(empty, {5, 5, 5}, true, cp, dir, idx);
    EXPECT_EQ(idx, 0);
    ExpectVec(cp, {0, 0, 0});
    ExpectVec(dir, {1, 0, 0});
    std::vector<Vector3> one{{7, 8, 9}};
    idx = -1;
    VectorCalculation::FindInfoClosestPointToLineSegment(one, {5, 5, 5}, true, cp, dir, idx);
    EXPECT_EQ(idx, 0);
    ExpectVec(cp, {7, 8, 9});
    ExpectVec(dir, {1, 0, 0});
    // A zero-length segment has a zero direction.
    std::vector<Vector3> same{{1, 1, 1}, {1, 1, 1}};
    VectorCalculation::FindInfoClosestPointToLineSegment(same, {5, 5, 5}, true, cp, dir, idx);
    ExpectVec(cp, {1, 1, 1});
    ExpectVec(dir, {0, 0, 0});
}

TEST(VectorCalculation, LimitMagnitude) {
    // The length equals the limit, and the vector must come back exactly, without rescaling.
    EXPECT_EQ(VectorCalculation::LimitMagnitude({3, 4, 0}, 5), Vector3(3, 4, 0));
    ExpectVec(VectorCalculation::LimitMagnitude({3, 4, 0}, 2.5f), {1.5f, 2, 0});
    EXPECT_EQ(VectorCalculation::LimitMagnitude({3, 4, 0}, 10), Vector3(3, 4, 0));
    // Neighbouring floats near 1000 are about 6e-5 apart, more than the default tolerance.
    ExpectVec(VectorCalculation::LimitMagnitude({0, 0, 1500}, 1000), {0, 0, 1000}, 1e-3f);
}

TEST(MathHelp, WrapsAnglesIntoPiToMinusPi) {
    const double pi = 3.141592653589793;
    // Values outside the interval move by whole turns, such as 3pi/2 - 2pi = -pi/2, while both pi
    // and -pi stay as they are.
    struct Case {
        double in, out;
    } cases[] = {
        {3 * pi / 2, -pi / 2}, {-7.0, -7.0 + 2 * pi}, {pi, pi}, {-pi, -pi}, {0.5, 0.5},
        {-3 * pi / 2, pi / 2}, {4 * pi + 0.25, 0.25},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(MathHelp::RadiansToPiToMinusPi(c.in), c.out, 1e-12) << c.in;
        // The single-precision pi lies just above pi, so the float form is only compared off the edges.
        if (std::fabs(std::fabs(c.in) - pi) > 1e-3) {
            EXPECT_NEAR(MathHelp::RadiansToPiToMinusPi(static_cast<float>(c.in)), static_cast<float>(c.out), 1e-6f)
                << c.in;
        }
    }
    EXPECT_EQ(MathHelp::RadiansToPiToMinusPi(pi), pi);
}

TEST(MathHelp, ConversionsAndRemaps) {
    EXPECT_DOUBLE_EQ(MathHelp::ConvertRadiansToDegrees(1.0), 57.29577951308232);
    EXPECT_DOUBLE_EQ(MathHelp::ConvertDegreesToRadians(180.0), 3.141592653589793);
    EXPECT_EQ(MathHelp::ConvertDegreesToRadians(90.0f), static_cast<float>(90.0 * 0.017453292519943295));
    EXPECT_FLOAT_EQ(MathHelp::Remap(5, 0, 10, 100, 200), 150);
    // 100 + (20 / 10) * 100 = 300, with no clamping to the output range.
    EXPECT_FLOAT_EQ(MathHelp::Remap(20, 0, 10, 100, 200), 300);  // extrapolates
    EXPECT_FLOAT_EQ(MathHelp::Remap(7, 3, 3, 100, 200), 7);      // empty range: input unchanged
    EXPECT_FLOAT_EQ(MathHelp::Remap(-2, 3, 1, 100, 200), -2);    // reversed range: unchanged as well
    // Two-piece map through the pivot (0..1 -> 0..10, 1..3 -> 10..20).
    EXPECT_FLOAT_EQ(MathHelp::Remap(0.5f, 0, 1, 3, 0, 10, 20), 5);
    // Above the pivot the upper piece applies: 10 + (2 - 1) / (3 - 1) * 10 = 15.
    EXPECT_FLOAT_EQ(MathHelp::Remap(2, 0, 1, 3, 0, 10, 20), 15);
    EXPECT_FLOAT_EQ(MathHelp::Remap(1, 0, 1, 3, 0, 10, 20), 10);
    EXPECT_FLOAT_EQ(MathHelp::Remap(0.5f, 1, 1, 3, 0, 10, 20), 0.5f);  // empty lower piece
    EXPECT_FLOAT_EQ(MathHelp::LimitFloor(2, 3), 3);
    EXPECT_FLOAT_EQ(MathHelp::LimitFloor(4, 3), 4);
}

}  // namespace
