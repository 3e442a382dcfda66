#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "FlightTestSupport.h"
#include "flight/AttitudeBatch.h"
#include "flight/MissileSupervisor.h"

using namespace flighttest;
using namespace Orvane::Steerwise;
using Phase = MissileSupervisor::PhaseEnum;

namespace {

class Batch : public FlightTest {
protected:
    engine::PhysicsWorld& world() { return engine.GetSubsystem<engine::PhysicsWorld>(); }
    AttitudeBatch& batch() { return world().Preparation<AttitudeBatch>(); }
};

// What a supervisor's turn was before the batch: MoveRotation(Quaternion::Lerp(from,
// Quaternion::LookRotation(v, up), t)) with the engine's own functions; the batch gets v's unit
// direction, as the supervisor has it.
Quaternion EngineTurn(Quaternion from, Vector3 v, float t) {
    return Rigidbody::MoveRotationOf(Quaternion::Lerp(from, Quaternion::LookRotation(v, Vector3::Up()), t));
}

// Four and more bodies at a time, directions ahead of and behind the up axis's plane (the two
// cases of the look rotation that a +y up can reach), straight up and down (the scalar lanes)
// and zero, nose quaternions of any length and sign, and blend factors inside, at the ends of
// and outside [0, 1] and NaN; 67 bodies, so the tail after the last full block runs too.
class BatchLanes : public Batch, public ::testing::WithParamInterface<bool> {
protected:
    BatchLanes() { AttitudeBatch::SetWideLanes(GetParam()); }
    ~BatchLanes() override { AttitudeBatch::SetWideLanes(true); }
};

TEST_P(BatchLanes, TurnsAreTheEnginesBitForBit) {
    constexpr int kBodies = 67;
    std::vector<Rigidbody*> bodies;
    for (int i = 0; i < kBodies; ++i) bodies.push_back(MakeBody("B", {}, {})->GetComponent<Rigidbody>());
    engine::RandomGenerator g(21);
    auto r = [&] { return g.RangeFloat(-1, 1); };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Vector3> special{{0, 5, 0}, {0, -3, 0}, {0, 0, -2}, {-1, 0, 0}, {0, 0, 0}, {1e-4f, 7, 0}};
    const std::vector<float> ts{0.0f, 0.2f, 1.0f, -0.5f, 1.5f, nan};
    int ahead = 0, behind = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<Quaternion> from(kBodies);
        std::vector<Vector3> v(kBodies);
        std::vector<float> t(kBodies);
        for (int i = 0; i < kBodies; ++i) {
            const int c = round * kBodies + i;
            v[i] = c % 11 == 0 ? special[(c / 11) % special.size()] : Vector3{r(), r(), r()} * g.RangeFloat(0.01f, 300);
            from[i] = Quaternion{r(), r(), r(), r()};
            if (c % 13 == 0) from[i] = Quaternion{0, 0, 0, 1e-13f};  // normalises to the identity
            t[i] = c % 7 == 0 ? ts[(c / 7) % ts.size()] : g.RangeFloat(0, 1);
            const Vector3 f = v[i].Normalized();
            (f.z > 0 ? ahead : behind)++;
            batch().Add(*bodies[i], from[i], f, t[i]);
        }
        ASSERT_EQ(batch().size(), static_cast<size_t>(kBodies));
        world().RunPreparations();
        EXPECT_EQ(batch().size(), 0u);
        for (int i = 0; i < kBodies; ++i) {
            const std::optional<Quaternion> got = bodies[i]->queuedRotation();
            ASSERT_TRUE(got) << "round " << round << " body " << i;
            const Quaternion want = EngineTurn(from[i], v[i], t[i]);
            // Equal bits (NaN included).
            ASSERT_EQ(std::memcmp(&*got, &want, sizeof want), 0)
                << "round " << round << " body " << i << " v " << v[i].x << " " << v[i].y << " " << v[i].z << " t "
                << t[i];
        }
    }
    EXPECT_GT(ahead, 5000);
    EXPECT_GT(behind, 5000);
}

INSTANTIATE_TEST_SUITE_P(EightAndFourLanes, BatchLanes, ::testing::Bool());

