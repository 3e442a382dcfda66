// Navigation mesh building, sampling and agents driving over it, in headless scenes.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Core.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/nav/NavSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace korvath::test {
namespace {

// Centre and full size: the area spans -32 to 32 in x and z, just the ground that Terrain lays
// down.
const Bounds kArea({0, 0, 0}, {64, 20, 64});

class NavTest : public EngineTest {
protected:
    /// 64 × 64 m terrain centred on the origin; height rises by `rise` metres from x = -32 to x = 32.
    HeightfieldCollider* Terrain(float rise = 0.0f) {
        auto* g = GameObject::Create("Terrain");
        g->transform()->SetPosition({-32, 0, -32});
        auto* hf = g->AddComponent<HeightfieldCollider>();
        // 33 samples along a side make 32 cells of 2 m each.
        const int res = 33;
        std::vector<float> h(static_cast<size_t>(res) * res);
        // Heights are stored as fractions of the 10 m vertical size. With rise = 4 the last column
        // holds 4 / 10 * 32 / 32 = 0.4, which is 4 m; the first column stays at 0.
        for (int z = 0; z < res; ++z)
            for (int x = 0; x < res; ++x)
                h[static_cast<size_t>(z) * res + x] = rise / 10.0f * static_cast<float>(x) / (res - 1);
        hf->SetHeights(std::move(h), res, {64, 10, 64});
        return hf;
    }
    GameObject* Wall(Vector3 pos, Vector3 size) {
        auto* w = GameObject::Create("Wall");
        w->transform()->SetPosition(pos);
        w->AddComponent<BoxCollider>([&](BoxCollider& b) { b.SetSize(size); });
        return w;
    }
    // The object is placed before the component is added, because the agent looks for the mesh
    // around its position at once: the off-mesh test reads the warning without running a frame.
    NavMeshAgent* Agent(Vector3 pos) {
        auto* o = GameObject::Create("Tank");
        o->transform()->SetPosition(pos);
        return o->AddComponent<NavMeshAgent>([](NavMeshAgent& a) {
            a.SetSpeed(6.0f);
            a.SetAcceleration(20.0f);
        });
    }
    // Height is left out, so a goal given at another height than the ground still measures as
    // reached.
    static float FlatDistance(Vector3 a, Vector3 b) { return std::hypot(a.x - b.x, a.z - b.z); }
};

// A build that finds no geometry succeeds and leaves a mesh with no polygons. That differs from
// having no mesh: HasMesh is true, yet sampling fails at any reach and an agent finds no place.
TEST_F(NavTest, EmptySceneGivesEmptyMesh) {
    EXPECT_TRUE(NavMesh::Build(kArea));
    EXPECT_TRUE(NavMesh::HasMesh());
    EXPECT_EQ(NavMesh::PolygonCount(), 0);
    NavMeshHit hit;
    EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 0}, hit, 1200.0f));
    EXPECT_FALSE(hit.hit);
    auto* a = Agent({0, 0, 0});
    EXPECT_FALSE(a->isOnNavMesh());
    engine.RunFrames(3);  // nothing to steer, nothing to crash
}

TEST_F(NavTest, BadSettingsAreRefused) {
    NavMeshBuildSettings s;
    s.cellSize = 0;
    EXPECT_FALSE(NavMesh::Build(kArea, s));
    EXPECT_TRUE(log.Contains("NavMesh build refused: cell size and cell height must be positive", LogLevel::Error));
}

TEST_F(NavTest, SamplePositionOnAndOffTheMesh) {
    Terrain();
    ASSERT_TRUE(NavMesh::Build(kArea));
    EXPECT_GT(NavMesh::PolygonCount(), 0);
    NavMeshHit hit;
    // The point hangs 3 m above flat ground, so the nearest mesh point is straight below: x is
    // kept and the distance is about 3. Height gets a looser tolerance than x.
    ASSERT_TRUE(NavMesh::SamplePosition({5, 3, 5}, hit, 10.0f));
    EXPECT_NEAR(hit.position.y, 0.0f, 0.3f);
    EXPECT_NEAR(hit.position.x, 5.0f, 0.01f);
    EXPECT_NEAR(hit.distance, 3.0f, 0.3f);
    // Far outside: nothing within 10 m, but the level's 1200 m reach finds the edge.
    EXPECT_FALSE(NavMesh::SamplePosition({100, 0, 0}, hit, 10.0f));
    ASSERT_TRUE(NavMesh::SamplePosition({100, 0, 0}, hit, 1200.0f));
    // The walkable edge lies a little inside the terrain's edge at x = 32, by less than 2 m.
    EXPECT_GT(hit.position.x, 30.0f);
    EXPECT_LT(hit.position.x, 32.0f);
}

