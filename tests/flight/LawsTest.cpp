#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "flight/InterceptCheck.h"
#include "flight/PathFollowLaw.h"
#include "flight/ProportionalNavigationLaw.h"

using engine::Vector3;
using namespace Orvane::Steerwise;

namespace {

TEST(ProportionalNavigationLaw, WorkedExampleSteersTowardTheTargetsDrift) {
    Vector3 a = ProportionalNavigationCommand({0, 0, 0}, {100, 0, 0}, {1000, 0, 0}, {0, 0, 10}, 4, true, 100);
    EXPECT_NEAR(a.x, 0, 1e-5);
    EXPECT_NEAR(a.y, 0, 1e-5);
    EXPECT_NEAR(a.z, 4 * std::sqrt(100.0f * 100 + 10 * 10) * 0.01f, 1e-4);
    EXPECT_NEAR(a.z, 4.02f, 0.005f);
    // Perpendicular to the missile's velocity: it steers, never changes speed.
    EXPECT_NEAR(Vector3::Dot(a, {1, 0, 0}), 0, 1e-5);
}

TEST(ProportionalNavigationLaw, DegenerateGeometriesGiveZero) {
    // Collision course: relative velocity along the line of sight.
    EXPECT_EQ(ProportionalNavigationCommand({0, 0, 0}, {0, 0, 50}, {0, 0, 500}, {0, 0, -20}, 4, true, 100), Vector3());
    // Target at the missile's position.
    EXPECT_EQ(ProportionalNavigationCommand({1, 2, 3}, {0, 0, 50}, {1, 2, 3}, {9, 0, 0}, 4, true, 100), Vector3());
    // Missile at rest.
    EXPECT_EQ(ProportionalNavigationCommand({0, 0, 0}, {0, 0, 0}, {100, 0, 0}, {0, 0, 30}, 4, true, 100), Vector3());
}

TEST(ProportionalNavigationLaw, LimitAppliesOnlyWhenEnabled) {
    // Raw magnitude 4 * |vr| * |omega x u|: target close and crossing fast.
    Vector3 raw = ProportionalNavigationCommand({0, 0, 0}, {100, 0, 0}, {100, 0, 0}, {0, 0, 50}, 4, false, 100);
    ASSERT_GT(raw.Magnitude(), 100.0f);
    Vector3 capped = ProportionalNavigationCommand({0, 0, 0}, {100, 0, 0}, {100, 0, 0}, {0, 0, 50}, 4, true, 100);
    EXPECT_NEAR(capped.Magnitude(), 100.0f, 1e-3f);
    EXPECT_NEAR(Vector3::Dot(capped.Normalized(), raw.Normalized()), 1.0f, 1e-6f);
}

TEST(PathFollowLaw, TurnInDistanceOfCorners) {
    PathFollowParams p;  // tTurnIn 0.5, pathN 4, limit on, maxAcc 100
    const Vector3 a{0, 0, -1000}, b{0, 0, 0};
    const Vector3 right{1000, 0, 0}, ahead{0, 0, 1000}, back{0, 0, -500};
    // Right angle at 100 units/s: g = 800, R = max(12.5, 100) = 100, theta = 90, D = 1.4 * 100.
    EXPECT_NEAR(PathTurnRadius(a, b, right, 100, p), 100.0f, 1e-3f);
    EXPECT_NEAR(PathTurnInDistance(a, b, &right, 100, p), 140.0f, 1e-3f);
    // Without the cap, R = speed^2 / g = 12.5.
    PathFollowParams unl = p;
    unl.m_limitAcceleration = false;
    EXPECT_NEAR(PathTurnRadius(a, b, right, 100, unl), 12.5f, 1e-4f);
    // Straight continuation: g = 0, R is the largest finite value and D the segment length.
    EXPECT_EQ(PathTurnRadius(a, b, ahead, 100, unl), std::numeric_limits<float>::max());
    EXPECT_NEAR(PathTurnInDistance(a, b, &ahead, 100, p), 1000.0f, 1e-3f);
    // Hairpin: theta = 0, t = 0, D the segment length as well.
    EXPECT_NEAR(PathTurnInDistance(a, b, &back, 100, p), 1000.0f, 1e-3f);
    // No following waypoint: the segment length.
    EXPECT_NEAR(PathTurnInDistance(a, b, nullptr, 100, p), 1000.0f, 1e-3f);
    // Margin factor: F(-1) = 0 -> never early, F(1) = 5.
    EXPECT_FLOAT_EQ(PathTurnMarginFactor(-1), 0.0f);
    EXPECT_FLOAT_EQ(PathTurnMarginFactor(0), 1.4f);
    EXPECT_FLOAT_EQ(PathTurnMarginFactor(1), 5.0f);
    PathFollowParams m = p;
    m.m_turnMarginSimple = -1;
    EXPECT_EQ(PathTurnInDistance(a, b, &right, 100, m), 0.0f);
    m.m_turnMarginSimple = 1;
    EXPECT_NEAR(PathTurnInDistance(a, b, &right, 100, m), 500.0f, 1e-2f);
}

// A look-ahead time of zero or below goes through the written formula as it stands:
// g = (pathN / tTurnIn^2) |(tTurnIn speed u1) x u2| is 0/0 at zero (no finite radius, so the
// segment length), and positive at -0.5 (its square is what divides), as at +0.5.
TEST(PathFollowLaw, TurnInWithANonPositiveLookAheadTime) {
    const Vector3 a{0, 0, -1000}, b{0, 0, 0}, right{1000, 0, 0};
    struct Case {
        float tTurnIn, radius, distance;
    } cases[] = {
        {0.5f, 100.0f, 140.0f},
        {0.0f, std::numeric_limits<float>::max(), 1000.0f},
        {-0.5f, 100.0f, 140.0f},
    };
    for (const Case& c : cases) {
        PathFollowParams p;
        p.m_tTurnIn = c.tTurnIn;
        EXPECT_EQ(PathTurnRadius(a, b, right, 100, p), c.radius) << c.tTurnIn;
        EXPECT_NEAR(PathTurnInDistance(a, b, &right, 100, p), c.distance, 1e-3f) << c.tTurnIn;
    }
}

// A point mass at constant speed steered by the law, like a body with a constant-speed motor.
struct PointMass {
    Vector3 pos, vel;
    void Step(Vector3 acc, float dt, float speed) {
        vel = (vel + acc * dt).Normalized() * speed;
        pos += vel * dt;
    }
};

std::vector<int> FlyPath(const std::vector<Vector3>& wp, PathFollowParams p, PointMass body, int steps, float speed,
                         PathFollowState& st, float* maxOffPath = nullptr) {
    std::vector<int> events;
    auto pos = [&](int i, Vector3& out) {
        out = wp[static_cast<size_t>(i)];
        return true;
    };
    for (int i = 0; i < steps; ++i) {
        auto r = PathFollowCommand(static_cast<int>(wp.size()), pos, body.pos, body.vel, p, st);
        EXPECT_TRUE(r.has_value());
        if (r->raiseEvent) events.push_back(r->waypoint);
        r->Commit(st);
        EXPECT_LE(r->command.Magnitude(), p.m_maxAcceleration * 1.0001f);
        body.Step(r->command, 0.02f, speed);
        if (maxOffPath) *maxOffPath = std::max(*maxOffPath, std::fabs(body.pos.y));
    }
    return events;
}

TEST(PathFollowLaw, LoopedSquareRaisesEverySegmentInOrder) {
    std::vector<Vector3> square{{0, 0, 0}, {200, 0, 0}, {200, 0, 200}, {0, 0, 200}};
    PathFollowParams p;
    p.m_loopPath = true;
    PathFollowState st;
    // 1.5 laps at 40 units/s: 800 units per lap, 20 s per lap.
    auto events = FlyPath(square, p, {{-20, 0, 0}, {40, 0, 0}}, 1500, 40, st);
    ASSERT_GE(events.size(), 6u);
    std::vector<int> head(events.begin(), events.begin() + 6);
    EXPECT_EQ(head, (std::vector<int>{0, 1, 2, 3, 0, 1}));
    EXPECT_FALSE(st.m_firstLoop);
}

TEST(PathFollowLaw, OpenPathStaysOnTheLastSegmentAndFirstCallRaisesTheStart) {
    std::vector<Vector3> legs{{0, 0, 0}, {300, 0, 0}, {300, 0, 300}};
    PathFollowParams p;
    PathFollowState st;
    auto events = FlyPath(legs, p, {{0, 0, -30}, {40, 0, 0}}, 1500, 40, st);
    EXPECT_EQ(events, (std::vector<int>{0, 1}));
    EXPECT_EQ(st.m_lastWaypoint, 1);
}

TEST(PathFollowLaw, MarginMinusOneMovesOnOnlyPastTheCorner) {
    std::vector<Vector3> legs{{0, 0, 0}, {400, 0, 0}, {400, 0, 400}};
    auto pos = [&](int i, Vector3& out) {
        out = legs[static_cast<size_t>(i)];
        return true;
    };
    for (float margin : {-1.0f, 0.0f}) {
        PathFollowParams p;
        p.m_turnMarginSimple = margin;
        PathFollowState st;
        // 100 units before the corner, flying along the first leg at 100 units/s (D would be 140).
        auto r = PathFollowCommand(3, pos, {300, 0, 0}, {100, 0, 0}, p, st);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->waypoint, margin < 0 ? 0 : 1) << margin;
    }
    // With margin -1 the working polyline still switches once the body is past the corner.
    PathFollowParams p;
    p.m_turnMarginSimple = -1;
    PathFollowState st;
    auto r = PathFollowCommand(3, pos, {405, 0, 100}, {0, 0, 100}, p, st);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->waypoint, 1);
}