// A batch's turn stands in the body's queue as a MoveRotation would: it replaces an earlier
// MoveRotation of the step, and a later one replaces it; with two turns for one body the later wins.
TEST_F(Batch, ReservedTurnsKeepTheOrderOfMoveRotations) {
    Rigidbody* rb = MakeBody("B", {}, {})->GetComponent<Rigidbody>();
    const Quaternion other = Quaternion::Euler(0, 90, 0);
    const Quaternion a = Quaternion::Euler(10, 20, 30);
    const Vector3 f = Vector3{1, 2, 3}.Normalized();

    rb->MoveRotation(other);
    batch().Add(*rb, a, f, 0.2f);
    world().RunPreparations();
    EXPECT_EQ(rb->queuedRotation(), EngineTurn(a, {1, 2, 3}, 0.2f));

    batch().Add(*rb, a, f, 0.2f);
    rb->MoveRotation(other);
    world().RunPreparations();
    EXPECT_EQ(rb->queuedRotation(), Rigidbody::MoveRotationOf(other));

    batch().Add(*rb, a, f, 0.2f);
    batch().Add(*rb, a, f, 0.7f);
    world().RunPreparations();
    EXPECT_EQ(rb->queuedRotation(), EngineTurn(a, {1, 2, 3}, 0.7f));

    // The physics step applies it and empties the queue.
    NextFixedStep();
    EXPECT_FALSE(rb->queuedRotation());
}

// Turns MoveRotation(q) for a fixed q in every fixed step, after or before the supervisors
// (the order components run in follows the order they were made).
class Turner final : public engine::Component {
    KORVATH_COMPONENT(Turner)
public:
    Rigidbody* rb = nullptr;
    Quaternion q;
    void FixedUpdate() override { rb->MoveRotation(q); }
};

class BatchedSupervisors : public Batch {
protected:
    // A guided body flying +x at a target off to the side, launched and one step into its
    // blend (so that the next step's turn goes through the batch).
    MissileSupervisor* Missile(float z) {
        GameObject* target = GameObject::Create("T");
        target->transform()->SetPosition({500, 80, z + 300});
        GameObject* m = MakeBody("M", {0, 0, z}, {40, 0, 0});
        return m->AddComponent<MissileSupervisor>([&](MissileSupervisor& s) {
            s.m_guidanceSettings.m_target = target;
            s.m_launchType = MissileSupervisor::LaunchType::NONE;
            s.m_launchSpeed = 40;
        });
    }
    void Fly(const std::vector<MissileSupervisor*>& sups) {
        ASSERT_TRUE(RunUntil(
            [&] {
                for (auto* s : sups)
                    if (s->phase() != Phase::FLIGHT || s->guidance()->firstCommand()) return false;
                return true;
            },
            1.0f));
        NextFixedStep();
    }
};

// One step removes a supervisor, destroys another body outright and turns a third body by
// hand after its supervisor, all between the supervisors' steps and the physics step: the first
// still turns as its twin does, the third ends where the hand turned it, and nothing reads a
// freed body. (Twins fly the same course 40 units apart, so they turn alike to rounding.)
TEST_F(BatchedSupervisors, BodiesAndSupervisorsGoneOrTurnedBeforeThePhysicsStep) {
    SetMotorSpeed(40);
    engine.BeginSceneBuild();
    std::vector<MissileSupervisor*> sups;
    for (int i = 0; i < 6; ++i) sups.push_back(Missile(40.0f * static_cast<float>(i)));
    engine.EndSceneBuild();
    Fly(sups);
    // 0: kept, 1: its supervisor removed (twin of 0); 3: destroyed; 5: turned by hand (twin of 4).
    Rigidbody* removedSup = sups[1]->rb();
    Rigidbody* turned = sups[5]->rb();
    const Quaternion before = removedSup->rotation();
    const Quaternion byHand = Quaternion::Euler(0, -90, 0);  // far from any direction of flight here
    GameObject* hook = GameObject::Create("Hook");
    auto* turner = hook->AddComponent<Turner>();
    turner->rb = turned;
    turner->q = byHand;
    auto* after = hook->AddComponent<FixedHook>();
    int calls = 0;
    after->fn = [&] {
        if (calls++ > 0) return;
        EXPECT_GE(batch().size(), 5u);  // the supervisors' turns wait for the physics step
        engine::DestroyImmediate(sups[1]);
        engine::DestroyImmediate(sups[3]->gameObject());
    };
    NextFixedStep();
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(batch().size(), 0u);
    EXPECT_GT(Quaternion::Angle(removedSup->rotation(), before), 0.1f);
    EXPECT_LT(Quaternion::Angle(removedSup->rotation(), sups[0]->rb()->rotation()), 1e-3f);
    EXPECT_LT(Quaternion::Angle(turned->rotation(), byHand), 1e-3f);
    EXPECT_GT(Quaternion::Angle(sups[4]->rb()->rotation(), byHand), 1.0f);
    engine::DestroyImmediate(turner);
    NextFixedStep();
    EXPECT_EQ(sups[2]->phase(), Phase::FLIGHT);
    EXPECT_GT(Quaternion::Angle(turned->rotation(), byHand), 1.0f);  // its supervisor turns it again
}

