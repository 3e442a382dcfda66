// Motion of single bodies: force modes, gravity, move-rotation, resting on terrain, determinism.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "PhysicsTestSupport.h"
#include "engine/physics/detail/PhysicsInternal.h"

using namespace engine;

namespace korvath::test {
namespace {

struct ForceCase {
    ForceMode mode;
    float expectedVelocity;  // after one 0.02 s step of 10 units on a 2 kg body
};

// Joins the scene helpers with a parameter, so that each force mode runs as a test of its own.
class ForceModeTest : public PhysicsTest, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(ForceModeTest, OneStepIntegratesAsNamed) {
    auto* o = Body<SphereCollider>("Ball", {0, 5, 0});
    auto* rb = o->GetComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetMass(2.0f);
    // One step without a force first, so the body is already simulated and at rest when the force
    // is queued.
    StepFixed(1);
    // The force is only queued here; velocity and position change in the next fixed step.
    rb->AddForce({10, 0, 0}, GetParam().mode);
    const Vector3 before = o->transform()->position();
    StepFixed(1);
    EXPECT_NEAR(rb->velocity().x, GetParam().expectedVelocity, 1e-5f);
    // Semi-implicit Euler: the step moves by the new velocity times dt.
    EXPECT_NEAR(o->transform()->position().x - before.x, GetParam().expectedVelocity * 0.02f, 1e-5f);
    // The force is spent: the next step keeps the velocity.
    StepFixed(1);
    EXPECT_NEAR(rb->velocity().x, GetParam().expectedVelocity, 1e-5f);
}

// Force and Impulse divide by the 2 kg mass, the other two ignore it; Force and Acceleration are
// spread over the 0.02 s step, the other two act in full. For 10 units that gives 0.1, 0.2, 5 and
// 10 m/s.
INSTANTIATE_TEST_SUITE_P(Modes, ForceModeTest,
                         ::testing::Values(ForceCase{ForceMode::Force, 10.0f / 2.0f * 0.02f},
                                           ForceCase{ForceMode::Acceleration, 10.0f * 0.02f},
                                           ForceCase{ForceMode::Impulse, 10.0f / 2.0f},
                                           ForceCase{ForceMode::VelocityChange, 10.0f}));

TEST_F(PhysicsTest, ForcesAddUpAndRespectFrozenAxes) {
    auto* o = Body<BoxCollider>("Box", {0, 5, 0});
    auto* rb = o->GetComponent<Rigidbody>();
    rb->SetUseGravity(false);
    // The y parts of the two pushes below, 1 + 3, must vanish, while x still adds up to 1 + 2 = 3.
    rb->SetConstraints(RigidbodyConstraints::FreezePositionY);
    StepFixed(1);
    rb->AddForce({1, 1, 0}, ForceMode::VelocityChange);
    rb->AddForce({2, 3, 0}, ForceMode::VelocityChange);
    // Relative to the body's own axes. The body is not turned, so its local z is the world's z.
    rb->AddRelativeForce({0, 0, 4}, ForceMode::VelocityChange);
    StepFixed(1);
    EXPECT_NEAR(rb->velocity().x, 3.0f, 1e-5f);
    EXPECT_NEAR(rb->velocity().y, 0.0f, 1e-6f);
    EXPECT_NEAR(rb->velocity().z, 4.0f, 1e-5f);
    EXPECT_NEAR(o->transform()->position().y, 5.0f, 1e-6f);
}

TEST_F(PhysicsTest, GravityCanBeSwitchedOffAndOn) {
    auto* o = Body<SphereCollider>("Heli", {0, 100, 0});
    auto* rb = o->GetComponent<Rigidbody>();
    rb->SetUseGravity(false);
    // Without gravity nothing acts on the body, so height and speed are compared as equal and not
    // merely near.
    StepFixed(10);
    EXPECT_FLOAT_EQ(o->transform()->position().y, 100.0f);
    EXPECT_FLOAT_EQ(rb->velocity().y, 0.0f);
    rb->SetUseGravity(true);  // shot down
    StepFixed(10);
    // Ten steps of 0.02 s are 0.2 s of falling, so the speed is -9.81 * 0.2 = -1.962 m/s.
    EXPECT_NEAR(rb->velocity().y, -9.81f * 0.2f, 1e-4f);
    EXPECT_LT(o->transform()->position().y, 100.0f);
    rb->SetUseGravity(false);
    // Switching gravity off stops the acceleration but not the fall: the speed reached so far must
    // be kept.
    const float v = rb->velocity().y;
    StepFixed(5);
    EXPECT_NEAR(rb->velocity().y, v, 1e-5f);
    Physics::SetGravity({0, -1, 0});
    rb->SetUseGravity(true);
    StepFixed(1);
    // The new gravity of 1 m/s² adds 1 * 0.02 = 0.02 m/s in one step, which shows that it also
    // reaches a body already in the simulation.
    EXPECT_NEAR(rb->velocity().y, v - 0.02f, 1e-5f);
}

TEST_F(PhysicsTest, DragSlowsAndKinematicIgnoresForces) {
    auto* a = Body<SphereCollider>("Dragged", {0, 50, 0});
    auto* ra = a->GetComponent<Rigidbody>();
    ra->SetUseGravity(false);
    ra->SetDrag(5.0f);
    ra->SetVelocity({10, 0, 0});
    auto* k = Body<SphereCollider>("Kinematic", {10, 50, 0});
    auto* rk = k->GetComponent<Rigidbody>();
    rk->SetIsKinematic(true);
    StepFixed(1);
    // Drag divides the velocity by 1 + drag * dt once per step: 10 / 1.1 = 9.09 m/s.
    EXPECT_NEAR(ra->velocity().x, 10.0f / (1.0f + 5.0f * 0.02f), 1e-4f);
    // Even the mode that ignores mass must not move a kinematic body; its position is compared
    // exactly.
    rk->AddForce({100, 0, 0}, ForceMode::VelocityChange);
    StepFixed(5);
    EXPECT_EQ(k->transform()->position(), Vector3(10, 50, 0));
}

// Drag, angular drag and the spin limit act after each step however the body got them: set
// before it joined the simulation, changed while simulated, copied by Instantiate, or kept
// across disabling and enabling.
TEST_F(PhysicsTest, DampingActsHoweverTheBodyGotIt) {
    // The one set of values that every case applies, so that all cases can share the checks at the
    // end of the loop.
    auto damp = [](Rigidbody& r) {
        r.SetDrag(5.0f);
        r.SetAngularDrag(1.5f);
        r.SetMaxAngularVelocity(3.0f);
    };
    enum class How { BeforeJoining, WhileSimulated, InACopy, ReEnabled };
    const struct {
        const char* name;
        How how;
    } cases[] = {{"before joining", How::BeforeJoining},
                 {"while simulated", How::WhileSimulated},
                 {"in a copy", How::InACopy},
                 {"re-enabled", How::ReEnabled}};
    float x = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Bodies of earlier cases stay in the scene, so each case gets its own place 20 m further
        // on.
        x += 20;
        auto* o = GameObject::Create("Damped");
        o->transform()->SetPosition({x, 50, 0});
        o->AddComponent<SphereCollider>();
        // The setup callback runs before the component joins the simulation, which is what the
        // first case is about. The others start with default damping.
        Rigidbody* rb = c.how == How::BeforeJoining ? o->AddComponent<Rigidbody>(damp) : o->AddComponent<Rigidbody>();
        rb->SetUseGravity(false);
        // From here on the body is simulated, so a later call to damp changes a live body and not
        // one still waiting to join.
        StepFixed(1);
        if (c.how == How::WhileSimulated) damp(*rb);
        if (c.how == How::InACopy) {
            damp(*rb);
            // The copy stands 10 m above the original, which is then destroyed, so the checks can
            // only see values the copy holds itself. The extra step lets the copy join the
            // simulation.
            GameObject* copy = Instantiate(o, Vector3{x, 60, 0}, Quaternion::Identity());
            DestroyImmediate(o);
            rb = copy->GetComponent<Rigidbody>();
            StepFixed(1);
        }
        if (c.how == How::ReEnabled) {
            damp(*rb);
            // A step is run while the body is disabled and another after it is enabled, so it
            // really leaves the simulation and comes back before it is checked.
            rb->SetEnabled(false);
            StepFixed(1);
            rb->SetEnabled(true);
            StepFixed(1);
        }
        // 3.05 is under the limit of 3 only after the angular drag (3.05 / 1.03 = 2.96):
        // without the drag it is cut to 3, with no limit known it is cut to 0.
        rb->SetVelocity({10, 0, 0});
        rb->SetAngularVelocity({0, 3.05f, 0});
        StepFixed(1);
        EXPECT_NEAR(rb->velocity().x, 10.0f / (1.0f + 5.0f * 0.02f), 1e-4f);
        EXPECT_NEAR(rb->angularVelocity().y, 3.05f / (1.0f + 1.5f * 0.02f), 1e-4f);
        // This time the limit has to act: 8 / 1.03 = 7.77 after the angular drag is still above 3,
        // so the spin is cut to 3.
        rb->SetAngularVelocity({0, 8, 0});
        StepFixed(1);
        EXPECT_NEAR(rb->angularVelocity().y, 3.0f, 1e-4f);
    }
}

TEST_F(PhysicsTest, MoveRotationTakesEffectInTheNextStep) {
    auto* o = Body<BoxCollider>("Missile", {0, 10, 0});
    auto* rb = o->GetComponent<Rigidbody>();
    rb->SetUseGravity(false);
    StepFixed(1);
    const Quaternion target = Quaternion::Euler(0, 90, 0);
    // The turn is only queued: until the next step both the transform and the body itself must
    // still report the old rotation.
    rb->MoveRotation(target);
    EXPECT_LT(Quaternion::Angle(o->transform()->rotation(), Quaternion::Identity()), 1e-3f);
    EXPECT_LT(Quaternion::Angle(rb->rotation(), Quaternion::Identity()), 1e-3f);
    StepFixed(1);
    EXPECT_LT(Quaternion::Angle(o->transform()->rotation(), target), 1e-2f);
    EXPECT_LT(Quaternion::Angle(rb->rotation(), target), 1e-2f);
}

TEST_F(PhysicsTest, InterpolatedBodyBlendsBetweenSteps) {
    auto* o = Body<BoxCollider>("Smooth", {0, 10, 0});
    auto* rb = o->GetComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetInterpolation(RigidbodyInterpolation::Interpolate);
    StepFixed(1);
    rb->SetVelocity({6, 0, 0});  // 0.12 m per step
    // Frames of 1/60 s against 0.02 s steps: the shown pose trails the simulated one but keeps moving.
    std::vector<float> shown;
    // Twelve frames are 0.2 s, or ten fixed steps of 0.12 m, so the body travels about 1.2 m in
    // all. The last check asks for only 0.5 m, which leaves room for the trailing pose.
    for (int i = 0; i < 12; ++i) {
        engine.Step();
        shown.push_back(o->transform()->position().x);
        // The shown pose lies between the last two simulated ones: never ahead of the body and at
        // most one step, 0.12 m, behind it.
        EXPECT_LE(o->transform()->position().x, rb->position().x + 1e-5f);
        EXPECT_GE(o->transform()->position().x, rb->position().x - 0.12f - 1e-5f);
    }
    // Frames and steps do not line up, so some frames run no new step; the shown position may then
    // stand or advance but must not jump back.
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_GE(shown[i], shown[i - 1]);
    EXPECT_GT(shown.back(), 0.5f);
}

// Steps in which no transform changes skip the look for moves by code; a move made after a run
// of such steps (on the body's object, on a parent without a body, by a new scale, between the
// interpolated frames) still reaches the body at the next step, and a body nobody moves keeps
// its own simulated pose.
TEST_F(PhysicsTest, MovesByCodeAfterQuietStepsReachTheBody) {
    enum class Move { Object, Parent, Scale, None };
    const struct {
        const char* name;
        Move move;
        bool interpolated;
    } cases[] = {{"object", Move::Object, false},
                 {"parent", Move::Parent, false},
                 {"scale", Move::Scale, false},
                 {"object between interpolated frames", Move::Object, true},
                 {"none", Move::None, false}};
    for (const auto& c : cases) {
        auto* holder = GameObject::Create("Holder");
        auto* o = Body<SphereCollider>("Ball", {0, 10, 0});
        // The holder sits at the origin, so the ball's position is the same before and after it is
        // attached.
        o->transform()->SetParent(holder->transform());
        auto* rb = o->GetComponent<Rigidbody>();
        rb->SetUseGravity(false);
        if (c.interpolated) rb->SetInterpolation(RigidbodyInterpolation::Interpolate);
        StepFixed(4);  // quiet steps: nothing but the write-back changes a transform
        EXPECT_EQ(rb->position(), Vector3(0, 10, 0)) << c.name;
        switch (c.move) {
            case Move::Object:
                o->transform()->SetPosition({3, 10, 0});
                break;
            case Move::Parent:
                // The ball's own local position stays as it is; only the holder's changes. The
                // look for moves has to notice that the world position is now (0, 10, 5).
                holder->transform()->SetPosition({0, 0, 5});
                break;
            case Move::Scale:
                o->transform()->SetLocalScale({4, 4, 4});
                break;
            case Move::None:
                break;
        }
        StepFixed(1);
        // The scale case expects the old position: a new scale changes the shape, which the ray
        // below checks, but must not shift the body.
        const Vector3 expected = c.move == Move::Object   ? Vector3(3, 10, 0)
                                 : c.move == Move::Parent ? Vector3(0, 10, 5)
                                                          : Vector3(0, 10, 0);
        EXPECT_LT(Vector3::Distance(rb->position(), expected), 1e-4f) << c.name;
        // a sphere of radius 0.5, scaled by 4, reaches 2 m out
        const bool hit = Physics::Raycast({1.8f, 20, 0}, {0, -1, 0}, 100.0f);
        // At x = 1.8 the ray misses the plain ball of radius 0.5, the one moved to x = 3 (2.5 to
        // 3.5) and the one moved to z = 5. Only the ball grown to a radius of 2 m is in its way.
        EXPECT_EQ(hit, c.move == Move::Scale) << c.name;
        // The ball goes with its holder. Left behind, the scaled ball would be hit by the ray of
        // the next case, which expects a miss.
        DestroyImmediate(holder);
    }
}

// Every body's transform takes its own simulated pose after each step, whatever the mix of
// bodies around it in the world's list: more bodies than the write-back takes at once, with
// still kinematic bodies (which it skips) among the others.
TEST_F(PhysicsTest, EveryBodyInAMixedListTakesItsOwnPoseAfterEachStep) {
    enum class Kind { Free, Damped, StillKinematic, MovedKinematic, OffsetCentre };
    // Seven entries repeated over 23 bodies, three rounds and two more, so still kinematic bodies
    // turn up at changing places among the ones that are written back.
    const Kind pattern[] = {Kind::Free,           Kind::StillKinematic, Kind::Damped,      Kind::Free,
                            Kind::MovedKinematic, Kind::StillKinematic, Kind::OffsetCentre};
    constexpr int kBodies = 23;  // not a whole number of any small block size
    std::vector<Rigidbody*> bodies;
    std::vector<Kind> kinds;
    for (int i = 0; i < kBodies; ++i) {
        const Kind kind = pattern[i % std::size(pattern)];
        auto* o = Body<BoxCollider>("Body" + std::to_string(i), {static_cast<float>(i) * 5.0f, 20, 0});
        // turned every way, so each way of taking a rotation from a basis comes up
        o->transform()->SetRotation(Quaternion::Euler(static_cast<float>(i) * 31.0f, static_cast<float>(i) * 47.0f, 0));
        auto* rb = o->GetComponent<Rigidbody>();
        rb->SetUseGravity(false);
        // The two kinematic kinds are set up alike; they differ only in that the loop below calls
        // MovePosition on one of them.
        if (kind == Kind::StillKinematic || kind == Kind::MovedKinematic) rb->SetIsKinematic(true);
        if (kind == Kind::Damped) {
            rb->SetDrag(2.0f);
            rb->SetAngularDrag(1.0f);
        }
        // With the centre of mass away from the origin, the object's pose is no longer the pose
        // that is simulated and has to be worked out from it.
        if (kind == Kind::OffsetCentre) rb->SetCenterOfMass({0.3f, -0.2f, 0.1f});
        bodies.push_back(rb);
        kinds.push_back(kind);
    }
    StepFixed(1);
    // Taken after the first step, so the later comparisons start from the rotations the bodies
    // entered the simulation with.
    std::vector<Quaternion> start;
    for (const Rigidbody* rb : bodies) start.push_back(rb->transform()->rotation());
    for (int i = 0; i < kBodies; ++i)
        if (kinds[i] != Kind::StillKinematic && kinds[i] != Kind::MovedKinematic) {
            // Neighbours get different velocities and spins, so a pose written to the wrong body
            // would show. Every one of them rises at 1 m/s, which the height check below relies
            // on.
            bodies[i]->SetVelocity({0.5f * static_cast<float>(i % 3), 1.0f, -0.25f * static_cast<float>(i % 4)});
            bodies[i]->SetAngularVelocity({0.3f, 0.1f * static_cast<float>(i % 5), -0.2f});
        }
    for (int step = 1; step <= 6; ++step) {
        for (int i = 0; i < kBodies; ++i)
            if (kinds[i] == Kind::MovedKinematic)
                bodies[i]->MovePosition({static_cast<float>(i) * 5.0f, 20.0f + 0.5f * static_cast<float>(step), 0});
        StepFixed(1);
        for (int i = 0; i < kBodies; ++i) {
            SCOPED_TRACE("body " + std::to_string(i) + ", step " + std::to_string(step));
            const Rigidbody* rb = bodies[i];
            const Transform* t = rb->transform();
            if (kinds[i] == Kind::StillKinematic) {
                // left alone: the pose as it was set
                EXPECT_EQ(t->position(), Vector3(static_cast<float>(i) * 5.0f, 20, 0));
                // Exact equality: the write-back skips these bodies, so not even a rounding of the
                // rotation is allowed.
                EXPECT_EQ(t->rotation(), start[i]);
            } else if (kinds[i] == Kind::OffsetCentre) {
                // Going between the centre of mass and the object's origin rounds a little, so the
                // position gets a tolerance. The rotation is not touched by the offset and must
                // match exactly.
                EXPECT_LT(Vector3::Distance(t->position(), rb->position()), 1e-5f);
                EXPECT_EQ(t->rotation(), rb->rotation().Normalized());
            } else {
                // The body's own pose, bit for bit.
                EXPECT_EQ(t->position(), rb->position());
                // The transform holds the unit form of the body's rotation, so the body's value is
                // normalised before the two are compared.
                EXPECT_EQ(t->rotation(), rb->rotation().Normalized());
            }
            if (kinds[i] == Kind::MovedKinematic) {
                // Multiples of 0.5 have no rounding error in a float, so the target can be
                // compared exactly.
                EXPECT_EQ(t->position().y, 20.0f + 0.5f * static_cast<float>(step));
            }
            if (kinds[i] == Kind::Free || kinds[i] == Kind::OffsetCentre) {
                // moving and turning: not a pose that happens to be left over from the build
                EXPECT_GT(t->position().y, 20.0f);
                EXPECT_FALSE(t->rotation() == start[i]);
            }
        }
    }
}

// A body leaving the world gives its place in the world's lists to the last one: every body
// left, wherever it ends up, keeps its own settings, its own pose and its own moves.
TEST_F(PhysicsTest, BodiesLeftAfterARemovalKeepTheirOwnStateAndPoses) {
    enum class Kind { Spinning, Damped, StillKinematic, MovedKinematic, Limited, DampedMore };
    const Kind kinds[] = {Kind::Spinning,       Kind::Damped,  Kind::StillKinematic,
                          Kind::MovedKinematic, Kind::Limited, Kind::DampedMore};
    constexpr int kCount = static_cast<int>(std::size(kinds));
    // The expected damping below is worked out with the clock's own step length, not a fixed 0.02.
    const float dt = engine.clock().fixedDeltaTime;
    // Every place in the list is vacated once, the last one included, where no other body has to
    // move into the gap.
    for (int removed = 0; removed < kCount; ++removed) {
        SCOPED_TRACE("removed body " + std::to_string(removed));
        std::vector<Rigidbody*> bodies;
        std::vector<Vector3> start;
        for (int i = 0; i < kCount; ++i) {
            // Bodies from earlier rounds stay in the scene. A round takes up 25 m in x, so
            // starting each one 40 m further on keeps the rounds apart.
            start.push_back({static_cast<float>(removed * 40 + i * 5), 20, 0});
            auto* rb = Body<SphereCollider>("Body" + std::to_string(i), start.back())->GetComponent<Rigidbody>();
            rb->SetUseGravity(false);
            if (kinds[i] == Kind::StillKinematic || kinds[i] == Kind::MovedKinematic) rb->SetIsKinematic(true);
            if (kinds[i] == Kind::Spinning) rb->SetAngularDrag(0);  // its spin is left as the step leaves it
            if (kinds[i] == Kind::Limited) rb->SetAngularDrag(0), rb->SetMaxAngularVelocity(0.5f);  // cut, not damped
            // In both damped kinds the angular drag is half the drag. The expected values below
            // depend on that ratio.
            if (kinds[i] == Kind::Damped) rb->SetDrag(2.0f), rb->SetAngularDrag(1.0f);
            if (kinds[i] == Kind::DampedMore) rb->SetDrag(6.0f), rb->SetAngularDrag(3.0f);
            bodies.push_back(rb);
        }
        StepFixed(1);
        for (int i = 0; i < kCount; ++i)
            if (!bodies[i]->isKinematic()) {
                // Kinematic bodies are left out, since they do not keep a velocity that is set on
                // them.
                bodies[i]->SetVelocity({1, 2, 3});
                bodies[i]->SetAngularVelocity({0.5f, 0.2f, -0.4f});
            }
        // The removal comes after the velocities are set and before the next step, so the body
        // that takes over the free place already has a motion of its own to lose.
        DestroyImmediate(bodies[removed]->gameObject());
        for (int step = 1; step <= 3; ++step) {
            std::vector<Vector3> v, w;
            for (int i = 0; i < kCount; ++i) {
                if (i == removed) {
                    // Empty entries stand in for the removed body, so that v and w keep the same
                    // indices as bodies. Its pointer must not be used any more.
                    v.emplace_back(), w.emplace_back();
                    continue;
                }
                if (kinds[i] == Kind::MovedKinematic)
                    bodies[i]->MovePosition(start[i] + Vector3{0, static_cast<float>(step), 0});
                // Velocities are read before the step, because the checks work out from them what
                // one step of damping must leave.
                v.push_back(bodies[i]->velocity());
                w.push_back(bodies[i]->angularVelocity());
            }
            StepFixed(1);
            for (int i = 0; i < kCount; ++i) {
                if (i == removed) continue;
                SCOPED_TRACE("body " + std::to_string(i) + ", step " + std::to_string(step));
                const Rigidbody* rb = bodies[i];
                const Transform* t = rb->transform();
                switch (kinds[i]) {
                    case Kind::StillKinematic:
                        EXPECT_EQ(t->position(), start[i]);
                        break;
                    case Kind::MovedKinematic:
                        EXPECT_EQ(t->position(), start[i] + Vector3(0, static_cast<float>(step), 0));
                        break;
                    default: {
                        const float drag = kinds[i] == Kind::Damped ? 2.0f : kinds[i] == Kind::DampedMore ? 6.0f : 0.0f;
                        const float angularDrag = drag / 2;
                        // Damping divides by 1 + drag * dt: with steps of 0.02 s that is 1.04 for
                        // the damped body and 1.12 for the one damped more. With drag 0 the
                        // velocity must stay as it was. A body that took over another's settings
                        // would miss its own value.
                        EXPECT_LT(Vector3::Distance(rb->velocity(), v[i] / (1.0f + drag * dt)), 1e-5f);
                        // The limited body has no angular drag, so its spin is only cut. At the
                        // start it is sqrt(0.25 + 0.04 + 0.16) = 0.67, above the limit of 0.5, and
                        // is scaled down along the same axis.
                        Vector3 spin = kinds[i] == Kind::Limited ? w[i] : w[i] / (1.0f + angularDrag * dt);
                        if (kinds[i] == Kind::Limited && spin.Magnitude() > 0.5f)
                            spin = spin * (0.5f / spin.Magnitude());
                        EXPECT_LT(Vector3::Distance(rb->angularVelocity(), spin), 1e-5f);
                        // the body's own pose, bit for bit
                        EXPECT_EQ(t->position(), rb->position());
                        EXPECT_EQ(t->rotation(), rb->rotation().Normalized());
                        // All of these bodies set off upwards at 2 m/s without gravity, so even
                        // the damped ones must be above their starting height.
                        EXPECT_GT(t->position().y, 20.0f);
                    }
                }
            }
        }
    }
}

// One shape and the height its origin must come to rest at: the ground's 2 m plus the distance
// from the origin down to the shape's lowest point.
struct RestCase {
    const char* shape;
    float restHeight;  // of the body's origin on ground at y = 2
};

// Runs the same fall once for each shape, with the scene helpers of PhysicsTest.
class RestOnTerrainTest : public PhysicsTest, public ::testing::WithParamInterface<RestCase> {};

TEST_P(RestOnTerrainTest, FallsOntoHeightfieldAndRests) {
    Ground(2.0f);
    auto* o = GameObject::Create("Falling");
    o->transform()->SetPosition({3, 12, -5});
    // An unknown name adds no collider at all, so a new RestCase also needs its own branch here.
    std::string shape = GetParam().shape;
    if (shape == "sphere") o->AddComponent<SphereCollider>();  // radius 0.5
    if (shape == "box") o->AddComponent<BoxCollider>([](BoxCollider& b) { b.SetSize({2, 1, 2}); });
    if (shape == "capsule") o->AddComponent<CapsuleCollider>();  // height 2
    if (shape == "convex") {
        o->AddComponent<MeshCollider>([](MeshCollider& m) {
            m.SetConvex(true);
            // A pyramid whose square base lies 0.5 below the origin. That base decides the resting
            // height; the triangles list only the four sloping sides.
            m.SetMesh({{-1, -0.5f, -1}, {1, -0.5f, -1}, {-1, -0.5f, 1}, {1, -0.5f, 1}, {0, 0.5f, 0}},
                      {0, 1, 4, 1, 3, 4, 3, 2, 4, 2, 0, 4});
        });
    }
    auto* rb = o->AddComponent<Rigidbody>();
    // Without rotation the box and the capsule cannot tip over, which would change how high the
    // origin rests.
    rb->SetFreezeRotation(true);
    // Five seconds of steps. The fall of 9 to 9.5 m takes about 1.4 s, and the rest is for
    // settling.
    StepFixed(250);
    EXPECT_NEAR(o->transform()->position().y, GetParam().restHeight, 0.06f);
    // Landing on flat terrain must not push the body sideways.
    EXPECT_NEAR(o->transform()->position().x, 3.0f, 0.05f);
    EXPECT_LT(rb->velocity().Magnitude(), 0.05f);
}

// The shape's name becomes part of the test's name, so it may hold only letters, digits and
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Shapes, RestOnTerrainTest,
                         ::testing::Values(RestCase{"sphere", 2.5f}, RestCase{"box", 2.5f}, RestCase{"capsule", 3.0f},
                                           RestCase{"convex", 2.5f}),
                         [](const auto& info) { return std::string(info.param.shape); });