TEST(PathFollowLaw, EntryAimsAtTheFirstWaypointAndRestAndLostWaypointsAreHandled) {
    std::vector<Vector3> legs{{0, 0, 0}, {100, 0, 0}};
    auto pos = [&](int i, Vector3& out) {
        out = legs[static_cast<size_t>(i)];
        return true;
    };
    PathFollowParams p;
    p.m_limitAcceleration = false;
    PathFollowState st;
    // Body well before the first waypoint, off to the side: the foot is moved onto waypoint 0,
    // so the aim point is 0 + u * s * tTurnIn = (5, 0, 0); the command pulls toward +z... toward it.
    auto r = PathFollowCommand(2, pos, {-50, 0, -50}, {10, 0, 0}, p, st);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->raiseEvent);
    Vector3 l = (Vector3{5, 0, 0} - Vector3{-50, 0, -50}).Normalized();
    float d = (Vector3{5, 0, 0} - Vector3{-50, 0, -50}).Magnitude();
    Vector3 v{10, 0, 0};
    Vector3 expected = Vector3::Cross(v, Vector3::Cross(l, v)) * (4.0f / d);
    EXPECT_NEAR(r->command.z, expected.z, 1e-4f);
    EXPECT_NEAR(r->command.x, 0, 1e-5f);
    EXPECT_TRUE(st.m_firstSample) << "recorded only by Commit, after the event";
    r->Commit(st);
    // Second call: no change, no event.
    r = PathFollowCommand(2, pos, {-50, 0, -50}, {10, 0, 0}, p, st);
    EXPECT_FALSE(r->raiseEvent);
    // Body at rest: zero command.
    r = PathFollowCommand(2, pos, {-50, 0, -50}, {0, 0, 0}, p, st);
    EXPECT_EQ(r->command, Vector3());
    // Empty path: zero, no event.
    PathFollowState fresh;
    auto none = PathFollowCommand(0, pos, {}, {1, 0, 0}, p, fresh);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->raiseEvent);
    EXPECT_EQ(none->command, Vector3());
    // A waypoint that cannot be read abandons the step.
    auto gone = [&](int i, Vector3& out) {
        if (i == 1) return false;
        out = legs[static_cast<size_t>(i)];
        return true;
    };
    PathFollowState st2;
    EXPECT_FALSE(PathFollowCommand(2, gone, {0, 0, -5}, {10, 0, 0}, p, st2).has_value());
    EXPECT_TRUE(st2.m_firstSample);
}

