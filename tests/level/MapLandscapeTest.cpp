// The level's maps as generated landscapes: the real "GameScene" loaded headless on each map,
// its grid built, the enemies' road and the firing position clear of trees and low, the spawner
// held back until the ground and the navigation mesh are there.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/SceneManager.h"
#include "engine/core/Core.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/store/SettingsStore.h"
#include "level/EnemySpawner.h"
#include "level/InGameControls.h"
#include "level/LandscapeNavigation.h"
#include "profile/GameManager.h"
#include "profile/ProfileKeys.h"
#include "scenes/Scenes.h"
#include "support/EngineFixture.h"
#include "terrain/Landweave.h"

namespace {

using namespace engine;
using Tarnwell::Landweave;

class MapLandscapeTest : public korvath::test::EngineTest {
protected:
    void SetUp() override {
        Prefs::UseInMemory();
        Prefs::SetInt(korvath::ProfileKeys::Level(), 0);
        korvath::GameManager::SetCurrentGun(0);
        korvath::RegisterAllScenes();
        if (!SceneManager::Exists("Lobby")) SceneManager::Register("Lobby", [] { GameObject::Create("Lobby Marker"); });
    }
    void TearDown() override { korvath::GameManager::SetCurrentMap(0); }

    // Loads the level on `map` and steps until its spawner starts (at most 20 s of game time);
    // `beforeStart` sees every frame until then.
    template <class F>
    int LoadAndWaitForSpawner(int map, F&& beforeStart) {
        korvath::GameManager::SetCurrentMap(map);
        SceneManager::LoadSceneNow("GameScene");
        spawner = nullptr;
        for (GameObject* o : Engine::Get().LiveObjects())
            if (auto* s = o->GetComponent<EnemySpawner>()) spawner = s;
        int frames = 0;
        while (spawner && !spawner->started() && frames < 1200) {
            beforeStart();
            engine.Step();
            frames++;
        }
        return frames;
    }
    static int Count(const char* name) {
        int n = 0;
        for (GameObject* o : Engine::Get().LiveObjects())
            if (o->name == name && o->activeInHierarchy()) ++n;
        return n;
    }
    EnemySpawner* spawner = nullptr;
};

TEST_F(MapLandscapeTest, EachMapIsAGeneratedIslandWithAClearLowApproach) {
    const char* names[] = {"Map 0 Valley", "Map 1 Dunes"};
    for (int map : {0, 1}) {
        SCOPED_TRACE(names[map]);
        int enemiesBeforeGround = 0;
        const int frames = LoadAndWaitForSpawner(map, [&] {
            enemiesBeforeGround += Count("Tank") + Count("Armored Vehicle") + Count("Soldier") + Count("Vehicle");
        });
        ASSERT_NE(spawner, nullptr);
        ASSERT_TRUE(spawner->started()) << "the spawner never started";
        EXPECT_GT(frames, 60);  // it waited for the flush, spread over 2 s
        EXPECT_EQ(enemiesBeforeGround, 0);

        GameObject* root = GameObject::Find(names[map]);
        ASSERT_NE(root, nullptr);
        auto* land = root->GetComponentInChildren<Landweave>();
        ASSERT_NE(land, nullptr);
        auto* nav = korvath::LandscapeNavigation::Active();
        ASSERT_NE(nav, nullptr);
        EXPECT_TRUE(nav->Ready());
        EXPECT_GE(nav->rebuilds, 1);
        ASSERT_EQ(land->tileList.size(), 9u);

        // Hills somewhere beside the approach, the approach itself low and level.
        float highest = 0;
        for (float x : {-400.0f, -250.0f, 250.0f, 400.0f})
            for (float z : {100.0f, 300.0f, 500.0f})
                highest = std::max(highest, Landweave::GetTerrainHeight({x, 0, z}));
        EXPECT_GT(highest, 8.0f);
        for (float z = -20; z <= 700; z += 20) {
            EXPECT_LT(std::fabs(Landweave::GetTerrainHeight({0, 0, z})), 0.01f) << "road at z " << z;
            EXPECT_LT(Landweave::GetTerrainSample({25, 0, z}).steepness, 3.0f) << "road at z " << z;
        }

        // No tree on the road (its half-width plus a crown) nor around the launcher.
        size_t trees = 0;
        for (const auto& tile : land->tileList) {
            EXPECT_EQ(tile->gameObject->tag, "ground");
            for (const auto& t : tile->treeInfoList) {
                trees++;
                const Vector3 p = t.worldPosition;
                const bool onRoad = std::fabs(p.x) < 30.0f && p.z > -30.0f && p.z < 900.0f;
                const bool atLauncher = p.x * p.x + p.z * p.z < 40.0f * 40.0f;
                EXPECT_FALSE(onRoad || atLauncher) << "tree at " << p.x << "," << p.z;
                EXPECT_NEAR(p.y, Landweave::GetTerrainHeight(p), 1e-3f);  // standing on the ground
            }
        }
        EXPECT_GT(trees, map == 0 ? 1000u : 10u);

        // The ground collider has the generated heights: a ray from above the road hits it at 0,
        // one over a hill at the hill's height (not the flat tile it was before its flush); the
        // mesh covers the road.
        for (Vector3 p : {Vector3{0, 0, 200}, Vector3{-300, 0, 300}, Vector3{350, 0, 450}}) {
            RaycastHit hit;
            const float above = Landweave::GetTerrainHeight(p) + 15.0f;
            ASSERT_TRUE(Physics::Raycast({p.x, above, p.z}, {0, -1, 0}, hit, 600.0f)) << p.x << "," << p.z;
            EXPECT_EQ(hit.collider->gameObject()->tag, "ground");
            EXPECT_NEAR(hit.point.y, Landweave::GetTerrainHeight(p), 0.3f) << p.x << "," << p.z;
        }
        // The air circuits (closed loops of waypoints) keep above the hills and their trees.
        for (const char* route : {"Heli Waypoint", "Jet Waypoint"}) {
            std::vector<Vector3> points;
            for (GameObject* o : Engine::Get().LiveObjects())
                if (o->name == route) points.push_back(o->transform()->position());
            ASSERT_GE(points.size(), 3u) << route;
            float clearance = 1e9f;
            for (size_t i = 0; i < points.size(); i++)
                for (float t = 0; t < 1; t += 0.05f) {
                    const Vector3 p = points[i] + (points[(i + 1) % points.size()] - points[i]) * t;
                    clearance = std::min(clearance, p.y - Landweave::GetTerrainHeight(p));
                }
            EXPECT_GT(clearance, 15.0f) << route;  // a tree is at most 12 m tall
        }

        NavMeshHit onRoad;
        ASSERT_TRUE(NavMesh::SamplePosition({0, 1, 280}, onRoad, 3.0f));
        EXPECT_NEAR(onRoad.position.y, 0.0f, 0.5f);
        std::vector<Vector3> corners;
        ASSERT_TRUE(NavMesh::CalculatePath(onRoad.position, {0, 0, 22}, corners));
        ASSERT_FALSE(corners.empty());
        EXPECT_LT((corners.back() - Vector3{0, 0, 22}).Magnitude(), 2.0f);
    }
}

// The spawner of a landscape level keeps its timers back for as long as the ground is not there,
// and the level runs the same frames for the same seed.
TEST_F(MapLandscapeTest, SpawnerWaitsForTheGroundAndTheStartIsTheSameEveryTime) {
    const int first = LoadAndWaitForSpawner(0, [] {});
    ASSERT_TRUE(spawner && spawner->started());
    const int second = LoadAndWaitForSpawner(0, [] {});
    EXPECT_EQ(first, second);

    // Without a landscape the spawner never starts.
    SceneManager::LoadSceneNow("Lobby");
    GameObject* o = GameObject::Create("Spawner");
    auto* s = o->AddComponent<EnemySpawner>([](EnemySpawner& e) { e.waitForGround = true; });
    for (int i = 0; i < 30; i++) engine.Step();
    EXPECT_FALSE(s->started());
}

}  // namespace