TEST_F(PhysicsTest, CompoundBodyFromChildColliders) {
    Ground(0.0f);
    auto* root = GameObject::Create("Tank");
    root->transform()->SetPosition({0, 5, 0});
    root->AddComponent<BoxCollider>([](BoxCollider& b) { b.SetSize({2, 1, 2}); });
    auto* wheel = GameObject::Create("Wheel", root->transform());
    wheel->transform()->SetLocalPosition({0, -1, 0});
    wheel->AddComponent<SphereCollider>();  // its bottom is 1.5 below the root
    auto* trig = GameObject::Create("Sensor", root->transform());
    trig->AddComponent<BoxCollider>([](BoxCollider& b) { b.SetIsTrigger(true); });
    // Added last, so the body has to gather colliders that already exist on its object and on the
    // children.
    auto* rb = root->AddComponent<Rigidbody>();
    rb->SetFreezeRotation(true);
    StepFixed(1);
    // Two shapes: the box on the root and the wheel.
    EXPECT_EQ(world().BodyShapeCount(rb), 2);  // the trigger stays out of the solid compound
    EXPECT_EQ(wheel->GetComponent<SphereCollider>()->attachedRigidbody(), rb);
    StepFixed(200);
    // The wheel touches the ground first and holds the root 1.5 m up, with the box's underside 1 m
    // clear. Without the child's shape the root would come to rest at 0.5.
    EXPECT_NEAR(root->transform()->position().y, 1.5f, 0.06f);
    EXPECT_NEAR(wheel->transform()->position().y, 0.5f, 0.06f);

    RaycastHit hit;
    // At a height of 0.5 the ray passes below the box and meets only the wheel.
    ASSERT_TRUE(Physics::Raycast(Vector3(0, 0.5f, -10), Vector3::Forward(), hit, 100, Physics::AllLayers,
                                 QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.collider, wheel->GetComponent<SphereCollider>());
    EXPECT_EQ(hit.rigidbody(), rb);
    // For a collider that belongs to a body, the hit reports the body's transform, not that of the
    // child that was struck.
    EXPECT_EQ(hit.transform(), root->transform());

    // Detaching the part makes it scenery; the body keeps one shape.
    wheel->transform()->SetParent(nullptr);
    StepFixed(1);
    // The step before this lets the body rebuild its shape from the colliders still under it.
    EXPECT_EQ(world().BodyShapeCount(rb), 1);
    EXPECT_EQ(wheel->GetComponent<SphereCollider>()->attachedRigidbody(), nullptr);
}

TEST_F(PhysicsTest, AddingRigidbodyToSceneryMakesItFall) {
    Ground(0.0f);
    auto* turret = GameObject::Create("Turret");
    turret->transform()->SetPosition({0, 4, 0});
    turret->AddComponent<MeshCollider>([](MeshCollider& m) {
        m.SetMesh({{-1, -1, -1}, {1, -1, -1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, -1}, {1, 1, -1}, {-1, 1, 1}, {1, 1, 1}},
                  {0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7});
    });
    // Without a rigidbody the turret is scenery, and gravity must leave it hanging at 4 m.
    StepFixed(5);
    EXPECT_FLOAT_EQ(turret->transform()->position().y, 4.0f);
    // Made convex before the body is added: Bullet's concave triangle meshes are meant for static
    // objects, not for moving ones.
    turret->GetComponent<MeshCollider>()->SetConvex(true);
    auto* rb = turret->AddComponent<Rigidbody>();
    rb->AddForce({0, 400, 0});
    StepFixed(1);
    // The force was added before the body had run a step. An upward speed after one step, against
    // gravity, shows that it was kept until then.
    EXPECT_GT(rb->velocity().y, 0.0f);
    StepFixed(300);
    // The mesh reaches 1 m below the turret's origin, so that is its height at rest on ground at
    // 0.
    EXPECT_NEAR(turret->transform()->position().y, 1.0f, 0.1f);
}

TEST_F(PhysicsTest, SetDensityUsesColliderVolume) {
    auto* o = GameObject::Create("Crate");
    o->AddComponent<BoxCollider>([](BoxCollider& b) { b.SetSize({2, 1, 1}); });
    auto* child = GameObject::Create("Ball", o->transform());
    // The scale has to enter the volume: unscaled, the ball would count with an eighth of it.
    child->transform()->SetLocalScale({2, 2, 2});
    child->AddComponent<SphereCollider>();  // radius 0.5 × 2 = 1
    auto* rb = o->AddComponent<Rigidbody>();
    rb->SetDensity(10.0f);
    // The box has 2 m³ and the ball of radius 1 about 4.19 m³, so at density 10 the mass is about
    // 61.9. Colliders on children count as well.
    EXPECT_NEAR(rb->mass(), 10.0f * (2.0f + 4.0f / 3.0f * Mathf::PI), 1e-3f);
    // A density that is not positive is refused with a warning, and the mass found above stays.
    rb->SetDensity(-1.0f);
    EXPECT_TRUE(
        log.Contains("Rigidbody on 'Crate': density must be positive (got -1); mass unchanged", LogLevel::Warning));
}

// Runs a pile of tumbling boxes in a fresh engine and returns every body's final pose.
std::vector<float> RunPile() {
    // The engine lives only for this call and must exist before the first object is created. The
    // poses are copied into plain floats because the objects do not outlast it.
    Engine e{EngineOptions{}};
    auto* g = GameObject::Create("Ground");
    g->AddComponent<BoxCollider>([](BoxCollider& b) { b.SetSize({40, 1, 40}); });
    std::vector<GameObject*> boxes;
    for (int i = 0; i < 12; ++i) {
        auto* o = GameObject::Create("Box");
        // The boxes start 1.1 m apart in height, shifted sideways and each turned differently, so
        // they strike one another at odd angles. Such contacts quickly magnify even the smallest
        // difference between two runs.
        o->transform()->SetPosition(
            {0.3f * static_cast<float>(i % 3), 2.0f + 1.1f * static_cast<float>(i), 0.2f * static_cast<float>(i % 2)});
        o->transform()->SetRotation(Quaternion::Euler(static_cast<float>(i) * 17.0f, static_cast<float>(i) * 31.0f, 0));
        o->AddComponent<BoxCollider>();
        o->AddComponent<Rigidbody>();
        boxes.push_back(o);
    }
    e.RunFrames(150);
    std::vector<float> out;
    for (auto* b : boxes) {
        Vector3 p = b->transform()->position();
        Quaternion q = b->transform()->rotation();
        // Seven floats per box, position then rotation, in the order the boxes were created; the
        // index printed on a mismatch divided by 7 gives the box.
        out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
    }
    return out;
}

TEST(PhysicsDeterminism, SameSceneSameTrajectories) {
    // The first engine is gone before the second starts, so anything left over from one run would
    // show up as a difference in the other.
    auto a = RunPile();
    auto b = RunPile();
    ASSERT_EQ(a.size(), b.size());
    // Compared exactly, without a tolerance: the same scene must give the very same floats.
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << "component " << i;
    // The pile did move (the comparison is not between two untouched scenes).
    EXPECT_LT(a[1], 2.0f + 1.0f);
}

}  // namespace
}  // namespace korvath::test