// Colliders on an object with an agent or a rigidbody are left out of the build, while plain
// colliders such as Wall count as scenery.
TEST_F(NavTest, MovingThingsAreNotBakedIntoTheMesh) {
    Terrain();
    auto* tank = Agent({0, 0, 0});
    tank->gameObject()->AddComponent<BoxCollider>([](BoxCollider& b) { b.SetSize({6, 3, 6}); });
    auto* crate = GameObject::Create("Crate");
    crate->transform()->SetPosition({10, 1.5f, 10});
    crate->AddComponent<BoxCollider>([](BoxCollider& b) { b.SetSize({6, 3, 6}); });
    crate->AddComponent<Rigidbody>();
    ASSERT_TRUE(NavMesh::Build(kArea));
    NavMeshHit hit;
    for (Vector3 p : {Vector3(0, 0.5f, 0), Vector3(10, 0.5f, 10)}) {
        // The reach of 0.6 m from a point 0.5 m up covers the ground only. Had the boxes been
        // baked in, the nearest surface would be their tops, 1 m away on the tank and 2.5 m on the
        // crate.
        ASSERT_TRUE(NavMesh::SamplePosition(p, hit, 0.6f)) << p.x;
        EXPECT_NEAR(hit.position.y, 0.0f, 0.3f);  // the ground under them is walkable
    }
}

TEST_F(NavTest, AgentDrivesAroundObstacleAndStops) {
    Terrain();
    Wall({0, 1.5f, 0}, {2, 3, 40});  // across the direct route, open at both ends (|z| > 20)
    ASSERT_TRUE(NavMesh::Build(kArea));
    auto* a = Agent({-12, 0, 0});
    ASSERT_TRUE(a->isOnNavMesh());
    const Vector3 goal(12, 0, 0);
    ASSERT_TRUE(a->SetDestination(goal));
    float widest = 0;
    bool arrived = false;
    // The frame limit is generous: the detour past a wall end is roughly 47 m, about 8 s at 6 m/s,
    // against 40 s of frames at 60 per second. A stuck agent ends the loop with arrived still
    // false.
    for (int f = 0; f < 60 * 40 && !arrived; ++f) {
        engine.Step();
        Vector3 p = a->transform()->position();
        widest = std::max(widest, std::fabs(p.z));
        // The limits are the wall's half sizes, 1 m in x and 20 m in z, applied to the agent's
        // origin at each frame.
        EXPECT_FALSE(std::fabs(p.x) < 1.0f && std::fabs(p.z) < 20.0f) << "drove through the wall at z " << p.z;
        // The agent drops its path on arrival, which is what the loops in these tests wait for.
        arrived = !a->hasPath();
    }
    ASSERT_TRUE(arrived);
    // The wall ends at |z| = 20, so a way round it must go beyond that.
    EXPECT_GT(widest, 20.0f);
    EXPECT_LT(FlatDistance(a->transform()->position(), goal), 0.5f);
    // Stopped means it stays there.
    engine.RunFrames(60);
    EXPECT_LT(FlatDistance(a->transform()->position(), goal), 0.5f);
    EXPECT_LT(a->velocity().Magnitude(), 0.1f);
}

TEST_F(NavTest, AgentFollowsGroundHeightAndHonoursStoppingDistance) {
    HeightfieldCollider* hf = Terrain(4.0f);
    ASSERT_TRUE(NavMesh::Build(kArea));
    // The ground at x = -20 is 4 * 12 / 64 = 0.75 m high, so the agent starts more than 4 m above
    // it and is still placed on the mesh. The 40 m drop in the off-mesh test is too far.
    auto* a = Agent({-20, 5, 3});  // dropped from above: snaps down onto the mesh
    a->SetStoppingDistance(5.0f);
    ASSERT_TRUE(a->isOnNavMesh());
    ASSERT_TRUE(a->SetDestination({20, 0, 3}));
    for (int f = 0; f < 60 * 20 && a->hasPath(); ++f) {
        engine.Step();
        Vector3 p = a->transform()->position();
        // Checked during the whole drive, so the agent has to climb with the slope and not just
        // end at the right height.
        ASSERT_NEAR(p.y, hf->SampleHeight(p), 0.35f);
    }
    EXPECT_FALSE(a->hasPath());
    float d = FlatDistance(a->transform()->position(), {20, 0, 3});
    // Braking from 6 m/s at 20 m/s² takes 36 / 40 = 0.9 m. An agent that starts to brake 5 m out
    // therefore ends near 4.1 m, inside the range of 3 to 5.5 m.
    EXPECT_LT(d, 5.5f);
    EXPECT_GT(d, 3.0f);
}

