/*
 * Flies guided bodies through a simulated engine and checks launch, steering, motor stages and the
 * end of flight. A test usually builds its body with MakeMissile, whose callback sets the authored
 * fields before the scene build ends, then advances time with Step, RunFrames, RunSeconds or
 * RunUntil and reads back phase, velocity and intercept status. Intercept events of bodies built
 * this way land in one shared hits list, so a test that judges a second body by that list has to
 * clear it first. The last two tests work from templates instead and separate the authored fields,
 * which a copy keeps, from the flight state, which it must not inherit.
 */
#include <gtest/gtest.h>

#include <vector>

#include "FlightTestSupport.h"
#include "flight/MissileSupervisor.h"
#include "flight/PathFollow.h"
#include "support/AuthoredFields.h"

using namespace flighttest;
using namespace Orvane::Steerwise;
using Phase = MissileSupervisor::PhaseEnum;
using Intercept = MissileSupervisor::InterceptEnum;

namespace {

// Records, in its frame callback, the intercept status its object's supervisor had then (into
// a list the test owns, which outlives the object).
class StatusInUpdate final : public engine::Component {
    KORVATH_COMPONENT(StatusInUpdate)
public:
    // Needs a list before the first frame callback: once the object has a supervisor, Update
    // writes through this pointer without a null check.
    std::vector<Intercept>* seen = nullptr;
    void Update() override {
        if (auto* s = GetComponent<MissileSupervisor>()) seen->push_back(s->interceptStatus());
    }
};

class Supervisor : public FlightTest {
protected:
    // Builds a body with a supervisor aimed at target, which may be null for a path or for a
    // missing-target test. Both the target and the cfg changes are applied inside the scene build,
    // so the supervisor holds its final settings before the first step runs. No time passes in
    // here: the caller gets the supervisor back before its routine has started.
    MissileSupervisor* MakeMissile(Vector3 pos, GameObject* target,
                                   const std::function<void(MissileSupervisor&)>& cfg = {}) {
        engine.BeginSceneBuild();
        GameObject* m = MakeBody("Missile", pos);
        auto* sup = m->AddComponent<MissileSupervisor>([&](MissileSupervisor& s) {
            // Set before cfg runs, so that cfg has the last word on the guidance settings.
            s.m_guidanceSettings.m_target = target;
            if (cfg) cfg(s);
        });
        engine.EndSceneBuild();
        // Subscribed before any step, so no intercept event can be missed. The lambda captures the
        // fixture, which has to stay alive as long as the supervisor can raise the event.
        sup->m_interceptEvent.AddListener([this](GameObject* who) { hits.push_back(who); });
        return sup;
    }
    float Distance(MissileSupervisor* s, GameObject* t) {
        return Vector3::Distance(s->transform()->position(), t->transform()->position());
    }
    // Objects that reported an intercept, in order of the events. The pointers are raw and do not
    // follow destruction: after a run with m_destroyAtHit, use the list for its size or emptiness
    // and do not dereference the entries.
    std::vector<GameObject*> hits;
};

TEST_F(Supervisor, DefaultsLaunchAndHitAStationaryTargetAhead) {
    // The cruise speed of 60 checked further down comes from this call; tests that leave the motor
    // speed alone expect 50.
    SetMotorSpeed(60);
    GameObject* target = GameObject::Create("Target");
    target->transform()->SetPosition({20, 0, 200});
    auto* sup = MakeMissile({}, target);
    EXPECT_EQ(sup->phase(), Phase::PRETRACK);
    auto* rb = sup->rb();
    ASSERT_NE(rb, nullptr);
    EXPECT_FALSE(rb->useGravity());
    EXPECT_EQ(rb->angularDrag(), 0.0f);
    int launches = 0;
    sup->m_launchEvent.AddListener([&] { ++launches; });

    engine.Step();  // Start: the routine tracks
    EXPECT_EQ(sup->phase(), Phase::TRACKING);
    ASSERT_TRUE(RunUntil([&] { return sup->phase() == Phase::FLIGHT; }, 0.2f));
    EXPECT_EQ(launches, 1);
    // Turned toward the target while tracking.
    Vector3 nose = rb->rotation() * Vector3::Forward();
    EXPECT_GT(Vector3::Dot(nose, (Vector3{20, 0, 200}).Normalized()), 0.99f);
    // Entering FLIGHT and moving are separate moments, so the speed is read only once the body
    // moves. As the wait ends just above 1 and the next line already expects 60, the motor has to
    // bring the body to full speed at once rather than ramp up.
    ASSERT_TRUE(RunUntil([&] { return rb->velocity().Magnitude() > 1.0f; }, 0.2f));
    EXPECT_NEAR(rb->velocity().Magnitude(), 60.0f, 0.05f);

    // The target is about 201 units away (the root of 20² + 200²), which takes some 3.4 s at speed
    // 60, so 6 s leaves room for the turn and the delay before launch.
    ASSERT_TRUE(RunUntil([&] { return !hits.empty(); }, 6.0f));
    EXPECT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0], sup->gameObject());
    EXPECT_EQ(sup->interceptStatus(), Intercept::INRANGE);
    EXPECT_LT(Distance(sup, target), 3.0f);
}