// A supervisor stepped by hand outside the fixed step leaves its turn with the batch. A body
// that leaves the world before the physics step (destroyed, or its body switched off) keeps its
// turn as an ordinary MoveRotation, computed then; the sanitizer build checks that nothing
// reads a freed body.
TEST_F(BatchedSupervisors, ABodyLeavingBeforeThePhysicsStepKeepsItsTurn) {
    SetMotorSpeed(40);
    engine.BeginSceneBuild();
    std::vector<MissileSupervisor*> sups{Missile(0), Missile(50), Missile(100)};
    engine.EndSceneBuild();
    Fly(sups);
    for (auto* s : sups) s->FixedUpdate();
    EXPECT_EQ(batch().size(), 3u);
    Rigidbody* off = sups[1]->rb();
    Rigidbody* kept = sups[2]->rb();
    const Quaternion before = off->rotation();
    engine::DestroyImmediate(sups[0]->gameObject());
    EXPECT_EQ(batch().size(), 0u);  // computed as the first body left
    const std::optional<Quaternion> turn = off->queuedRotation();
    ASSERT_TRUE(turn);
    EXPECT_GT(Quaternion::Angle(*turn, before), 0.1f);
    off->SetEnabled(false);
    EXPECT_EQ(off->queuedRotation(), turn);
    EXPECT_TRUE(kept->queuedRotation());
    off->SetEnabled(true);  // back in the world, with the turn still queued
    EXPECT_EQ(off->queuedRotation(), turn);
    NextFixedStep();
    EXPECT_EQ(sups[2]->phase(), Phase::FLIGHT);
    EXPECT_EQ(batch().size(), 0u);
}

// Large flocks fetch each body's objects a few supervisors ahead, from where they were in the
// last step. Here a flock above that size loses supervisors and whole bodies and gains new ones
// between steps, so the notes of several steps point at gone or other objects and the flock
// shrinks below the size where the fetches stop: every survivor flies on as the others do (all
// fly the same course side by side). (The engine keeps destroyed objects for a while, so the
// sanitizer build would not see a read through a stale note; the notes are only prefetched.)
TEST_F(BatchedSupervisors, ALargeFlockLosingAndGainingSupervisorsFliesOn) {
    SetMotorSpeed(40);
    engine.BeginSceneBuild();
    std::vector<MissileSupervisor*> sups;
    for (int i = 0; i < 400; ++i) sups.push_back(Missile(40.0f * static_cast<float>(i)));
    engine.EndSceneBuild();
    Fly(sups);
    std::vector<MissileSupervisor*> kept;
    for (int round = 0; round < 3; ++round) {
        kept.clear();
        for (size_t i = 0; i < sups.size(); ++i) {
            if (i % 7 == static_cast<size_t>(round) + 1)
                engine::DestroyImmediate(sups[i]->gameObject());
            else if (i % 11 == static_cast<size_t>(round) + 2)
                engine::DestroyImmediate(sups[i]);
            else
                kept.push_back(sups[i]);
        }
        sups = kept;
        Missile(-40.0f * static_cast<float>(round + 1));  // a newcomer, first in no old order
        NextFixedStep();
        NextFixedStep();
    }
    for (int i = 0; i < 10; ++i) NextFixedStep();
    ASSERT_GT(sups.size(), 150u);
    const Quaternion reference = sups[0]->rb()->rotation();
    EXPECT_GT(Quaternion::Angle(reference, Quaternion::Euler(0, 90, 0)), 1.0f);  // it has turned toward the target
    for (MissileSupervisor* s : sups) {
        ASSERT_EQ(s->phase(), Phase::FLIGHT);
        EXPECT_LT(Quaternion::Angle(s->rb()->rotation(), reference), 1e-3f);
    }
}

}  // namespace
