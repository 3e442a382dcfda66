#include <gtest/gtest.h>

#include <algorithm>

#include "FlightTestSupport.h"
#include "flight/BodyState.h"
#include "flight/FlightClock.h"
#include "flight/KinematicEstimator.h"
#include "flight/MissileGuidance.h"
#include "flight/PathFollow.h"
#include "flight/ProportionalNavigation.h"
#include "flight/ThrustControl.h"

using namespace flighttest;
using engine::LogLevel;
using Orvane::KinematicEstimator;
using namespace Orvane::Steerwise;
using Settings = MissileGuidance::GuidanceSettings;

namespace {

class Estimator : public FlightTest {};

TEST_F(Estimator, InvalidObjectLogsAndGivesNothing) {
    EXPECT_EQ(KinematicEstimator::Create(nullptr), nullptr);
    GameObject* gone = GameObject::Create("gone");
    engine::DestroyImmediate(gone);
    // A destroyed object is refused just like a null pointer, and each refusal logs the message
    // once, hence the count of 2.
    EXPECT_EQ(KinematicEstimator::Create(gone), nullptr);
    EXPECT_EQ(log.Count("A valid object must be provided when instantiating kinematic estimator."), 2);
}

TEST_F(Estimator, FiniteDifferenceWithoutBodySampledOncePerClockValue) {
    GameObject* go = GameObject::Create("plain");
    auto e = KinematicEstimator::Create(go);
    ASSERT_TRUE(e);
    const float t0 = e->lastTime();
    go->transform()->SetPosition({5, 0, 0});
    ASSERT_TRUE(e->UpdateStateAt(t0 + 0.02f));
    EXPECT_NEAR(e->GetVel()->x, 250.0f, 0.01f);  // the clock has not moved since: same sample
    // A second query at the same clock value does not sample again.
    go->transform()->SetPosition({100, 0, 0});
    EXPECT_TRUE(e->UpdateStateAt(t0 + 0.02f));
    EXPECT_EQ(*e->GetPos(), Vector3(5, 0, 0));
    EXPECT_EQ(e->lastAcceleration(), Vector3());  // first sample: no acceleration
    // Gone object: no new sample can be taken, and the caller abandons its step.
    engine::DestroyImmediate(go);
    EXPECT_FALSE(e->UpdateStateAt(t0 + 0.04f));
    EXPECT_EQ(e->lastTime(), t0 + 0.02f);
}

// The clock is looked at first: within the step of the last sample the estimator answers with
// that sample, whether or not the object still exists; a new sample due on a gone object
// gives nothing.
TEST_F(Estimator, QueriesWithinTheSampledStepSurviveTheObject) {
    GameObject* go = MakeBody("T", {1, 2, 3}, {4, 0, 0});
    engine.Step();
    auto e = KinematicEstimator::Create(go);
    ASSERT_TRUE(e);
    engine.Step();
    ASSERT_TRUE(e->GetPos().has_value());
    const Vector3 pos = *e->GetPos(), vel = *e->GetVel();
    engine::DestroyImmediate(go);
    ASSERT_TRUE(e->GetPos().has_value());
    ASSERT_TRUE(e->GetVel().has_value());
    EXPECT_EQ(*e->GetPos(), pos);
    EXPECT_EQ(*e->GetVel(), vel);
    Vector3 p, v;
    EXPECT_TRUE(e->GetState(p, v));
    engine.Step();
    EXPECT_FALSE(e->GetPos().has_value());
    EXPECT_FALSE(e->GetVel().has_value());
    EXPECT_FALSE(e->GetState(p, v));
}

TEST_F(Estimator, UsesTheBodyVelocityAndFallsBackWhenItIsRemoved) {
    GameObject* go = MakeBody("body", {0, 0, 0}, {0, 0, 7});
    auto e = KinematicEstimator::Create(go);
    ASSERT_TRUE(e);
    // The transform has not moved, so 7 can only come from the body and not from a difference of
    // positions.
    EXPECT_NEAR(e->GetVel()->z, 7.0f, 1e-5f);
    float t = e->lastTime();
    engine::DestroyImmediate(go->GetComponent<Rigidbody>());
    go->transform()->SetPosition({1, 0, 0});
    ASSERT_TRUE(e->UpdateStateAt(t + 0.5f));
    // With the body gone the velocity is the position change over time: 1 unit in 0.5 s gives 2.
    // The z part drops to 0 because the position did not change in z, although the body had
    // reported 7.
    EXPECT_NEAR(e->GetVel()->x, 2.0f, 1e-4f);
    EXPECT_NEAR(e->GetVel()->z, 0.0f, 1e-4f);
}

class Guidance : public FlightTest {};

TEST_F(Guidance, SettingsWaypointAccess) {
    Settings s;
    EXPECT_EQ(s.m_maxAcceleration, 100.0f);
    EXPECT_EQ(s.m_N, 4.0f);
    EXPECT_EQ(s.m_tTurnIn, 0.5f);
    EXPECT_FALSE(s.GetPathPos(0).has_value());
    // The looping form wraps its index by the number of waypoints, so an empty path needs its own
    // answer.
    EXPECT_FALSE(s.GetPathPosLoop(3).has_value());
    GameObject* w[3];
    for (int i = 0; i < 3; ++i) {
        w[i] = GameObject::Create("wp");
        w[i]->transform()->SetPosition({static_cast<float>(i), 0, 0});
        s.m_pathObjs.emplace_back(w[i]);
    }
    // Index 5 wraps round three waypoints to 2.
    EXPECT_EQ(*s.GetPathPosLoop(5), Vector3(2, 0, 0));
    const auto* first = &s.GetPathPositions();
    EXPECT_EQ(first->size(), 3u);
    engine::DestroyImmediate(w[1]);
    const auto& again = s.GetPathPositions();
    // Both calls return the same vector, refilled. A reference kept from an earlier call therefore
    // sees the new contents, and its size may have shrunk.
    EXPECT_EQ(&again, first);
    ASSERT_EQ(again.size(), 2u);
    // The position list leaves out destroyed waypoints and closes the gap, so its index 1 is now
    // the third waypoint. GetPathPos still counts the original slots and finds nothing in slot 1,
    // so the two kinds of index must not be mixed.
    EXPECT_EQ(again[1], Vector3(2, 0, 0));
    EXPECT_FALSE(s.GetPathPos(1).has_value());
    EXPECT_FALSE(s.GetPathPos(3).has_value());
}

TEST_F(Guidance, FactoryPicksTheLawAndReportsBadInput) {
    GameObject* m = MakeBody("M1", {});
    Settings s;
    auto pn = MissileGuidance::GetNewInstance(m, &s);
    ASSERT_TRUE(pn);
    EXPECT_NE(dynamic_cast<ProportionalNavigation*>(pn.get()), nullptr);
    EXPECT_TRUE(log.Contains("A valid target object must be provided when instantiating PN. (missile obj: M1)",
                             LogLevel::Error));
    // With no target the first command is abandoned, not a crash.
    EXPECT_FALSE(pn->GetCommand().has_value());

    s.m_targetType = MissileGuidance::TargetType::PATH;
    auto pf = MissileGuidance::GetNewInstance(m, &s);
    ASSERT_TRUE(pf);
    EXPECT_FALSE(pf->AimingForTarget());

    log.Clear();
    EXPECT_EQ(MissileGuidance::GetNewInstance(nullptr, &s), nullptr);
    EXPECT_TRUE(
        log.Contains("A valid missile object must be provided when instantiating missile guidance", LogLevel::Error));
    EXPECT_EQ(MissileGuidance::GetNewInstance(m, nullptr), nullptr);
    EXPECT_TRUE(log.Contains("Valid settings must be provided whn instantiating missile guidance", LogLevel::Error));

    log.Clear();
    s.m_targetType = MissileGuidance::TargetType::TARGET;
    s.m_guidanceType = static_cast<MissileGuidance::GuidanceType>(3);
    EXPECT_NE(dynamic_cast<ProportionalNavigation*>(MissileGuidance::GetNewInstance(m, &s).get()), nullptr);
    EXPECT_TRUE(log.Contains("Missing handling of guidance type 3", LogLevel::Error));
}

// A law with a fixed command, to see what the shared cycle does with it.
class FixedLaw final : public MissileGuidance {
public:
    FixedLaw(GameObject* m, GuidanceSettings* s) : MissileGuidance(m, s) {}
    using MissileGuidance::GetCommand;
    std::optional<Vector3> GetCommand(const BodyState&) override { return cmd; }
    std::optional<Vector3> cmd;
};

TEST_F(Guidance, CycleCapsAt1000AndDoControlFalseAppliesNothing) {
    GameObject* m = MakeBody("M", {}, {0, 0, 10});
    Settings s;
    s.m_limitAcceleration = false;
    FixedLaw law(m, &s);
    law.cmd = Vector3(1500, 0, 0);
    bool control = false;
    m->AddComponent<FixedHook>()->fn = [&] { law.CommandMissile(control); };
    engine.RunFrames(3);  // at least one fixed step without control
    EXPECT_TRUE(law.firstCommand());
    EXPECT_EQ(law.lastTime(), 0.0f);
    auto* rb = m->GetComponent<Rigidbody>();
    EXPECT_NEAR(rb->velocity().x, 0.0f, 1e-4f);
    EXPECT_EQ(rb->rotation(), Quaternion::Identity());  // no command yet: the nose keeps still

    control = true;
    uint64_t steps = engine.clock().fixedStepCount;
    while (engine.clock().fixedStepCount == steps) engine.Step();
    EXPECT_FALSE(law.firstCommand());
    EXPECT_NEAR(law.currentCommand().Magnitude(), 1000.0f, 1e-2f);
    EXPECT_NEAR(law.currentCommand().x, 1000.0f, 1e-2f);
    EXPECT_GT(rb->velocity().x, 19.0f);  // 1000 units/s^2 over one 0.02 s step
    EXPECT_LT(rb->velocity().x, 21.0f * (engine.clock().fixedStepCount - steps));

    // An abandoned command applies nothing and reports it.
    law.cmd.reset();
    EXPECT_FALSE(law.CommandMissile(true));
}

// Nothing of the cycle runs after the law gave no command: no turn, no acceleration, and the
// state of the last applied command stays.
TEST_F(Guidance, AnAbandonedCycleNeitherTurnsNorAccelerates) {
    GameObject* m = MakeBody("M", {}, {10, 0, 0});
    Settings s;
    FixedLaw law(m, &s);
    BodyState body = BodyState::Of({}, {10, 0, 0}, Quaternion::Identity(), 1.0f);
    law.cmd = Vector3(0, 5, 0);
    auto first = law.Steer(body, true);
    EXPECT_TRUE(first.commanded && first.turn && first.accelerate);
    law.cmd.reset();
    body.now = 1.2f;  // long enough for a full snap onto the velocity
    auto r = law.Steer(body, true);
    EXPECT_FALSE(r.commanded);
    EXPECT_FALSE(r.turn);
    EXPECT_FALSE(r.accelerate);
    EXPECT_EQ(law.lastTime(), 1.0f);
    EXPECT_EQ(law.currentCommand(), Vector3(0, 5, 0));
}

// The attitude step: the engine's normalised interpolation from the current attitude toward the
// look rotation of the velocity (up +y), with blend factor (time since the last applied
// command) / 0.1 s: 20 % per 0.02 s step, growing while no command is applied, a snap at 0.1 s.
TEST_F(Guidance, AttitudeBlendsTwentyPercentPerStepAndSnapsAfterATenthOfASecond) {
    GameObject* m = MakeBody("M", {}, {10, 0, 0});
    Settings s;
    FixedLaw law(m, &s);
    law.cmd = Vector3();
    const Quaternion start = Quaternion::Euler(0, 30, 0);
    const Vector3 v{3, 4, 12};
    const Quaternion look = Quaternion::LookRotation(v, Vector3::Up());
    BodyState body = BodyState::Of({}, v, start, 0.0f);
    // Before any command was applied the nose keeps its attitude.
    auto r = law.Steer(body, true);
    ASSERT_TRUE(r.turn);
    EXPECT_EQ(r.rotation, start);
    // 0.05 s after the applied command: exactly half way, by the engine's interpolation.
    body.now = 0.05f;
    r = law.Steer(body, false);
    EXPECT_EQ(r.rotation, Quaternion::Lerp(start, look, 0.5f));
    EXPECT_FALSE(r.accelerate);
    EXPECT_EQ(law.lastTime(), 0.0f) << "doControl false changes no state";
    // Without control the factor keeps growing with the time since the last applied command.
    for (int k = 1; k <= 4; ++k) {
        body.now = 0.02f * static_cast<float>(k);
        Quaternion q = law.Steer(body, false).rotation;
        Quaternion want = Quaternion::Lerp(start, look, 0.2f * static_cast<float>(k));
        EXPECT_LT(std::fabs(Quaternion::Dot(q, want) - 1.0f), 1e-6f) << k;
        EXPECT_GT(Quaternion::Angle(q, start), 0.0f);
    }
    body.now = 0.1001f;
    EXPECT_LT(Quaternion::Angle(law.Steer(body, false).rotation, look), 1e-3f);
    body.now = 0.3f;
    EXPECT_EQ(law.Steer(body, false).rotation, Quaternion::Lerp(start, look, 1.0f));
    // At rest nothing is turned.
    body.SetVelocity(Vector3::Zero());
    EXPECT_FALSE(law.Steer(body, true).turn);
}

// The same bits as the engine's look rotation and normalised interpolation, for attitudes and
// velocities all round (vertical ones included) and blend factors from 0 to past 1.
TEST_F(Guidance, AttitudeIsTheEnginesLookRotationAndInterpolationBitForBit) {
    GameObject* m = MakeBody("M", {}, {10, 0, 0});
    Settings s;
    FixedLaw law(m, &s);
    law.cmd = Vector3();
    BodyState first = BodyState::Of({}, {1, 0, 0}, Quaternion::Identity(), 0.0f);
    law.Steer(first, true);  // a command applied at t = 0
    engine::RandomGenerator g(5);
    auto r = [&] { return g.RangeFloat(-1, 1); };
    std::vector<Vector3> velocities{{0, 5, 0}, {0, -3, 0}, {0, 0, 2}, {1e-4f, 7, 0}};
    for (int i = 0; i < 2000; ++i) velocities.push_back(Vector3{r(), r(), r()} * g.RangeFloat(0.01f, 300));
    for (size_t i = 0; i < velocities.size(); ++i) {
        const Vector3 v = velocities[i];
        const Quaternion current = Quaternion::Euler(r() * 180, r() * 180, r() * 180);
        const float now = g.RangeFloat(0.001f, 0.15f);
        BodyState body = BodyState::Of({}, v, current, now);
        auto res = law.Steer(body, false);
        ASSERT_TRUE(res.turn);
        const Quaternion want =
            Quaternion::Lerp(current, Quaternion::LookRotation(v, Vector3::Up()), std::clamp(now / 0.1f, 0.0f, 1.0f));
        ASSERT_EQ(res.rotation, want) << "case " << i;
    }
}

TEST_F(Guidance, NoseBlendsTowardTheVelocity) {
    GameObject* m = MakeBody("M", {}, {10, 0, 0});
    Settings s;
    FixedLaw law(m, &s);
    law.cmd = Vector3();
    m->AddComponent<FixedHook>()->fn = [&] { law.CommandMissile(true); };
    auto* rb = m->GetComponent<Rigidbody>();
    // The nose starts along +z and the velocity points along +x, so the angle between them begins
    // at 90 degrees.
    float prev = 90.0f;
    for (int i = 0; i < 30; ++i) {
        uint64_t steps = engine.clock().fixedStepCount;
        while (engine.clock().fixedStepCount == steps) engine.Step();
        float off = Vector3::Angle(rb->rotation() * Vector3::Forward(), {1, 0, 0});
        // The turn may not overshoot or swing back: the angle has to shrink or hold at every
        // sample, give or take rounding.
        EXPECT_LE(off, prev + 1e-3f);
        prev = off;
    }
    EXPECT_LT(prev, 1.0f);
    // A body at rest keeps its rotation.
    GameObject* rest = MakeBody("R", {}, {}, Quaternion::Euler(0, 30, 0));
    FixedLaw still(rest, &s);
    // Zero velocity gives no direction to turn to, so even a full cycle has to leave the 30 degree
    // yaw alone.
    still.cmd = Vector3();
    rest->AddComponent<FixedHook>()->fn = [&] { still.CommandMissile(true); };
    engine.RunFrames(10);
    EXPECT_LT(Quaternion::Angle(rest->GetComponent<Rigidbody>()->rotation(), Quaternion::Euler(0, 30, 0)), 0.01f);
}

// The whole attitude, roll included, settles on the look rotation with +y up, for headings in
// every octant and for a vertical flight (where that rotation has its own rule).
TEST_F(Guidance, NoseSettlesOnTheLookRotationOfTheVelocity) {
    // Straight down is parallel to the up vector and the last entry is almost parallel to it,
    // which covers both sides of the vertical rule.
    const Vector3 velocities[] = {{-10, 0, 0}, {0, 0, -10}, {3, -8, -2}, {0, 9, 1},
                                  {-5, 2, -5}, {7, 0, 7},   {0, -10, 0}, {1e-3f, 12, -1e-3f}};
    Settings s;
    for (Vector3 v : velocities) {
        GameObject* m = MakeBody("M", {}, v);
        FixedLaw law(m, &s);
        law.cmd = Vector3();
        m->AddComponent<FixedHook>()->fn = [&] { law.CommandMissile(true); };
        engine.RunFrames(80);
        Quaternion want = Quaternion::LookRotation(v, Vector3::Up());
        // The angle between whole rotations also exposes a wrong roll, which comparing forward
        // vectors would miss.
        EXPECT_LT(Quaternion::Angle(m->GetComponent<Rigidbody>()->rotation(), want), 0.05f)
            << "velocity " << v.x << ", " << v.y << ", " << v.z;
        // The hook refers to the law declared in this iteration, so the body has to go before that
        // law leaves scope.
        engine::DestroyImmediate(m);
    }
}

TEST_F(Guidance, SingleWaypointIsDoubledAndSteeredAt) {
    GameObject* m = MakeBody("M", {}, {0, 0, 20});
    GameObject* w = GameObject::Create("W");
    w->transform()->SetPosition({50, 0, 50});
    Settings s;
    s.m_targetType = MissileGuidance::TargetType::PATH;
    s.m_pathObjs.emplace_back(w);
    auto g = MissileGuidance::GetNewInstance(m, &s);
    std::vector<int> events;
    // The listener is added before the first command because that command already raises the event
    // for waypoint 0.
    g->m_eventNextWayPoint.AddListener([&](int i) { events.push_back(i); });
    auto cmd = g->GetCommand();
    ASSERT_TRUE(cmd);
    // The doubling is done in the caller's settings, so one entry in m_pathObjs now counts as two.
    EXPECT_EQ(s.PathCount(), 2);
    // The missile flies along +z and the waypoint lies ahead to the +x side, so the command has to
    // have a positive x part.
    EXPECT_GT(cmd->x, 0.0f);  // toward the waypoint
    EXPECT_EQ(events, std::vector<int>{0});
    Vector3 pos, vel;
    ASSERT_TRUE(g->GetTargetState(pos, vel));
    EXPECT_EQ(pos, Vector3(50, 0, 50));
    // A waypoint that disappears abandons the step.
    engine::DestroyImmediate(w);
    EXPECT_FALSE(g->GetCommand().has_value());
}

// A path law's settings over three waypoints with a right-angle corner at (400, 0, 0).
Settings CornerPath() {
    Settings s;
    s.m_targetType = MissileGuidance::TargetType::PATH;
    for (Vector3 c : {Vector3{0, 0, 0}, Vector3{400, 0, 0}, Vector3{400, 0, 400}}) {
        GameObject* w = GameObject::Create("wp");
        w->transform()->SetPosition(c);
        s.m_pathObjs.emplace_back(w);
    }
    return s;
}

// The waypoint event is raised before the law records the new segment: a listener still sees
// the segment (and the first-sample flag) of before the change.
TEST_F(Guidance, WaypointListenersSeeTheStateBeforeTheChange) {
    GameObject* m = MakeBody("M", {300, 0, 0}, {100, 0, 0});
    Settings s = CornerPath();
    auto g = MissileGuidance::GetNewInstance(m, &s);
    auto* pf = dynamic_cast<PathFollow*>(g.get());
    ASSERT_NE(pf, nullptr);
    struct Seen {
        int arg, lastWaypoint;
        bool firstSample;
    };
    std::vector<Seen> seen;
    pf->m_eventNextWayPoint.AddListener([&](int i) { seen.push_back({i, pf->lastWaypoint(), pf->firstSample()}); });
    // 100 units before a right-angle corner at 100 units/s: inside the turn-in distance (140),
    // so the first command already moves on to segment 1.
    ASSERT_TRUE(pf->GetCommand().has_value());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].arg, 1);
    EXPECT_EQ(seen[0].lastWaypoint, 0);
    EXPECT_TRUE(seen[0].firstSample);
    EXPECT_EQ(pf->lastWaypoint(), 1);
    EXPECT_FALSE(pf->firstSample());
}