TEST_F(Supervisor, HitsACrossingTarget) {
    engine.BeginSceneBuild();
    // The target crosses at 40 units/s, so aiming at where it is now would trail behind it. A
    // straight course at speed 90 would meet it after about 3.4 s near x = -16, well within the 10
    // s allowed.
    GameObject* target = MakeBody("Jet", {-150, 30, 300}, {40, 0, 0});
    engine.EndSceneBuild();
    auto* sup = MakeMissile({}, target, [](MissileSupervisor& s) {
        s.m_launchSpeed = 20;
        s.m_guidanceSettings.m_maxAcceleration = 150;
    });
    // Called after the body is built but before the first step; no motor has run by then, so the
    // new speed holds from launch.
    SetMotorSpeed(90);
    ASSERT_TRUE(RunUntil([&] { return !hits.empty(); }, 10.0f));
    EXPECT_EQ(hits.size(), 1u);
    EXPECT_EQ(sup->interceptStatus(), Intercept::INRANGE);
    float miss = Distance(sup, target);
    EXPECT_LT(miss, 3.5f);  // within a step of flight of the closest approach
}

TEST_F(Supervisor, StageSelectionClampsAndEmptyListGetsADefault) {
    GameObject* target = GameObject::Create("T");
    // No step runs in this test: stages are selected directly on a supervisor whose routine has
    // not started.
    auto* sup = MakeMissile({}, target, [](MissileSupervisor& s) { s.m_autoLaunch = false; });
    EXPECT_TRUE(sup->m_motorStages.empty());
    // Selecting a stage on an empty list first adds one default stage, so the index always has an
    // entry to refer to. The two checks after it fix the size at 1 and the selection at 0.
    sup->SetStageNo(0);
    EXPECT_EQ(sup->m_motorStages.size(), 1u);
    EXPECT_EQ(sup->currentMotorStage(), 0);
    EXPECT_EQ(sup->m_motorStages[0].m_speed, 50.0f);
    sup->m_motorStages.emplace_back();
    // Out-of-range numbers are clamped to the list. With two stages, 5 becomes 1, and the -3 below
    // becomes 0.
    sup->SetStageNo(5);
    EXPECT_EQ(sup->currentMotorStage(), 1);
    sup->SetStageNo(-3);
    EXPECT_EQ(sup->currentMotorStage(), 0);
    ASSERT_TRUE(sup->m_motor);
    // The motor points into the m_motorStages vector instead of holding a copy. Growing a vector
    // can move its elements, so after a change to the list a stage has to be selected again before
    // the motor relies on its settings.
    EXPECT_EQ(sup->m_motor->m_settings, &sup->m_motorStages[0]);
}

TEST_F(Supervisor, MotorStagesHandOverWhenTheirTimeIsUp) {
    GameObject* target = GameObject::Create("T");
    // Far out of reach: two stages of 0.5 s at speed 50 cover about 50 of the 10000 units, so no
    // intercept can end the flight while the stages change.
    target->transform()->SetPosition({0, 0, 10000});
    auto* sup = MakeMissile({}, target, [](MissileSupervisor& s) {
        s.m_motorStages.resize(2);
        s.m_motorStages[0].m_limitFlightTime = true;
        s.m_motorStages[0].m_flightTime = 0.5f;
        s.m_motorStages[1].m_limitFlightTime = true;
        s.m_motorStages[1].m_flightTime = 0.5f;
    });
    ASSERT_TRUE(RunUntil([&] { return sup->phase() == Phase::FLIGHT; }, 0.2f));
    EXPECT_EQ(sup->currentMotorStage(), 0);
    ASSERT_TRUE(RunUntil([&] { return sup->currentMotorStage() == 1; }, 1.0f));
    // Kept for comparison only. The motor behind it may be gone when the wait below ends, so it
    // must not be dereferenced.
    ThrustControl* second = sup->motor();
    // The last stage's time up: a fresh motor for the last stage.
    ASSERT_TRUE(RunUntil([&] { return sup->motor() != second; }, 1.0f));
    EXPECT_EQ(sup->currentMotorStage(), 1);
    engine.RunSeconds(0.2f);
    // The replacement motor runs on the last stage's settings, so the speed stays at 50 instead of
    // the body coasting without thrust.
    EXPECT_NEAR(sup->rb()->velocity().Magnitude(), 50.0f, 0.05f);
}

