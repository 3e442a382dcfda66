// Fixed inputs pinned to the exact single-precision results of the formulas as written, in their
// order of operations. The expected values were worked out independently, one rounded operation
// at a time (the trigonometry through the C library's acosf and tanf); a rewrite that changes
// the order of operations changes some of these bits, which no tolerance would show.
#include <gtest/gtest.h>

#include "engine/core/Core.h"
#include "flight/KinematicEstimator.h"
#include "flight/PathFollowLaw.h"
#include "flight/ProportionalNavigationLaw.h"
#include "flight/VectorCalculation.h"
#include "support/EngineFixture.h"

using engine::Vector3;
using Orvane::VectorCalculation;
using namespace Orvane::Steerwise;

namespace {

void ExpectBits(Vector3 got, Vector3 want, const char* what) {
    EXPECT_EQ(got.x, want.x) << what;
    EXPECT_EQ(got.y, want.y) << what;
    EXPECT_EQ(got.z, want.z) << what;
}

// Normalise, then scale.
TEST(ExactFormulas, MagnitudeLimit) {
    struct Case {
        Vector3 u;
        float max;
        Vector3 want;
    } cases[] = {
        {{3, 4, 0.1f}, 2.5f, {0x1.7fec58p+0f, 0x1.ffe5cap+0f, 0x1.9984a4p-5f}},
        {{-7.3f, 0.2f, 11.9f}, 1.7f, {-0x1.c7156ep-1f, 0x1.8efa3ep-6f, 0x1.72eca4p+0f}},
        {{1e-3f, 2e-3f, -5e-4f}, 1e-3f, {0x1.c9a2d6p-12f, 0x1.c9a2d6p-11f, -0x1.c9a2d6p-13f}},
    };
    for (const Case& c : cases) ExpectBits(VectorCalculation::LimitMagnitude(c.u, c.max), c.want, "limit");
}

// Omega = (r x vr) / |r|^2, u = normalise(vm), a = N |vr| (Omega x u), then the optional cap.
TEST(ExactFormulas, ProportionalNavigation) {
    struct Case {
        Vector3 pm, vm, pt, vt;
        float N;
        bool limit;
        Vector3 want;
    } cases[] = {
        {{0, 0, 0}, {100, 0, 0}, {1000, 0, 0}, {0, 0, 10}, 4, true, {0, 0, 0x1.0146dep+2f}},
        {{12.5f, 3, -7},
         {40, -3, 55},
         {300, 20, 800},
         {-12, 1.5f, 4},
         4,
         true,
         {-0x1.1769b6p+3f, 0x1.f42a18p+0f, 0x1.9d3d3cp+2f}},
        {{0, 0, 0}, {100, 0, 0}, {100, 0, 0}, {0, 0, 50}, 4, true, {0, 0, 100}},  // capped
        {{-3, 1, 2},
         {5, 0, 60},
         {40, -8, 300},
         {9, 0, -20},
         3.5f,
         false,
         {0x1.c8667cp+3f, -0x1.1a97p+1f, -0x1.304454p+0f}},
    };
    for (const Case& c : cases)
        ExpectBits(ProportionalNavigationCommand(c.pm, c.vm, c.pt, c.vt, c.N, c.limit, 100), c.want, "PN");
}

// u1, u2 normalised legs; g = (pathN / tTurnIn^2) |(tTurnIn speed u1) x u2|; theta from the
// clamped arc cosine in degrees, then tan(theta / 2) in radians.
TEST(ExactFormulas, TurnRadiusAndTurnInDistance) {
    PathFollowParams p;  // tTurnIn 0.5, pathN 4, cap 100
    struct Case {
        Vector3 a, b, c;
        float speed, margin, radius, distance;
    } cases[] = {
        {{0, 0, -1000}, {0, 0, 0}, {1000, 0, 0}, 100, 0, 100, 140},
        {{0, 0, 0}, {200, 0, 0}, {260, 0, 103.92f}, 57, 0, 0x1.03eb86p+5f, 0x1.a42cf6p+4f},
        {{0, 0, 0}, {200, 0, 0}, {120, 5, 150}, 83, 0.3f, 0x1.138f5cp+6f, 200},
    };
    for (const Case& c : cases) {
        p.m_turnMarginSimple = c.margin;
        EXPECT_EQ(PathTurnRadius(c.a, c.b, c.c, c.speed, p), c.radius) << c.speed;
        EXPECT_EQ(PathTurnInDistance(c.a, c.b, &c.c, c.speed, p), c.distance) << c.speed;
    }
}

// (pathN / d) (V x (l x V)) toward the aim point ahead of the foot on a straight two-waypoint
// path, with l = normalise(r) and d = |r|.
TEST(ExactFormulas, PathCommand) {
    const Vector3 wp[] = {{0, 0, 0}, {100, 0, 0}};
    auto pos = [&](int i, Vector3& out) {
        out = wp[i];
        return true;
    };
    struct Case {
        Vector3 pm, v;
        bool limit;
        Vector3 want;
    } cases[] = {
        {{30, 0, -7}, {20, 0, 3}, true, {-0x1.166ba8p+3f, 0, 0x1.d008c4p+5f}},
        {{30, 2, -7}, {20, 1.5f, 3}, false, {-0x1.940fbp+2f, -0x1.d9e0c4p+4f, 0x1.c72fecp+5f}},
    };
    for (const Case& c : cases) {
        PathFollowParams p;
        p.m_limitAcceleration = c.limit;
        PathFollowState st;
        auto r = PathFollowCommand(2, pos, c.pm, c.v, p, st);
        ASSERT_TRUE(r);
        ExpectBits(r->command, c.want, "path");
    }
}

// The finite difference divides by the time step (it does not multiply by its reciprocal).
class ExactEstimator : public korvath::test::EngineTest {};

TEST_F(ExactEstimator, FiniteDifferenceVelocity) {
    struct Case {
        Vector3 from, to, want;
    } cases[] = {
        {{0, 0, 0}, {5, -3, 7.7f}, {0x1.f4p+7f, -0x1.2cp+7f, 0x1.81p+8f}},
        {{1.5f, 2.25f, -3}, {1.6f, 2.2f, -2.9f}, {0x1.400006p+2f, -0x1.3fffecp+1f, 0x1.3fffecp+2f}},
    };
    for (const Case& c : cases) {
        engine::GameObject* go = engine::GameObject::Create("plain");
        go->transform()->SetPosition(c.from);
        auto e = Orvane::KinematicEstimator::Create(go);
        ASSERT_TRUE(e);
        ASSERT_EQ(e->lastTime(), 0.0f);
        go->transform()->SetPosition(c.to);
        ASSERT_TRUE(e->UpdateStateAt(0.02f));
        ExpectBits(*e->GetVel(), c.want, "velocity");
    }
}

}  // namespace