// A waypoint listener that turns the body and changes its velocity: the law's turn for that
// step blends from the body as the listener left it, not from the state read before.
TEST_F(Guidance, TurnAfterAWaypointEventStartsFromTheBodyTheListenerLeft) {
    GameObject* m = MakeBody("M", {100, 0, 0}, {100, 0, 0});
    auto* rb = m->GetComponent<Rigidbody>();
    Settings s = CornerPath();
    auto g = MissileGuidance::GetNewInstance(m, &s);
    ASSERT_TRUE(g);
    NextFixedStep();
    BodyState first = BodyState::Read(*rb, Orvane::FlightNow());
    ASSERT_TRUE(g->Steer(first, true).commanded);
    NextFixedStep();
    // 100 units before the corner at 100 units/s: the next command moves on to segment 1.
    m->transform()->SetPosition({300, 0, 0});
    const Quaternion turned = Quaternion::Euler(0, 40, 0);
    int events = 0;
    g->m_eventNextWayPoint.AddListener([&](int) {
        ++events;
        m->transform()->SetRotation(turned);
        rb->SetVelocity({0, 0, 80});
    });
    BodyState second = BodyState::Read(*rb, Orvane::FlightNow());
    const Quaternion before = second.rotation;
    MissileGuidance::SteerResult r = g->Steer(second, true);
    ASSERT_EQ(events, 1);
    ASSERT_TRUE(r.commanded);
    ASSERT_TRUE(r.turn);
    EXPECT_EQ(second.velocity, Vector3(0, 0, 80)) << "the state handed back is the one read after the event";
    const float t = std::clamp((second.now - first.now) / 0.1f, 0.0f, 1.0f);
    ASSERT_GT(t, 0.0f);
    ASSERT_LT(t, 1.0f) << "one fixed step: a blend, not the snap";
    const Quaternion want =
        Quaternion::Lerp(m->transform()->rotation(), Quaternion::LookRotation({0, 0, 80}, Vector3::Up()), t);
    const Quaternion stale = Quaternion::Lerp(before, Quaternion::LookRotation(first.velocity, Vector3::Up()), t);
    EXPECT_NEAR(r.rotation.x, want.x, 1e-6f);
    EXPECT_NEAR(r.rotation.y, want.y, 1e-6f);
    EXPECT_NEAR(r.rotation.z, want.z, 1e-6f);
    EXPECT_NEAR(r.rotation.w, want.w, 1e-6f);
    EXPECT_GT(Quaternion::Angle(want, stale), 10.0f);
}