TEST_F(Supervisor, FlightTimeLimitEndsSteeringButNotTheMotor) {
    GameObject* target = GameObject::Create("T");
    // At about 424 units, speed 50 needs more than 8 s to arrive, so the 3 s limit is what ends
    // this flight and not an intercept.
    target->transform()->SetPosition({300, 0, 300});
    auto* sup = MakeMissile({}, target, [](MissileSupervisor& s) {
        s.m_limitFlightTime = true;
        s.m_flightTime = 3;
        // Launching along +z with the target 45 degrees to the side gives the guidance a real turn
        // to make before the limit cuts it off.
        s.m_launchType = MissileSupervisor::LaunchType::CUSTOMDIRECTION;
        s.m_launchCustomDir = {0, 0, 1};
    });
    ASSERT_TRUE(RunUntil([&] { return sup->phase() == Phase::FLIGHT; }, 0.2f));
    const float launch = sup->launchTime();
    ASSERT_TRUE(RunUntil([&] { return sup->phase() == Phase::DONE; }, 4.0f));
    float now = engine::Time::time();
    EXPECT_GT(now, launch + 3.0f);
    // The limit is noticed in a step and observed after a frame, so DONE may show up late by one
    // frame (1/60 s) plus one fixed step (0.02 s), about 0.037 s in all, and never early.
    EXPECT_LE(now, launch + 3.0f + 1.0f / 60.0f + 0.02f);
    Vector3 v0 = sup->rb()->velocity();
    engine.RunSeconds(1.0f);
    Vector3 v1 = sup->rb()->velocity();
    EXPECT_NEAR(v1.Magnitude(), 50.0f, 0.05f);
    // A dot product of 0.9999 allows a change of direction of about 0.8 degrees over the whole
    // second.
    EXPECT_GT(Vector3::Dot(v0.Normalized(), v1.Normalized()), 0.9999f);  // straight on
}

TEST_F(Supervisor, DestroyAtHitAndStopAtIntercept) {
    GameObject* target = GameObject::Create("T");
    target->transform()->SetPosition({0, 0, 100});
    auto* sup = MakeMissile({}, target, [](MissileSupervisor& s) { s.m_destroyAtHit = true; });
    // A Ref turns false when its object is destroyed, which a raw pointer cannot show. From the
    // hit onwards sup points at a destroyed component and is not used again.
    engine::Ref<GameObject> missile = sup->gameObject();
    ASSERT_TRUE(RunUntil([&] { return !hits.empty(); }, 4.0f));
    EXPECT_FALSE(missile) << "destroyed in the step of the verdict";

    // A body that can hardly turn passes wide: the verdict ends the flight, no event.
    hits.clear();
    auto* wide = MakeMissile({}, target, [](MissileSupervisor& s) {
        s.m_stopAtIntercept = true;
        // At speed 50, an acceleration of 0.5 bends the course by just 0.01 rad per second.
        // Launched 45 degrees off a target 100 units away, the body passes it after about 1.4 s at
        // roughly 70 units, hence the check for more than 50 at the end.
        s.m_guidanceSettings.m_maxAcceleration = 0.5f;
        s.m_launchType = MissileSupervisor::LaunchType::CUSTOMDIRECTION;
        s.m_launchCustomDir = Vector3(1, 0, 1).Normalized();
    });
    ASSERT_TRUE(RunUntil([&] { return wide->phase() == Phase::DONE; }, 8.0f));
    // A miss is a verdict too: it sets the status and, through m_stopAtIntercept, the DONE phase,
    // but the intercept event is kept for a hit, so hits stays empty.
    EXPECT_EQ(wide->interceptStatus(), Intercept::OUTSIDERANGE);
    EXPECT_TRUE(hits.empty());
    EXPECT_GT(Distance(wide, target), 50.0f);
}

