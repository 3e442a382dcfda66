// Ray casts and overlap queries.
#include <gtest/gtest.h>

#include "PhysicsTestSupport.h"

using namespace engine;

namespace korvath::test {
namespace {

// From the top down the ray at x = z = 0 meets the trigger zone (top at 9.5), the crate (4 to 6)
// and the ground at 2. Each cast takes one more of them away by its arguments.
TEST_F(PhysicsTest, RaycastFindsNearestAndHonoursMasksAndTriggers) {
    Ground(2.0f);
    auto* crate = GameObject::Create("Crate");
    crate->transform()->SetPosition({0, 5, 0});
    crate->AddComponent<BoxCollider>([](BoxCollider& b) { b.SetSize({2, 2, 2}); });
    crate->layer = 4;
    auto* zone = GameObject::Create("Zone");
    zone->transform()->SetPosition({0, 9, 0});
    zone->AddComponent<SphereCollider>([](SphereCollider& s) { s.SetIsTrigger(true); });

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 20, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject(), zone);
    // 20 - 9.5, the zone's default radius being 0.5. Triggers are hit unless the query ignores
    // them.
    EXPECT_NEAR(hit.distance, 10.5f, 1e-3f);

    // The direction has length 5; it is normalised, so the hit is the same as with a unit vector.
    ASSERT_TRUE(Physics::Raycast({0, 20, 0}, {0, -5, 0}, hit, Mathf::Infinity, Physics::DefaultRaycastLayers,
                                 QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.collider->gameObject(), crate);
    EXPECT_NEAR(hit.point.y, 6.0f, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);

    // The mask has every bit set but 4, the crate's layer, so the ray goes on to the ground.
    ASSERT_TRUE(
        Physics::Raycast({0, 20, 0}, {0, -1, 0}, hit, Mathf::Infinity, ~(1 << 4), QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.collider->gameObject()->name, "Ground");
    EXPECT_NEAR(hit.point.y, 2.0f, 1e-3f);

    // The nearest surface is 10.5 m down, beyond the 5 m limit.
    EXPECT_FALSE(Physics::Raycast({0, 20, 0}, {0, -1, 0}, 5.0f));         // too short
    EXPECT_FALSE(Physics::Raycast({0, 20, 0}, {0, 1, 0}, 1000.0f));       // pointing away
    EXPECT_FALSE(Physics::Raycast({0, 20, 0}, {0, 0, 0}, hit, 1000.0f));  // no direction

    // The hits come sorted, nearest first, with the trigger among them.
    auto all = Physics::RaycastAll({0, 20, 0}, {0, -1, 0});
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].collider->gameObject(), zone);
    EXPECT_EQ(all[1].collider->gameObject(), crate);
    EXPECT_EQ(all[2].collider->gameObject()->name, "Ground");
}

// No step is run here: a move, a new scale or a disabled collider must reach the very next query.
TEST_F(PhysicsTest, QueriesSeeObjectsMovedByCodeAtOnce) {
    auto* crate = GameObject::Create("Crate");
    crate->AddComponent<BoxCollider>();
    crate->transform()->SetPosition({50, 0, 0});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({50, 10, 0}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
    crate->transform()->SetLocalScale({1, 4, 1});
    ASSERT_TRUE(Physics::Raycast({50, 10, 0}, {0, -1, 0}, hit));
    // The unit box scaled by 4 in y reaches 2 m up from its centre.
    EXPECT_NEAR(hit.point.y, 2.0f, 1e-3f);
    crate->GetComponent<BoxCollider>()->SetEnabled(false);
    EXPECT_FALSE(Physics::Raycast({50, 10, 0}, {0, -1, 0}, hit));
}

TEST_F(PhysicsTest, OverlapSphereListsTouchingColliders) {
    for (int i = 0; i < 4; ++i) {
        auto* o = GameObject::Create("Box" + std::to_string(i));
        o->transform()->SetPosition({static_cast<float>(i) * 3.0f, 0, 0});
        o->AddComponent<BoxCollider>();
    }
    // The sphere spans x from 0.3 to 2.7. Box0 ends at 0.5 and Box1 begins at 2.5, so both are
    // touched; Box2 begins at 5.5.
    auto found = Physics::OverlapSphere({1.5f, 0, 0}, 1.2f);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->gameObject()->name, "Box0");
    EXPECT_EQ(found[1]->gameObject()->name, "Box1");
    EXPECT_TRUE(Physics::OverlapSphere({100, 0, 0}, 1.0f).empty());
}

TEST_F(PhysicsTest, BadShapesWarnAndCollideWithNothing) {
    auto* o = GameObject::Create("Broken");
    // Two heights cannot fill a 4 × 4 grid, which needs 16. The ray below goes through the middle
    // of the 10 m square the grid would have covered.
    o->AddComponent<HeightfieldCollider>([](HeightfieldCollider& h) { h.SetHeights({0.5f, 0.5f}, 4, {10, 10, 10}); });
    o->AddComponent<MeshCollider>();
    EXPECT_FALSE(Physics::Raycast({5, 20, 5}, {0, -1, 0}, 100.0f));
    EXPECT_TRUE(log.Contains("HeightfieldCollider on 'Broken' has no valid heights grid; it collides with nothing",
                             LogLevel::Warning));
    EXPECT_TRUE(log.Contains("MeshCollider on 'Broken' has no mesh; it collides with nothing", LogLevel::Warning));
}

}  // namespace
}  // namespace korvath::test