class Motor : public FlightTest {};

TEST_F(Motor, SpeedComesFromTheInstalledRule) {
    ThrustControl::MotorSettings ms;
    EXPECT_EQ(ms.m_speed, 1.0f);
    auto m0 = ThrustControl::GetNewInstance(nullptr, &ms);
    EXPECT_EQ(ms.m_speed, 50.0f) << "no rule installed: a level-0 player's speed";
    int calls = 0;
    ThrustControl::SetSpeedRule([&] {
        ++calls;
        return 57.0f;
    });
    ms.m_speed = 3;
    auto m7 = ThrustControl::GetNewInstance(nullptr, &ms);
    EXPECT_EQ(ms.m_speed, 57.0f);
    EXPECT_EQ(calls, 1) << "asked once per motor made";
    ms.m_motorType = static_cast<ThrustControl::MotorType>(2);
    EXPECT_NE(dynamic_cast<ConstantSpeed*>(ThrustControl::GetNewInstance(nullptr, &ms).get()), nullptr);
    EXPECT_TRUE(log.Contains("Missing handling of motor type 2", LogLevel::Info));
    ThrustControl::SetSpeedRule({});
    ThrustControl::GetNewInstance(nullptr, &ms);
    EXPECT_EQ(ms.m_speed, 50.0f);
}