TEST_F(Supervisor, TargetDestroyedInFlightKeepsTheMotorGoing) {
    GameObject* target = MakeBody("T", {100, 0, 200}, {-10, 0, 0});
    auto* sup = MakeMissile({}, target);
    // Waits for motion, not just for the FLIGHT phase, so that the half second after it is spent
    // under way.
    ASSERT_TRUE(RunUntil([&] { return sup->hasMoved(); }, 0.3f));
    engine.RunSeconds(0.5f);
    engine::Destroy(target);
    // Destroy takes effect at the end of a frame, so this step completes it. The reference
    // velocity is read afterwards and belongs to a flight that has already lost its target.
    engine.Step();
    Vector3 v0 = sup->rb()->velocity();
    engine.RunSeconds(1.0f);
    Vector3 v1 = sup->rb()->velocity();
    EXPECT_EQ(sup->phase(), Phase::FLIGHT);
    EXPECT_NEAR(v1.Magnitude(), 50.0f, 0.05f);
    // Without a target there is nothing to steer to: the heading may drift by no more than about
    // 2.6 degrees in one second.
    EXPECT_GT(Vector3::Dot(v0.Normalized(), v1.Normalized()), 0.999f);
    EXPECT_TRUE(hits.empty());
}

// A lost target abandons every following step before the checks after the intercept test,
// the flight-time limit among them: the body stays in FLIGHT and flies on at motor speed.
TEST_F(Supervisor, LostTargetSkipsTheTimeLimitAndLostWaypointsDoNotCrash) {
    GameObject* target = MakeBody("T", {0, 0, 300}, {5, 0, 0});
    auto* sup = MakeMissile({}, target, [](MissileSupervisor& s) {
        s.m_limitFlightTime = true;
        s.m_flightTime = 1.5f;
    });
    ASSERT_TRUE(RunUntil([&] { return sup->hasMoved(); }, 0.3f));
    // Removed at once, so the very next step already finds the target missing.
    engine::DestroyImmediate(target);
    engine.RunSeconds(2.0f);
    // Makes sure that the limit has really run out. Otherwise FLIGHT on the next line would hold
    // for a flight whose time was not up yet and would prove nothing.
    EXPECT_GT(engine::Time::time(), sup->launchTime() + 1.5f);
    EXPECT_EQ(sup->phase(), Phase::FLIGHT);
    EXPECT_NEAR(sup->rb()->velocity().Magnitude(), 50.0f, 0.05f);

    std::vector<GameObject*> wps;
    for (Vector3 c : {Vector3{0, 0, 50}, Vector3{50, 0, 100}, Vector3{0, 0, 150}}) {
        wps.push_back(GameObject::Create("wp"));
        wps.back()->transform()->SetPosition(c);
    }
    // In PATH mode the waypoints take the place of the target, so a null target is valid here.
    auto* pathBody = MakeMissile({}, nullptr, [&](MissileSupervisor& s) {
        s.m_guidanceSettings.m_targetType = MissileGuidance::TargetType::PATH;
        for (auto* w : wps) s.m_guidanceSettings.m_pathObjs.emplace_back(w);
    });
    ASSERT_TRUE(RunUntil([&] { return pathBody->hasMoved(); }, 0.3f));
    // Some 15 units at speed 50, so the body is still short of the first waypoint at z = 50 when
    // the path disappears.
    engine.RunSeconds(0.3f);
    // The settings keep their three entries, but these now refer to destroyed objects. The
    // guidance therefore meets a path that is not empty and yet has no usable point.
    for (auto* w : wps) engine::DestroyImmediate(w);
    Vector3 v0 = pathBody->rb()->velocity();
    engine.RunSeconds(1.0f);
    Vector3 v1 = pathBody->rb()->velocity();
    EXPECT_NEAR(v1.Magnitude(), 50.0f, 0.05f);  // the motor still holds the speed
    EXPECT_GT(Vector3::Dot(v0.Normalized(), v1.Normalized()), 0.999f);
    EXPECT_EQ(pathBody->phase(), Phase::FLIGHT);
}