TEST_F(NavTest, DestinationOffTheMeshGoesToNearestReachablePoint) {
    Terrain();
    // An island on a raised block nobody can climb onto.
    Wall({20, 2.5f, 20}, {8, 5, 8});
    ASSERT_TRUE(NavMesh::Build(kArea));
    auto* a = Agent({-10, 0, 0});
    // SetDestination accepts a goal far outside the mesh and returns true; the agent then heads
    // for the nearest point it can reach and finishes its path there.
    ASSERT_TRUE(a->SetDestination({200, 0, 0}));  // far off the mesh: the nearest edge point
    for (int f = 0; f < 60 * 30 && a->hasPath(); ++f) engine.Step();
    EXPECT_FALSE(a->hasPath()) << a->transform()->position().x << " " << a->transform()->position().z << " dest "
                               << a->destination().x << " " << a->destination().z << " rem " << a->remainingDistance();
    // The walkable edge lies between x = 30 and 32, so past 29 the agent has gone as far as it
    // can.
    EXPECT_GT(a->transform()->position().x, 29.0f);

    // The block is 5 m high around y = 2.5, so its top is at y = 5.
    ASSERT_TRUE(a->SetDestination({20, 5, 20}));  // on the unreachable block top
    for (int f = 0; f < 60 * 30 && a->hasPath(); ++f) engine.Step();
    Vector3 p = a->transform()->position();
    EXPECT_NEAR(p.y, 0.0f, 0.3f);  // stayed on the ground next to the block
    // The block reaches 4 m from its centre along an axis and about 5.7 m at a corner, so 7.5 m
    // means the agent stands right beside it.
    EXPECT_LT(FlatDistance(p, {20, 0, 20}), 7.5f);
}

TEST_F(NavTest, AgentOffTheMeshWarnsAndStaysPut) {
    Terrain();
    ASSERT_TRUE(NavMesh::Build(kArea));
    auto* a = Agent({0, 40, 0});
    EXPECT_FALSE(a->isOnNavMesh());
    EXPECT_TRUE(log.Contains("NavMeshAgent on 'Tank' is not close enough to the navigation mesh; it stays where it is",
                             LogLevel::Warning));
    // Refused outright, as the agent has no place on the mesh to plan from.
    EXPECT_FALSE(a->SetDestination({10, 0, 0}));
    engine.RunFrames(30);
    // Exact equality: an agent without a place on the mesh must not write to its transform at all.
    EXPECT_EQ(a->transform()->position(), Vector3(0, 40, 0));
    // Warp is the way back for such an agent: 0.5 m above the ground is close enough to be put on
    // the mesh.
    EXPECT_TRUE(a->Warp({0, 0.5f, 0}));
    EXPECT_TRUE(a->isOnNavMesh());
}

TEST_F(NavTest, DisablingStopsTheAgentWhereItIs) {
    Terrain();
    ASSERT_TRUE(NavMesh::Build(kArea));
    auto* a = Agent({-20, 0, 0});
    a->SetDestination({20, 0, 0});
    engine.RunFrames(60);
    a->SetEnabled(false);
    Vector3 at = a->transform()->position();
    // The agent has to be on its way before it is disabled. It reaches 6 m/s in 0.3 s, so one
    // second takes it about 5 m from x = -20.
    EXPECT_GT(at.x, -19.0f);
    engine.RunFrames(60);
    EXPECT_EQ(a->transform()->position(), at);
    // Disabling also drops the path, unlike SetIsStopped, which keeps it.
    EXPECT_FALSE(a->hasPath());
}

TEST_F(NavTest, IsStoppedHoldsThenResumes) {
    Terrain();
    ASSERT_TRUE(NavMesh::Build(kArea));
    auto* a = Agent({-20, 0, 0});
    a->SetDestination({20, 0, 0});
    engine.RunFrames(30);
    a->SetIsStopped(true);
    // Stopping is not instant: from 6 m/s at 20 m/s² it takes 0.3 s, about 18 frames, so the
    // position is read well after that.
    engine.RunFrames(60);  // brakes
    Vector3 held = a->transform()->position();
    engine.RunFrames(30);
    EXPECT_LT(FlatDistance(a->transform()->position(), held), 0.05f);
    // No new SetDestination is needed, because the path was held while stopped.
    a->SetIsStopped(false);
    for (int f = 0; f < 60 * 20 && a->hasPath(); ++f) engine.Step();
    EXPECT_LT(FlatDistance(a->transform()->position(), {20, 0, 0}), 0.5f);
    // It started facing +z and turned toward its way of travel (+x).
    EXPECT_GT(a->transform()->forward().x, 0.95f);
}