TEST_F(Motor, OneStepSetsTheSpeedAlongTheFlightDirection) {
    SetMotorSpeed(57);
    GameObject* m = MakeBody("M", {}, {0, 0, 20});
    ThrustControl::MotorSettings ms;
    auto motor = ThrustControl::GetNewInstance(m, &ms);
    int steps = 0;
    m->AddComponent<FixedHook>()->fn = [&] {
        if (steps++ == 0) motor->CommandMissile();
    };
    while (steps < 2) engine.Step();
    Vector3 v = m->GetComponent<Rigidbody>()->velocity();
    EXPECT_NEAR(v.z, 57.0f, 1e-3f);
    EXPECT_NEAR(v.x, 0.0f, 1e-5f);
    // At rest the motor pushes along the nose.
    GameObject* rest = MakeBody("R", {}, {}, Quaternion::Euler(0, 90, 0));
    auto pusher = ThrustControl::GetNewInstance(rest, &ms);
    int n = 0;
    rest->AddComponent<FixedHook>()->fn = [&] {
        if (n++ == 0) pusher->CommandMissile();
    };
    while (n < 2) engine.Step();
    EXPECT_NEAR(rest->GetComponent<Rigidbody>()->velocity().x, 57.0f, 1e-3f);
}

TEST_F(Motor, RampHoldsTwoStepsThenClimbsByRateTimesStep) {
    ThrustControl::MotorSettings ms;
    ms.m_limitMotorAcceleration = true;
    ms.m_maxAcceleration = 10;
    ConstantSpeed motor(nullptr, &ms);
    EXPECT_EQ(ms.m_speed, 50.0f);
    float s = 20.0f;
    EXPECT_EQ(motor.TargetSpeedAt(s, 0.00f), 20.0f);  // no change
    s = 21.0f;
    EXPECT_EQ(motor.TargetSpeedAt(s, 0.02f), 21.0f);  // the ramp starts from the speed seen here
    float target = 21.0f;
    // The climb from 21 to 50 takes 29 / 0.2 = 145 steps, so the loop also covers the stay at 50.
    for (int i = 3; i < 200; ++i) {
        float next = motor.TargetSpeedAt(5.0f, 0.02f * static_cast<float>(i - 1));  // measured speed does not matter
        // The rate of 10 over 0.02 s adds 0.2 a step, and the last step is cut short so that the
        // target never passes 50.
        EXPECT_NEAR(next - target, std::min(0.2f, 50.0f - target), 1e-4f);
        target = next;
    }
    EXPECT_NEAR(target, 50.0f, 1e-4f);
}

TEST_F(Motor, StageTimerFiresOnceAfterTheFlightTime) {
    ThrustControl::MotorSettings ms;
    ms.m_limitFlightTime = true;
    ms.m_flightTime = 2;
    ConstantSpeed motor(nullptr, &ms);
    int fired = 0;
    motor.m_endFlightTimeEvent.AddListener([&] { ++fired; });
    motor.CheckFlightTimeAt(10.0f);  // first step starts the clock
    EXPECT_EQ(motor.tStart(), 10.0f);
    motor.CheckFlightTimeAt(12.0f);
    // Exactly 2 s have passed and nothing fires yet; the elapsed time has to exceed the flight
    // time.
    EXPECT_EQ(fired, 0);
    motor.CheckFlightTimeAt(12.02f);
    EXPECT_EQ(fired, 1);
    motor.CheckFlightTimeAt(20.0f);
    // The ended stage is remembered, so later checks do not raise the event again.
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(motor.stageEnded());
}

}  // namespace