// The case: the target goes while the nose lags behind the velocity. The abandoned
// steps turn nothing (the attitude step belongs to the cycle the law gave no command for), and
// the motor still holds the speed along the velocity.
TEST_F(Supervisor, LostTargetLeavesTheNoseWhereItWas) {
    GameObject* target = MakeBody("T", {0, 0, 400});
    auto* sup = MakeMissile({}, target);
    ASSERT_TRUE(RunUntil([&] { return sup->hasMoved(); }, 0.3f));
    engine.RunSeconds(0.2f);
    Rigidbody* rb = sup->rb();
    // Velocity first, then the loss of the target, then the sampled rotation, with no step in
    // between: the 90 degree gap between nose and velocity is in place when the first step without
    // a target begins.
    rb->SetVelocity({50, 0, 0});  // sideways to the nose, which points at +z
    engine::DestroyImmediate(target);
    const Quaternion before = rb->rotation();
    // Counted in fixed steps because steering and motor work there; a frame may contain none.
    for (int i = 0; i < 3; ++i) NextFixedStep();
    EXPECT_LT(Quaternion::Angle(rb->rotation(), before), 1e-3f);
    // The motor thrusts along the velocity, not along the nose. Thrust along +z would have pulled
    // x below 50.
    EXPECT_NEAR(rb->velocity().x, 50.0f, 1e-3f);
    EXPECT_EQ(sup->phase(), Phase::FLIGHT);
}

// Destruction at the hit waits for the end of the frame, as every other destruction does: the
// body's components still see the frame of the verdict.
TEST_F(Supervisor, DestroyAtHitWaitsForTheEndOfTheFrame) {
    GameObject* target = GameObject::Create("T");
    target->transform()->SetPosition({0, 0, 60});
    auto* sup = MakeMissile({}, target, [](MissileSupervisor& s) { s.m_destroyAtHit = true; });
    std::vector<Intercept> seen;
    // The list is handed over right after the component is added and before any step, since the
    // probe's Update relies on it.
    sup->gameObject()->AddComponent<StatusInUpdate>()->seen = &seen;
    engine::Ref<GameObject> missile = sup->gameObject();
    ASSERT_TRUE(RunUntil([&] { return !hits.empty(); }, 4.0f));
    EXPECT_FALSE(missile) << "gone by the end of the frame of the verdict";
    ASSERT_FALSE(seen.empty());
    // Immediate destruction would have left the status of the frame before as the last entry, and
    // that would not be INRANGE.
    EXPECT_EQ(seen.back(), Intercept::INRANGE) << "its frame callback ran after the verdict";
}

TEST_F(Supervisor, ForcedLaunchFromPretrack) {
    GameObject* target = GameObject::Create("T");
    target->transform()->SetPosition({0, 0, 100});
    auto* sup = MakeMissile({}, target, [](MissileSupervisor& s) {
        s.m_autoLaunch = false;
        s.m_launchSpeed = 12;
    });
    // With m_autoLaunch off the routine does not move on to tracking by itself, however many
    // frames pass.
    engine.RunFrames(3);
    ASSERT_EQ(sup->phase(), Phase::PRETRACK);
    sup->Launch();  // not tracking yet: nothing
    EXPECT_EQ(sup->phase(), Phase::PRETRACK);
    int launches = 0;
    sup->m_launchEvent.AddListener([&] { ++launches; });
    // The force flag skips the tracking requirement. The launch completes inside the call: phase,
    // event, guidance, motor and launch time are checked below without another step.
    sup->Launch(true);
    EXPECT_EQ(sup->phase(), Phase::FLIGHT);
    EXPECT_EQ(launches, 1);
    ASSERT_NE(sup->guidance(), nullptr);
    ASSERT_TRUE(sup->m_motor);
    // Exact equality is right here, as the clock has not moved since the call.
    EXPECT_EQ(sup->launchTime(), static_cast<float>(engine::Time::time()));
    sup->Launch(true);  // already flying: no second launch
    EXPECT_EQ(launches, 1);
}