// The agent exists before any mesh does. Its destination is remembered although SetDestination
// returns false, and it sets off by itself once the background build is done.
TEST_F(NavTest, BackgroundBuildFromSurfacePlacesWaitingAgents) {
    Terrain();
    auto* s = GameObject::Create("NavSurface");
    s->AddComponent<NavMeshSurface>([](NavMeshSurface& n) { n.size = {64, 20, 64}; });
    auto* a = Agent({-10, 0, 0});
    EXPECT_FALSE(a->SetDestination({10, 0, 0}));  // no mesh yet: kept for later
    engine.Step();                                // Start queues the build
    // The build may be over within the same step, so either state is right here.
    EXPECT_TRUE(NavMesh::isBuilding() || NavMesh::HasMesh());
    for (int f = 0; f < 600 && !NavMesh::HasMesh(); ++f) {
        engine.Step();
        // Waiting for the running build keeps the loop from using up its 600 frames while the work
        // goes on in the background.
        if (NavMesh::isBuilding()) NavMesh::WaitForBuild();
    }
    ASSERT_TRUE(NavMesh::HasMesh());
    EXPECT_TRUE(a->isOnNavMesh());
    // The first two frames run whatever hasPath says, so that a waiting destination has time to
    // become a path; otherwise the loop could end before the drive begins.
    for (int f = 0; f < 60 * 20 && (a->hasPath() || f < 2); ++f) engine.Step();
    EXPECT_LT(FlatDistance(a->transform()->position(), {10, 0, 0}), 0.5f);
}

TEST_F(NavTest, AgentsKeepTheirDestinationsWhenTheCrowdGrows) {
    Terrain();
    ASSERT_TRUE(NavMesh::Build(kArea));
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 90; ++i) {  // more than the crowd's first capacity
        // Ten columns 2 m apart and nine rows 6 m apart: x from -28 to -10, z from -27 to 21. With
        // goals 30 m along x, the farthest is at x = 20, still on the terrain.
        auto* a = Agent({-28.0f + static_cast<float>(i % 10) * 2.0f, 0, -27.0f + static_cast<float>(i / 10) * 6.0f});
        ASSERT_TRUE(a->SetDestination(a->transform()->position() + Vector3(30, 0, 0)));
        agents.push_back(a);
    }
    engine.RunFrames(60);
    // The first column started at x = -28, so it must have covered more than 2 m; an agent that
    // lost its goal in the growth would still be standing there.
    for (size_t i = 0; i < agents.size(); ++i)
        EXPECT_GT(agents[i]->transform()->position().x, -27.0f + 1.0f) << "agent " << i;
}

TEST_F(NavTest, RebuildPicksUpChangedScenery) {
    Terrain();
    ASSERT_TRUE(NavMesh::Build(kArea));
    NavMeshHit hit;
    ASSERT_TRUE(NavMesh::SamplePosition({20, 5, 20}, hit, 10.0f));
    EXPECT_NEAR(hit.position.y, 0.0f, 0.3f);
    Wall({20, 0.5f, 20}, {12, 1, 12});  // a low platform appears
    // Only the platform's footprint, 14 to 26 in x and z, is rebuilt. The same query then finds
    // the top at y = 1 where it found the ground before.
    EXPECT_TRUE(NavMesh::Rebuild(Bounds({20, 0, 20}, {12, 20, 12})));
    ASSERT_TRUE(NavMesh::SamplePosition({20, 5, 20}, hit, 10.0f));
    EXPECT_NEAR(hit.position.y, 1.0f, 0.3f);
    // Rebuilding without a mesh is refused with a clear message.
    NavMesh::Clear();
    EXPECT_FALSE(NavMesh::Rebuild(kArea));
    EXPECT_TRUE(
        log.Contains("NavMesh.Rebuild: there is no navigation mesh to update; build one first", LogLevel::Warning));
}

}  // namespace
}  // namespace korvath::test

#include "support/AuthoredFields.h"

namespace korvath::test {
namespace {
using NavFields = EngineTest;

TEST_F(NavFields, EveryAuthoredFieldOfAnAgentSurvivesInstantiate) {
    using N = NavMeshAgent;
    // A row gives a field's name, how to write and read it, and the value to carry into the copy.
    // An authored field added to the agent needs a row of its own here.
    ExpectAuthoredFieldsSurviveInstantiate<N>({
        Field("updatePosition", &N::updatePosition, false),
        Field("updateRotation", &N::updateRotation, false),
        Accessor<N>("speed", &N::SetSpeed, &N::speed, 6.0f),
        Accessor<N>("acceleration", &N::SetAcceleration, &N::acceleration, 12.0f),
        Accessor<N>("angularSpeed", &N::SetAngularSpeed, &N::angularSpeed, 90.0f),
        Accessor<N>("stoppingDistance", &N::SetStoppingDistance, &N::stoppingDistance, 1.5f),
        Accessor<N>("radius", &N::SetRadius, &N::radius, 0.8f),
        Accessor<N>("height", &N::SetHeight, &N::height, 3.0f),
        Accessor<N>("baseOffset", &N::SetBaseOffset, &N::baseOffset, 0.25f),
        Accessor<N>("isStopped", &N::SetIsStopped, &N::isStopped, true),
    });
}
}  // namespace
}  // namespace korvath::test