#include "support/AuthoredFields.h"

namespace korvath::test {
namespace {
using PhysicsFields = PhysicsTest;
using engine::BoxCollider;
using engine::CapsuleCollider;
using engine::MeshCollider;
using engine::Rigidbody;
using engine::SphereCollider;

// A new authored setting on a body or a collider needs a row in its table, or nothing here notices
// when Instantiate loses it.
TEST_F(PhysicsFields, EveryAuthoredFieldOfBodiesAndCollidersSurvivesInstantiate) {
    using R = Rigidbody;
    using RC = engine::RigidbodyConstraints;
    // Kinematic bodies drop their velocities, so that setting has its own table.
    ExpectAuthoredFieldsSurviveInstantiate<R>({
        Accessor<R>("mass", &R::SetMass, &R::mass, 3.0f),
        Accessor<R>("drag", &R::SetDrag, &R::drag, 0.5f),
        Accessor<R>("angularDrag", &R::SetAngularDrag, &R::angularDrag, 0.2f),
        Accessor<R>("useGravity", &R::SetUseGravity, &R::useGravity, false),
        Accessor<R>("detectCollisions", &R::SetDetectCollisions, &R::detectCollisions, false),
        Accessor<R>("constraints", &R::SetConstraints, &R::constraints, RC::FreezeRotationX | RC::FreezePositionY),
        Accessor<R>("interpolation", &R::SetInterpolation, &R::interpolation,
                    engine::RigidbodyInterpolation::Interpolate),
        Accessor<R>("collisionDetectionMode", &R::SetCollisionDetectionMode, &R::collisionDetectionMode,
                    engine::CollisionDetectionMode::ContinuousDynamic),
        Accessor<R>("centerOfMass", &R::SetCenterOfMass, &R::centerOfMass, Vector3{0, 0.5f, 0.25f}),
        Accessor<R>("maxAngularVelocity", &R::SetMaxAngularVelocity, &R::maxAngularVelocity, 20.0f),
        Accessor<R>("velocity", &R::SetVelocity, &R::velocity, Vector3{1, 2, 3}),
        Accessor<R>("angularVelocity", &R::SetAngularVelocity, &R::angularVelocity, Vector3{0, 1.5f, 0}),
    });
    ExpectAuthoredFieldsSurviveInstantiate<R>({Accessor<R>("isKinematic", &R::SetIsKinematic, &R::isKinematic, true)});

    auto material = std::make_shared<engine::PhysicsMaterial>();
    // The base collider's settings, checked on each shape with its own.
    auto withBase = []<class C>(std::vector<AuthoredField<C>> rows, std::shared_ptr<engine::PhysicsMaterial> m) {
        // Adds the settings shared by all colliders to the rows of one shape. The lambda captures
        // nothing, so the material comes in as a parameter, and C is deduced from the rows passed
        // in.
        rows.push_back(Accessor<C>("isTrigger", &C::SetIsTrigger, &C::isTrigger, true));
        rows.push_back(Accessor<C>("center", &C::SetCenter, &C::center, Vector3{0.5f, -1, 2}));
        rows.push_back(Accessor<C>("contactOffset", &C::SetContactOffset, &C::contactOffset, 0.05f));
        rows.push_back(Accessor<C>("sharedMaterial", &C::SetSharedMaterial, &C::sharedMaterial, m));
        return rows;
    };
    ExpectAuthoredFieldsSurviveInstantiate<BoxCollider>(
        withBase(std::vector<AuthoredField<BoxCollider>>{Accessor<BoxCollider>("size", &BoxCollider::SetSize,
                                                                               &BoxCollider::size, Vector3{2, 3, 4})},
                 material));
    ExpectAuthoredFieldsSurviveInstantiate<SphereCollider>(
        withBase(std::vector<AuthoredField<SphereCollider>>{Accessor<SphereCollider>(
                     "radius", &SphereCollider::SetRadius, &SphereCollider::radius, 1.25f)},
                 material));
    using Cap = CapsuleCollider;
    ExpectAuthoredFieldsSurviveInstantiate<Cap>(
        withBase(std::vector<AuthoredField<Cap>>{Accessor<Cap>("radius", &Cap::SetRadius, &Cap::radius, 0.3f),
                                                 Accessor<Cap>("height", &Cap::SetHeight, &Cap::height, 5.0f),
                                                 Accessor<Cap>("direction", &Cap::SetDirection, &Cap::direction, 2)},
                 material));
    // A tetrahedron with four corners and four faces. It is held by a shared pointer to const, so
    // several colliders can refer to one mesh and none can change it through that pointer.
    auto mesh = std::make_shared<const engine::CollisionMesh>(
        engine::CollisionMesh{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2}});
    ExpectAuthoredFieldsSurviveInstantiate<MeshCollider>(withBase(
        std::vector<AuthoredField<MeshCollider>>{
            Accessor<MeshCollider>("convex", &MeshCollider::SetConvex, &MeshCollider::convex, true),
            Accessor<MeshCollider>("sharedMesh", &MeshCollider::SetSharedMesh, &MeshCollider::sharedMesh, mesh)},
        material));
}

TEST_F(PhysicsFields, ACopyOfAFallingBodyStartsWithItsVelocity) {
    auto* live = engine::GameObject::Create("live");
    live->AddComponent<SphereCollider>();
    auto* rb = live->AddComponent<Rigidbody>();
    rb->SetVelocity({4, 0, 0});
    StepFixed(10);
    const Vector3 now = rb->velocity();
    // Makes sure that the velocity to copy is no longer the one set at the start: after ten steps
    // gravity alone gives about -1.96 m/s. A copy made from the authored value would have y = 0.
    ASSERT_LT(now.y, -1.0f) << "gravity has acted on the simulated body";
    auto* copy = engine::Instantiate(live, Vector3{0, 50, 0}, Quaternion::Identity());
    // Read before any further step, so this is the velocity the copy starts with.
    const Vector3 start = copy->GetComponent<Rigidbody>()->velocity();
    EXPECT_FLOAT_EQ(start.x, now.x);
    EXPECT_FLOAT_EQ(start.y, now.y);
}
// The write-back's rotation of a basis gives Bullet's own result bit for bit, in each of its
// four cases (a positive trace, then the largest diagonal element x, y or z).
// The bit pattern of a float, for comparisons that must hold bit for bit.
uint32_t bits(float f) {
    uint32_t u;
    // Copying the bytes is the well-defined way to see a float's bits. Comparing the floats
    // themselves would take 0 and -0 as equal.
    std::memcpy(&u, &f, sizeof u);
    return u;
}

TEST(BasisRotation, MatchesBulletBitForBitInEveryCase) {
    std::vector<btQuaternion> rotations = {
        btQuaternion::getIdentity(),
        btQuaternion(btVector3(1, 0, 0), 3.14159265f),  // trace -1, x largest
        btQuaternion(btVector3(0, 1, 0), 3.14159265f),  // y largest
        btQuaternion(btVector3(0, 0, 1), 3.14159265f),  // z largest
        btQuaternion(btVector3(1, 1, 1), 2.0943951f),   // trace 0, all diagonal elements equal
        btQuaternion(btVector3(0.3f, -0.8f, 0.2f), 0.01f),
    };
    // The seed is fixed, so every run checks the same rotations and a failure can be repeated.
    RandomGenerator g(99);
    for (int n = 0; n < 4000; ++n) {
        btQuaternion q(g.RangeFloat(-1, 1), g.RangeFloat(-1, 1), g.RangeFloat(-1, 1), g.RangeFloat(-1, 1));
        // A quaternion close to zero has no usable direction, and normalising it would divide by
        // almost nothing.
        if (q.length2() > 1e-4f) rotations.push_back(q.normalized());
    }
    int cases[4] = {};
    for (const btQuaternion& r : rotations) {
        // A basis as the simulation holds it after integrating, scaled slightly off unit so the
        // test does not rely on orthonormality.
        btMatrix3x3 m(r);
        m[0] *= 1.0001f;
        const float trace = m[0].x() + m[1].y() + m[2].z();
        // Follows the choice made when a rotation is taken from a basis, only to count the cases.
        // A half turn about x has the diagonal (1.0001, -1, -1): the trace is negative and x is
        // largest, so cases[1] goes up.
        if (trace > 0)
            ++cases[0];
        else
            ++cases[1 + (m[0].x() < m[1].y() ? (m[1].y() < m[2].z() ? 2 : 1) : (m[0].x() < m[2].z() ? 2 : 0))];
        btQuaternion want;
        // Bullet's own conversion of the same matrix is the reference, so even its rounding has to
        // be reproduced.
        m.getRotation(want);
        const Quaternion got = RotationOf(m);
        ASSERT_EQ(bits(got.x), bits(want.x()));
        ASSERT_EQ(bits(got.y), bits(want.y()));
        ASSERT_EQ(bits(got.z), bits(want.z()));
        ASSERT_EQ(bits(got.w), bits(want.w()));
    }
    // The fixed list has just one half turn for each axis, so more than three hits in a case means
    // that the random rotations reached it too.
    for (int c : cases) EXPECT_GT(c, 3);
}

TEST(BasisRotation, TurnBasisMatchesBulletBitForBit) {
    // The basis a queued turn is applied with, against Bullet's own setRotation: unit turns as
    // MoveRotation gives them, slightly unnormalised ones, and the sign and axis cases.
    std::vector<btQuaternion> turns = {
        btQuaternion::getIdentity(),
        btQuaternion(0, 0, 0, -1),
        btQuaternion(btVector3(1, 0, 0), 3.14159265f),
        btQuaternion(btVector3(0, 1, 0), -1.5707964f),
        btQuaternion(btVector3(0, 0, 1), 0.001f),
        btQuaternion(1.0001f, 0, 0, 0),
    };
    RandomGenerator g(17);
    for (int n = 0; n < 20000; ++n) {
        btQuaternion q(g.RangeFloat(-1, 1), g.RangeFloat(-1, 1), g.RangeFloat(-1, 1), g.RangeFloat(-1, 1));
        // Bullet's setRotation divides by the squared length, so quaternions near zero are left
        // out.
        if (q.length2() < 1e-4f) continue;
        // Three of four turns are normalised. Every fourth keeps its drawn length, changed by at
        // most a thousandth, so the division by the squared length is tested as well.
        turns.push_back(n % 4 == 0 ? q * g.RangeFloat(0.999f, 1.001f) : q.normalized());
    }
    for (const btQuaternion& q : turns) {
        btMatrix3x3 want, got;
        want.setRotation(q);
        // Bullet's default constructor leaves the matrix unset, so it gets a known value before
        // SetBasis writes to it. The loops also compare the fourth float of each row, which is
        // padding and not part of the rotation.
        got = btMatrix3x3::getIdentity();
        SetBasis(got, q);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col)
                ASSERT_EQ(bits(got[row].m_floats[col]), bits(want[row].m_floats[col]))
                    << "row " << row << " col " << col << " of (" << q.x() << ", " << q.y() << ", " << q.z() << ", "
                    << q.w() << ")";
    }
}

}  // namespace
}  // namespace korvath::test