// Pointing while TRACKING: TARGETDIRECTION turns to the target, or to the first waypoint of a
// path; NONE leaves the nose alone.
TEST_F(Supervisor, PointingBeforeLaunchByLaunchType) {
    struct Case {
        const char* name;
        MissileSupervisor::LaunchType type;
        bool path;
        Vector3 expectedNose;  // zero: unchanged
    } cases[] = {
        {"target", MissileSupervisor::LaunchType::TARGETDIRECTION, false, Vector3(1, 0, 0)},
        {"path", MissileSupervisor::LaunchType::TARGETDIRECTION, true, Vector3(0, 1, 0)},
        {"custom", MissileSupervisor::LaunchType::CUSTOMDIRECTION, false, Vector3(0, 0, -1)},
        {"none", MissileSupervisor::LaunchType::NONE, false, Vector3()},
    };
    for (const Case& c : cases) {
        GameObject* target = GameObject::Create("T");
        target->transform()->SetPosition({100, 0, 0});
        GameObject* wp = GameObject::Create("wp");
        wp->transform()->SetPosition({0, 100, 0});
        // A 45 degree yaw matches none of the expected directions: its nose has dot products of
        // about 0.71, 0 and -0.71 with +x, +y and -z. A body that failed to turn can therefore not
        // pass as one that did.
        const Quaternion start = Quaternion::Euler(0, 45, 0);
        auto* sup = MakeMissile({}, c.path ? nullptr : target, [&](MissileSupervisor& s) {
            // Longer than the 0.5 s run below, which keeps the body in TRACKING while its pointing
            // is examined.
            s.m_trackingDelay = 1.0f;
            s.m_launchType = c.type;
            s.m_launchCustomDir = {0, 0, -1};
            if (c.path) {
                s.m_guidanceSettings.m_targetType = MissileGuidance::TargetType::PATH;
                s.m_guidanceSettings.m_pathObjs.emplace_back(wp);
            }
        });
        sup->transform()->SetRotation(start);
        engine.RunSeconds(0.5f);
        ASSERT_EQ(sup->phase(), Phase::TRACKING) << c.name;
        Quaternion q = sup->rb()->rotation();
        if (c.expectedNose == Vector3()) {
            EXPECT_LT(Quaternion::Angle(q, start), 1e-3f) << c.name;
        } else {
            EXPECT_GT(Vector3::Dot(q * Vector3::Forward(), c.expectedNose), 0.9999f) << c.name;
        }
        // The next case starts without this body; left alive, it would go on to launch during the
        // later cases.
        engine::DestroyImmediate(sup->gameObject());
    }
}

TEST_F(Supervisor, MissingTargetOrBodyDoesNotCrash) {
    auto* sup = MakeMissile({}, nullptr);
    engine.RunSeconds(0.5f);
    EXPECT_EQ(sup->phase(), Phase::FLIGHT);  // PN is created (with its error) and flies on
    // The missing target is reported in the log and does not stop the launch.
    EXPECT_GE(log.Count("A valid target object must be provided when instantiating PN."), 1);
    // Without a rigid body no guidance can fly it, but nothing crashes either.
    engine.BeginSceneBuild();
    GameObject* bare = GameObject::Create("Bare");
    // Added by hand because MakeMissile goes through MakeBody, which supplies the rigid body that
    // this case must lack.
    auto* s2 = bare->AddComponent<MissileSupervisor>();
    engine.EndSceneBuild();
    engine.RunSeconds(0.5f);
    EXPECT_EQ(s2->phase(), Phase::FLIGHT);
}

TEST_F(Supervisor, PathFollowingFliesALoopedSquareWithoutInterceptVerdicts) {
    std::vector<GameObject*> wps;
    const Vector3 corners[] = {{0, 0, 0}, {200, 0, 0}, {200, 0, 200}, {0, 0, 200}};
    for (auto c : corners) {
        wps.push_back(GameObject::Create("wp"));
        wps.back()->transform()->SetPosition(c);
    }
    auto* sup = MakeMissile({-30, 0, 0}, nullptr, [&](MissileSupervisor& s) {
        s.m_guidanceSettings.m_targetType = MissileGuidance::TargetType::PATH;
        s.m_guidanceSettings.m_loopPath = true;
        for (auto* w : wps) s.m_guidanceSettings.m_pathObjs.emplace_back(w);
        s.m_launchSpeed = 10;
    });
    std::vector<int> events;
    ASSERT_TRUE(RunUntil([&] { return sup->phase() == Phase::FLIGHT; }, 0.2f));
    // Attached as soon as the body is in FLIGHT, when the guidance exists; the expected list
    // starts with index 0, so the first waypoint event must still come after this point.
    sup->guidance()->m_eventNextWayPoint.AddListener([&](int i) { events.push_back(i); });
    float maxOff = 0;
    engine::Ref<GameObject> self = sup->gameObject();
    // 1440 frames of 1/60 s make 24 s, or about 1200 units at speed 50. A lap is 800 units, so the
    // body gets well into its second one and the wrap from waypoint 3 to 0 shows.
    for (int i = 0; i < 60 * 24; ++i) {
        engine.Step();
        Vector3 p = sup->transform()->position();
        // Largest distance outside the square or off its plane. Inside, the four side terms are
        // zero or negative and count for nothing; at x = 230 the term p.x - 200 gives 30. Cutting
        // a corner on the inside is not measured.
        maxOff = std::max({maxOff, std::fabs(p.y), -p.x, p.x - 200, -p.z, p.z - 200});
    }
    // Has to stop the test when it fails, because the next line reads six elements.
    ASSERT_GE(events.size(), 6u);
    std::vector<int> head(events.begin(), events.begin() + 6);
    EXPECT_EQ(head, (std::vector<int>{0, 1, 2, 3, 0, 1}));
    EXPECT_LT(maxOff, 60.0f);  // stays round the square
    EXPECT_EQ(sup->interceptStatus(), Intercept::NONE);
    EXPECT_TRUE(hits.empty());
}