TEST(InterceptTracker, ClosestApproachVerdicts) {
    struct Case {
        float miss;
        InterceptVerdict verdict;
        bool event;
    } cases[] = {{0.8f, InterceptVerdict::InRange, true}, {1.5f, InterceptVerdict::OutsideRange, false}};
    for (const auto& c : cases) {
        InterceptTracker t;
        // Body flies along +x at 10 units/s past a stationary target offset by `miss` in z; the
        // target sits between two samples (x = 47.5), so the closest approach is inside a step.
        Vector3 target{47.5f, 0, c.miss};
        int verdicts = 0, events = 0;
        InterceptVerdict seen = InterceptVerdict::None;
        for (int i = 0; i <= 100; ++i) {
            Vector3 pm{i * 5.0f, 0, 0};
            auto r = t.Check(target, {}, pm, {10, 0, 0}, false, 1.0f);
            if (r.verdict != InterceptVerdict::None) {
                ++verdicts;
                seen = r.verdict;
                EXPECT_EQ(i, 10) << "verdict in the step where k turns non-negative";
            }
            events += r.raiseEvent;
        }
        EXPECT_EQ(verdicts, 1);
        EXPECT_EQ(seen, c.verdict) << c.miss;
        EXPECT_EQ(events, c.event ? 1 : 0);
    }
}

TEST(InterceptTracker, EventOnceAndNoVerdictWhenDone) {
    InterceptTracker t;
    auto pass = [&](bool done) {
        InterceptVerdict v = InterceptVerdict::None;
        int events = 0;
        for (int i = 0; i <= 20; ++i) {
            auto r = t.Check({0, 0, 0.1f}, {}, {-10.0f + i, 0, 0}, {1, 0, 0}, done, 1.0f);
            if (r.verdict != InterceptVerdict::None) v = r.verdict;
            events += r.raiseEvent;
        }
        // Turn back toward the target for another pass.
        for (int i = 0; i <= 20; ++i) {
            auto r = t.Check({0, 0, 0.1f}, {}, {10.0f - i, 0, 0}, {-1, 0, 0}, done, 1.0f);
            if (r.verdict != InterceptVerdict::None) v = r.verdict;
            events += r.raiseEvent;
        }
        return std::pair{v, events};
    };
    auto [v1, e1] = pass(false);
    EXPECT_EQ(v1, InterceptVerdict::InRange);
    EXPECT_EQ(e1, 1);  // two in-range passes, one event
    EXPECT_TRUE(t.m_hasHit);
    InterceptTracker t2;
    t = t2;
    auto [v2, e2] = pass(true);
    EXPECT_EQ(v2, InterceptVerdict::None);
    EXPECT_EQ(e2, 0);
}

}  // namespace
