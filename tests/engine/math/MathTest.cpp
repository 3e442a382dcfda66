/*
 * Pins down the conventions of the math types: axis directions, rotation order, signs of angles,
 * clamping, and the results for input that has no proper answer. Most rotation checks turn a known
 * direction and compare where it lands, so they do not depend on how the quaternion is stored.
 * Where two rotations are compared directly, a helper treats both signs of a quaternion as equal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/math/Math.h"

using namespace engine;

namespace {
void ExpectNear(Vector3 a, Vector3 b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}
// A quaternion and its negative are the same rotation, hence the absolute value. For unit
// quaternions this limit accepts a difference of about half a degree.
bool SameRotation(Quaternion a, Quaternion b) { return std::fabs(Quaternion::Dot(a, b)) > 1 - 1e-5f; }
}  // namespace

TEST(Vector3Test, NormaliseGivesZeroAtOrBelowThreshold) {
    // A vector exactly at the threshold still gives zero, while one twice as long, below, becomes
    // a proper unit vector.
    EXPECT_EQ(Vector3(1e-5f, 0, 0).Normalized(), Vector3::Zero());
    EXPECT_EQ(Vector3(0, 0, 0).Normalized(), Vector3::Zero());
    ExpectNear(Vector3(2e-5f, 0, 0).Normalized(), {1, 0, 0});
    ExpectNear(Vector3(3, 0, 4).Normalized(), {0.6f, 0, 0.8f});
}

TEST(Vector3Test, LeftHandedCrossAndAngles) {
    // y up, z forward, x right: up x forward = right.
    ExpectNear(Vector3::Cross(Vector3::Up(), Vector3::Forward()), Vector3::Right());
    EXPECT_NEAR(Vector3::Angle({1, 0, 0}, {0, 0, 1}), 90.0f, 1e-4f);
    // Turning from forward to right about up counts as positive, the same direction in which
    // AngleAxis turns.
    EXPECT_NEAR(Vector3::SignedAngle({0, 0, 1}, {1, 0, 0}, Vector3::Up()), 90.0f, 1e-4f);
    // A zero vector has no direction, so the angle is defined as 0 and does not become NaN.
    EXPECT_FLOAT_EQ(Vector3::Angle({0, 0, 0}, {1, 0, 0}), 0.0f);
    // The length is 5 and the limit 2.5, so every component is halved.
    ExpectNear(Vector3::ClampMagnitude({3, 4, 0}, 2.5f), {1.5f, 2, 0});
    ExpectNear(Vector3::MoveTowards({0, 0, 0}, {10, 0, 0}, 3), {3, 0, 0});
}

TEST(QuaternionTest, AngleAxisTurnsForwardTowardRight) {
    ExpectNear(Quaternion::AngleAxis(90, Vector3::Up()) * Vector3::Forward(), Vector3::Right());
    // Positive pitch about +x turns forward downward.
    ExpectNear(Quaternion::AngleAxis(90, Vector3::Right()) * Vector3::Forward(), Vector3::Down());
    // No axis means no turn, whatever the angle.
    EXPECT_EQ(Quaternion::AngleAxis(45, Vector3::Zero()), Quaternion::Identity());
}

TEST(QuaternionTest, EulerAppliesZThenXThenY) {
    // z = 90 turns up to -x, then y = 90 turns -x to +z.
    ExpectNear(Quaternion::Euler(0, 90, 90) * Vector3::Up(), Vector3::Forward());
    // x = 90 turns forward to down; y then leaves down unchanged.
    ExpectNear(Quaternion::Euler(90, 90, 0) * Vector3::Forward(), Vector3::Down());
    // Had y been applied before x the result would be different.
    ExpectNear(Quaternion::Euler(0, 90, 0) * (Quaternion::Euler(90, 0, 0) * Vector3::Right()), Vector3::Back());
}

TEST(QuaternionTest, EulerAnglesRoundTrip) {
    const Vector3 cases[] = {{30, 45, 60}, {0, 270, 0}, {10, 350, 200}, {300, 20, 5}};
    for (Vector3 e : cases) {
        Quaternion q = Quaternion::Euler(e);
        // Different angle triples can describe one rotation, so the rotations are compared and not
        // the angles themselves.
        EXPECT_TRUE(SameRotation(Quaternion::Euler(q.EulerAngles()), q)) << e.x << "," << e.y << "," << e.z;
        Vector3 back = q.EulerAngles();
        EXPECT_GE(back.x, 0.0f);
        EXPECT_LT(back.y, 360.0f);
    }
}

TEST(QuaternionTest, LookRotation) {
    ExpectNear(Quaternion::LookRotation({1, 0, 0}) * Vector3::Forward(), {1, 0, 0});
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation({1, 0, 0}), Quaternion::Euler(0, 90, 0)));
    // The second argument says where up should point. Up along +x is a quarter roll about the
    // forward axis.
    Quaternion q = Quaternion::LookRotation({0, 0, 1}, {1, 0, 0});  // rolled: up is +x
    ExpectNear(q * Vector3::Up(), {1, 0, 0});
    // With no direction to look along, the result is no rotation.
    EXPECT_EQ(Quaternion::LookRotation(Vector3::Zero()), Quaternion::Identity());
    // Forward parallel to up still points forward.
    ExpectNear(Quaternion::LookRotation(Vector3::Up()) * Vector3::Forward(), Vector3::Up());
}

TEST(QuaternionTest, FromToRotation) {
    ExpectNear(Quaternion::FromToRotation(Vector3::Up(), Vector3::Forward()) * Vector3::Up(), Vector3::Forward());
    // Opposite vectors have a zero cross product and so give no turning axis. Any perpendicular
    // axis will do, so only the end direction is checked.
    ExpectNear(Quaternion::FromToRotation(Vector3::Up(), Vector3::Down()) * Vector3::Up(), Vector3::Down());
    // The lengths 2 and 5 must not matter, only the directions.
    ExpectNear(Quaternion::FromToRotation({2, 0, 0}, {0, 0, 5}) * Vector3::Right(), Vector3::Forward());
}

TEST(QuaternionTest, InterpolationTakesTheShorterWay) {
    Quaternion a = Quaternion::Euler(0, 10, 0);
    Quaternion b = Quaternion::Euler(0, 50, 0);
    Quaternion negB{-b.x, -b.y, -b.z, -b.w};  // the same rotation with the far sign
    // Half way from 10 to 50 degrees is 30. Following the sign of negB the long way round would
    // end at 210 instead.
    for (auto mid : {Quaternion::Slerp(a, negB, 0.5f), Quaternion::Lerp(a, negB, 0.5f)})
        EXPECT_TRUE(SameRotation(mid, Quaternion::Euler(0, 30, 0)));
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 2.0f), b));  // t is clamped
    EXPECT_NEAR(Quaternion::Angle(a, b), 40.0f, 1e-3f);
    // The two are 40 degrees apart, so a step of 15 from 10 stops at 25.
    EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(a, b, 15), Quaternion::Euler(0, 25, 0)));
}

TEST(Matrix4x4Test, TrsInverseAndPoints) {
    Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(0, 90, 0), {2, 2, 2});
    ExpectNear(m.MultiplyPoint3x4({0, 0, 1}), {3, 2, 3});  // scaled to 2, turned to +x, moved
    ExpectNear(m.Inverse().MultiplyPoint3x4({3, 2, 3}), {0, 0, 1});
    // A matrix times its inverse has to give the identity, which also checks the fourth row and
    // column that the point tests do not compare.
    Matrix4x4 id = m * m.Inverse();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(id(r, c), r == c ? 1.0f : 0.0f, 1e-5f);
    // A matrix that cannot be inverted gives the zero matrix and not infinities.
    EXPECT_EQ(Matrix4x4::Zero().Inverse(), Matrix4x4::Zero());
}

TEST(MathfTest, AngleAndRangeHelpers) {
    // Takes the short way across 0: from 350 to 10 is +20, not -340.
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(350, 10), 20);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(10, 350), -20);
    // Negative input wraps up into the range, so -1 becomes 359.
    EXPECT_FLOAT_EQ(Mathf::Repeat(-1, 360), 359);
    // Both ends are equal, so there is no span to divide by and the result is 0.
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(2, 2, 5), 0);
    EXPECT_FLOAT_EQ(Mathf::Lerp(0, 10, 1.5f), 10);
    // The smallest positive float, far below the spacing of ordinary values such as 1.0.
    EXPECT_EQ(Mathf::Epsilon, 1.401298e-45f);
}

TEST(AnimationCurveTest, EvaluatesKeysAndClampsOutside) {
    AnimationCurve lin = AnimationCurve::Linear(0, 0, 2, 4);
    EXPECT_NEAR(lin.Evaluate(1), 2, 1e-5f);
    // Before the first key and after the last, the curve holds the value of the nearest key.
    EXPECT_FLOAT_EQ(lin.Evaluate(-1), 0);
    EXPECT_FLOAT_EQ(lin.Evaluate(3), 4);
    AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
    EXPECT_NEAR(ease.Evaluate(0.5f), 0.5f, 1e-5f);
    EXPECT_LT(ease.Evaluate(0.1f), 0.1f);  // flat start
    // A curve without keys evaluates to 0.
    EXPECT_FLOAT_EQ(AnimationCurve().Evaluate(0.3f), 0);
    // NaN passes through and is not clamped to an end value, so a bad time stays visible in the
    // result.
    EXPECT_TRUE(std::isnan(lin.Evaluate(std::numeric_limits<float>::quiet_NaN())));
}