TEST_F(Supervisor, DebugDrawingOfAPath) {
    auto* sup = MakeMissile({}, nullptr, [](MissileSupervisor& s) { s.m_autoLaunch = false; });
    std::vector<MissileSupervisor::DebugShape> shapes;
    for (Vector3 c : {Vector3{0, 5, 0}, Vector3{10, 5, 0}, Vector3{10, 7, 10}}) {
        GameObject* w = GameObject::Create("wp");
        w->transform()->SetPosition(c);
        sup->m_guidanceSettings.m_pathObjs.emplace_back(w);
    }
    sup->m_guidanceSettings.m_targetType = MissileGuidance::TargetType::PATH;
    sup->CollectDebugShapes(shapes);
    EXPECT_TRUE(shapes.empty()) << "only with m_debug";
    sup->m_debug = true;
    sup->m_guidanceSettings.m_loopPath = true;
    sup->CollectDebugShapes(shapes);
    // Three points give two legs (0 and 1), three drop lines (2 to 4), one sphere (5) and, because
    // the path loops, one closing leg (6). The checks below rely on this order.
    ASSERT_EQ(shapes.size(), 2u + 3u + 1u + 1u);
    EXPECT_EQ(shapes[0].to, Vector3(10, 5, 0));
    EXPECT_EQ(shapes[0].color, engine::Color::Red());
    EXPECT_EQ(shapes[4].to, Vector3(10, 0, 10));  // drop line of the last point
    EXPECT_TRUE(shapes[5].sphere);
    EXPECT_EQ(shapes[5].radius, 0.02f);
    EXPECT_EQ(shapes[6].to, Vector3(0, 5, 0));  // closing leg
}

TEST_F(Supervisor, CopiesStartFresh) {
    GameObject* target = GameObject::Create("T");
    engine.BeginSceneBuild();
    GameObject* tmpl = GameObject::CreateTemplate("MissileTemplate");
    tmpl->AddComponent<Rigidbody>();
    auto* s = tmpl->AddComponent<MissileSupervisor>();
    s->m_trackingDelay = 0.3f;
    s->m_motorStages.resize(2);
    engine.EndSceneBuild();
    // The copy gets its target after Instantiate and before the first step, in time for the
    // tracking phase.
    GameObject* copy = engine::Instantiate(tmpl, Vector3{0, 0, 0}, Quaternion::Identity());
    auto* cs = copy->GetComponent<MissileSupervisor>();
    cs->m_guidanceSettings.m_target = target;
    EXPECT_EQ(cs->m_trackingDelay, 0.3f);
    EXPECT_EQ(cs->m_motorStages.size(), 2u);
    EXPECT_EQ(cs->phase(), Phase::PRETRACK);
    // The copied delay of 0.3 s has to pass before launch, and the limit of 0.5 s leaves a margin
    // for the steps around it.
    ASSERT_TRUE(RunUntil([&] { return cs->phase() == Phase::FLIGHT; }, 0.5f));
    EXPECT_GE(engine::Time::time(), 0.3f);
    EXPECT_EQ(s->phase(), Phase::PRETRACK);  // the template never runs
}

