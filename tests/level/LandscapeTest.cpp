/*
 * Checks that what depends on the generated terrain keeps up with it: the navigation mesh has to
 * follow the hills, and a missile has to act as a collider agent and fell trees where it hits the
 * ground. The fixture sets up a landscape with one kind of tree and a launcher as its player.
 * Tiles and trees are filled in over many frames, so each test calls RunPass before it reads them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Core.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshRenderer.h"
#include "level/Hits.h"
#include "level/LandscapeNavigation.h"
#include "support/EngineFixture.h"
#include "terrain/Landweave.h"

using engine::GameObject;
using engine::Vector3;
using Tarnwell::Landweave;

namespace {

class LandscapeTest : public korvath::test::EngineTest {
protected:
    void SetUp() override {
        // This progress value is static and shared by all landscapes. It is set to 1, the idle
        // state, so a pass left unfinished by an earlier test cannot mislead RunPass.
        Landweave::_updateStatus = 1.0f;
        engine.BeginSceneBuild();
        launcher = GameObject::Create("Launcher");
        GameObject* pine = GameObject::CreateTemplate("Pine");
        pine->AddComponent<engine::MeshFilter>([](engine::MeshFilter& f) {
            f.sharedMesh = engine::PrimitiveMesh::Box({2, 6, 2});
        });
        pine->AddComponent<engine::CapsuleCollider>([](engine::CapsuleCollider& c) { c.SetHeight(6); });
        auto* go = GameObject::Create("Landscape");
        lw = go->AddComponent<Landweave>([&](Landweave& l) {
            l.heightmapSize = 200.0f;
            l.heightmapMaxHeight = 40.0f;
            l.heightmapResolution.setResolution(Tarnwell::Resolution::_65);
            l.alphamapResolution.setResolution(Tarnwell::Resolution::_33);
            l.heightmapNoiseSettings->frequency = 0.01f;
            l.heightmapNoiseSettings->octaves = 2;
            l.splatTexturesHeightness.resize(1);
            Tarnwell::PropertiesTree t;
            t.prototype = pine;
            t.density = 4000;
            t.applyToSplatTexture[0] = true;
            l.treesProperties = {t};
            l.player = launcher->transform();
            l.tileTag = "ground";
        });
        engine.EndSceneBuild();
    }
    // A status of 1 means both "not begun" and "done", so the loop first waits for it to drop and
    // only then for its return; without that it would stop on the first frame. The limit of 2000
    // frames keeps a pass that never ends from hanging the test, and the last step lets other
    // components react to the finished ground.
    void RunPass() {
        bool started = false;
        for (int i = 0; i < 2000; i++) {
            engine.Step();
            started = started || Landweave::_updateStatus < 1.0f;
            if (started && Landweave::_updateStatus == 1.0f) break;
        }
        engine.Step();
    }
    GameObject* launcher = nullptr;
    Landweave* lw = nullptr;
};

}  // namespace

// The mesh built when the scene starts knows only the flat, empty tiles; once the tiles have
// their ground, the part over each is built again and follows the hills.
TEST_F(LandscapeTest, NavigationFollowsTheGeneratedGround) {
    engine::Bounds area;
    area.SetMinMax({-90, -10, -90}, {90, 60, 90});
    engine.Step();  // the grid exists (flat) before the first pass
    engine::NavMeshBuildSettings settings;
    settings.cellSize = 1.0f;
    settings.tileSize = 32;
    // Built on purpose while the ground is still flat, so that only a later rebuild can put the
    // mesh on the hills.
    ASSERT_TRUE(engine::NavMesh::Build(area, settings));
    auto* nav = GameObject::Create("Navigation")
                    ->AddComponent<korvath::LandscapeNavigation>([&](korvath::LandscapeNavigation& n) {
                        n.terrain = lw;
                        n.area = area;
                    });
    RunPass();
    EXPECT_EQ(lw->tileList[0]->gameObject->tag, "ground");
    EXPECT_GE(nav->rebuilds, 1);
    int checked = 0;
    for (Vector3 p : {Vector3{30, 0, -40}, Vector3{-55, 0, 20}, Vector3{10, 0, 60}}) {
        const float ground = Landweave::GetTerrainHeight(p);
        if (ground < 2.0f) continue;  // too close to the flat start to tell them apart
        engine::NavMeshHit hit;
        ASSERT_TRUE(engine::NavMesh::SamplePosition({p.x, ground + 3, p.z}, hit, 6.0f)) << p.x << "," << p.z;
        // The tolerance must stay below the 2 units demanded above. A mesh left at height 0 under
        // ground of 2 or more would be off by at least 2 and fail.
        EXPECT_NEAR(hit.position.y, ground, 1.5f) << p.x << "," << p.z;
        checked++;
    }
    // Fails the test if every point was skipped as too low, which would otherwise pass without
    // checking anything.
    EXPECT_GT(checked, 0);
}

// A missile is a collider agent while it flies, and its ground blast fells the trees around it.
TEST_F(LandscapeTest, MissilesAreAgentsAndTheirGroundBlastsFellTrees) {
    RunPass();
    Tarnwell::Tile& tile = *lw->tileList[0];
    // Makes index 3 valid below and leaves trees outside the blast to compare with.
    ASSERT_GT(tile.treeInfoList.size(), 20u);
    // Copied, because the blast removes entries from this list.
    const Vector3 at = tile.treeInfoList[3].worldPosition;
    GameObject* missile = GameObject::Create("Missile");
    missile->transform()->SetPosition(at + Vector3{0, 1, 0});
    auto* m =
        missile->AddComponent<korvath::MissileDestroy>([](korvath::MissileDestroy& d) { d.treeBlastRadius = 3.0f; });
    engine.Step();  // Start: queued as an agent
    lw->RefreshColliders();
    ASSERT_EQ(lw->colliderAgents.size(), 2u);
    EXPECT_EQ(lw->colliderAgents[1].agentTransform.Get(), missile->transform());
    EXPECT_TRUE(tile.treeInfoList[3].colliderInstance);  // the tree under the missile is solid

    const size_t before = tile.treeInfoList.size();
    // The hit is delivered by hand with the tile's ground collider, so the test does not depend on
    // the missile falling.
    m->OnTriggerEnter(tile.gameObject->GetComponentInChildren<engine::HeightfieldCollider>(true));
    engine.Step();
    EXPECT_LT(tile.treeInfoList.size(), before);
    // Distances are taken from the missile, one unit above the chosen tree. That tree is 1 away,
    // inside the radius of 3, so it must be gone.
    for (const auto& t : tile.treeInfoList) EXPECT_GE((t.worldPosition - (at + Vector3{0, 1, 0})).Magnitude(), 3.0f);
    lw->RefreshColliders();
    EXPECT_EQ(lw->colliderAgents.size(), 1u);  // gone with the missile
}