// Every authored field, the guidance record and the motor stages included, reaches the copy;
// the flight state does not (CopiesStartFresh).
TEST_F(Supervisor, EveryAuthoredFieldSurvivesInstantiate) {
    using S = MissileSupervisor;
    using korvath::test::AuthoredField;
    using korvath::test::Field;
    GameObject* target = GameObject::Create("T");
    GameObject* wp = GameObject::Create("wp");
    GameObject* launcher = GameObject::Create("L");
    // Turns a setter and a check written for the guidance settings into an entry for the
    // supervisor that contains them. Both are captured by value, since the entry is used after
    // this call has returned and its parameters are gone.
    auto settings = [](std::string name, auto set, auto holds) {
        return AuthoredField<S>{std::move(name), [set](S& s) { set(s.m_guidanceSettings); },
                                [holds](const S& s) { return holds(s.m_guidanceSettings); }};
    };
    using GS = MissileGuidance::GuidanceSettings;
    // A value equal to the field's default would pass even if the copy dropped it, so entries need
    // values that differ from the defaults. A new authored field needs its own entry here to be
    // covered.
    korvath::test::ExpectAuthoredFieldsSurviveInstantiate<S>(
        {
            Field<S>("m_debug", &S::m_debug, true),
            Field<S>("m_autoLaunch", &S::m_autoLaunch, false),
            Field<S>("m_trackingDelay", &S::m_trackingDelay, 0.7f),
            Field<S>("m_stopAtIntercept", &S::m_stopAtIntercept, true),
            Field<S>("m_destroyAtHit", &S::m_destroyAtHit, true),
            Field<S>("m_interceptRange", &S::m_interceptRange, 2.5f),
            Field<S>("m_limitFlightTime", &S::m_limitFlightTime, true),
            Field<S>("m_flightTime", &S::m_flightTime, 12.0f),
            Field<S>("m_launchType", &S::m_launchType, S::LaunchType::NONE),
            Field<S>("m_launchCustomDir", &S::m_launchCustomDir, Vector3(0, 1, 0)),
            Field<S>("m_launchSpeed", &S::m_launchSpeed, 33.0f),
            {"m_launchObject", [&](S& s) { s.m_launchObject = launcher; },
             [&](const S& s) { return s.m_launchObject.Get() == launcher; }},
            {"m_motorStages",
             [](S& s) {
                 // The edits go to the second stage, so the check fails if a copy keeps the number
                 // of stages but resets their contents.
                 s.m_motorStages.resize(2);
                 s.m_motorStages[1].m_limitFlightTime = true;
                 s.m_motorStages[1].m_flightTime = 4.0f;
                 s.m_motorStages[1].m_limitMotorAcceleration = true;
                 s.m_motorStages[1].m_maxAcceleration = 30.0f;
             },
             [](const S& s) {
                 return s.m_motorStages.size() == 2 && s.m_motorStages[1].m_limitFlightTime &&
                        s.m_motorStages[1].m_flightTime == 4.0f && s.m_motorStages[1].m_limitMotorAcceleration &&
                        s.m_motorStages[1].m_maxAcceleration == 30.0f;
             }},
            settings(
                "m_targetType", [](GS& g) { g.m_targetType = MissileGuidance::TargetType::PATH; },
                [](const GS& g) { return g.m_targetType == MissileGuidance::TargetType::PATH; }),
            settings(
                "m_limitAcceleration", [](GS& g) { g.m_limitAcceleration = false; },
                [](const GS& g) { return !g.m_limitAcceleration; }),
            settings(
                "m_maxAcceleration", [](GS& g) { g.m_maxAcceleration = 250.0f; },
                [](const GS& g) { return g.m_maxAcceleration == 250.0f; }),
            settings(
                "m_target", [&](GS& g) { g.m_target = target; },
                [&](const GS& g) { return g.m_target.Get() == target; }),
            settings(
                "m_loopPath", [](GS& g) { g.m_loopPath = true; }, [](const GS& g) { return g.m_loopPath; }),
            settings(
                "m_tTurnIn", [](GS& g) { g.m_tTurnIn = 0.8f; }, [](const GS& g) { return g.m_tTurnIn == 0.8f; }),
            settings(
                "m_turnMarginSimple", [](GS& g) { g.m_turnMarginSimple = -0.5f; },
                [](const GS& g) { return g.m_turnMarginSimple == -0.5f; }),
            settings(
                "m_pathN", [](GS& g) { g.m_pathN = 6.0f; }, [](const GS& g) { return g.m_pathN == 6.0f; }),
            settings(
                "m_CLOSN", [](GS& g) { g.m_CLOSN = 2.0f; }, [](const GS& g) { return g.m_CLOSN == 2.0f; }),
            settings(
                "m_pathObjs", [&](GS& g) { g.m_pathObjs = {engine::Ref<GameObject>(wp)}; },
                [&](const GS& g) { return g.m_pathObjs.size() == 1 && g.m_pathObjs[0].Get() == wp; }),
            settings(
                "m_N", [](GS& g) { g.m_N = 3.0f; }, [](const GS& g) { return g.m_N == 3.0f; }),
        },
        [](GameObject* o) { o->AddComponent<Rigidbody>(); });
}

}  // namespace
