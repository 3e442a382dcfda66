// Trigger enter/exit bookkeeping: who hears it, how often, in which order, and what happens when
// objects vanish mid-overlap.
#include <gtest/gtest.h>

#include "PhysicsTestSupport.h"

using namespace engine;

namespace korvath::test {
namespace {

using Events = std::vector<std::string>;

class TriggerTest : public PhysicsTest {
protected:
    Events events;

    GameObject* Zone(const std::string& name, Vector3 pos, Vector3 size) {
        auto* z = GameObject::Create(name);
        z->transform()->SetPosition(pos);
        z->AddComponent<BoxCollider>([&](BoxCollider& b) {
            b.SetSize(size);
            b.SetIsTrigger(true);
        });
        z->AddComponent<TriggerLog>([&](TriggerLog& l) { l.out = &events; });
        return z;
    }
    /// A kinematic sphere moved by code (like a navigation agent's tank).
    GameObject* Mover(const std::string& name, Vector3 pos, bool withBody = true) {
        auto* m = GameObject::Create(name);
        m->transform()->SetPosition(pos);
        m->AddComponent<SphereCollider>();
        if (withBody) m->AddComponent<Rigidbody>([](Rigidbody& r) { r.SetIsKinematic(true); });
        m->AddComponent<TriggerLog>([&](TriggerLog& l) { l.out = &events; });
        return m;
    }
};

TEST_F(TriggerTest, KinematicBodyMovedByCodeEntersAndLeavesOnce) {
    Zone("Zone", {0, 0, 0}, {4, 4, 4});
    auto* tank = Mover("Tank", {-10, 0, 0});
    for (int i = 0; i < 40; ++i) {
        tank->transform()->Translate({0.5f, 0, 0}, Space::World);
        StepFixed(1);
    }
    EXPECT_EQ(events, (Events{"Zone>Tank", "Tank>Zone", "Zone<Tank", "Tank<Zone"}));
    EXPECT_EQ(world().OverlapCount(), 0);
}

TEST_F(TriggerTest, DynamicBodyFallingThroughTriggerOnChildReportsToBodyOwner) {
    Zone("Zone", {0, 0, 0}, {4, 2, 4});
    auto* heli = GameObject::Create("Heli");
    heli->transform()->SetPosition({0, 6, 0});
    heli->AddComponent<Rigidbody>();
    heli->AddComponent<TriggerLog>([&](TriggerLog& l) { l.out = &events; });
    auto* part = GameObject::Create("Hull", heli->transform());
    part->AddComponent<SphereCollider>();
    part->AddComponent<TriggerLog>([&](TriggerLog& l) { l.out = &events; });
    StepFixed(100);  // falls straight through and far below
    EXPECT_EQ(events, (Events{"Zone>Hull", "Hull>Zone", "Heli>Zone", "Zone<Hull", "Hull<Zone", "Heli<Zone"}));
}

TEST_F(TriggerTest, MissileTriggerTouchingTerrainReportsBothWays) {
    auto* ground = Ground(0.0f);
    ground->AddComponent<TriggerLog>([&](TriggerLog& l) { l.out = &events; });
    auto* missile = GameObject::Create("Missile");
    missile->transform()->SetPosition({0, 5, 0});
    missile->AddComponent<SphereCollider>([](SphereCollider& s) {
        s.SetIsTrigger(true);
        s.SetRadius(0.3f);
    });
    auto* rb = missile->AddComponent<Rigidbody>([](Rigidbody& r) { r.SetUseGravity(false); });
    missile->AddComponent<TriggerLog>([&](TriggerLog& l) { l.out = &events; });
    rb->SetVelocity({0, -20, 0});
    StepFixed(5);  // 2 m: still above
    EXPECT_TRUE(events.empty());
    StepFixed(8);  // reaches the surface (contacts are found at the start of a step)
    EXPECT_EQ(events, (Events{"Ground>Missile", "Missile>Ground"}));
    StepFixed(5);  // a trigger does not bounce: it passes through the surface and out
    EXPECT_LT(missile->transform()->position().y, -1.0f);
    EXPECT_EQ(events, (Events{"Ground>Missile", "Missile>Ground", "Ground<Missile", "Missile<Ground"}));
}

TEST_F(TriggerTest, KinematicMoveSweepsAndPushesDynamicBody) {
    auto* pusher = GameObject::Create("Pusher");
    pusher->AddComponent<BoxCollider>();
    auto* kin = pusher->AddComponent<Rigidbody>([](Rigidbody& r) { r.SetIsKinematic(true); });
    auto* crate = GameObject::Create("Crate");
    crate->transform()->SetPosition({1.2f, 0, 0});
    crate->AddComponent<BoxCollider>();
    auto* rb = crate->AddComponent<Rigidbody>([](Rigidbody& r) { r.SetUseGravity(false); });
    StepFixed(1);
    for (int i = 1; i <= 20; ++i) {
        kin->MovePosition({0.05f * static_cast<float>(i), 0, 0});
        StepFixed(1);
    }
    EXPECT_NEAR(pusher->transform()->position().x, 1.0f, 1e-4f);  // the transform follows MovePosition
    EXPECT_GT(crate->transform()->position().x, 1.9f);            // pushed ahead, not passed through
    EXPECT_GT(rb->velocity().x, 0.0f);
}

TEST_F(TriggerTest, StaticOnlyPairsNeverReport) {
    Zone("Zone", {0, 0, 0}, {4, 4, 4});
    auto* wall = Mover("Wall", {-10, 0, 0}, /*withBody=*/false);
    for (int i = 0; i < 40; ++i) {
        wall->transform()->Translate({0.5f, 0, 0}, Space::World);
        StepFixed(1);
    }
    Zone("Other", {0, 0, 0}, {2, 2, 2});  // trigger inside trigger, both static
    StepFixed(3);
    EXPECT_TRUE(events.empty());
}

TEST_F(TriggerTest, TwoObjectsEnteringInOneStepArriveInCreationOrder) {
    auto* a = Mover("A", {0, 20, 0});
    auto* b = Mover("B", {0, 30, 0});
    Zone("Zone", {0, 0, 0}, {6, 6, 6});
    StepFixed(2);
    ASSERT_TRUE(events.empty());
    // Both land inside in the same step; B is moved first but A was created first.
    b->transform()->SetPosition({1, 0, 0});
    a->transform()->SetPosition({-1, 0, 0});
    StepFixed(1);
    EXPECT_EQ(events, (Events{"A>Zone", "Zone>A", "B>Zone", "Zone>B"}));
    StepFixed(5);
    EXPECT_EQ(events.size(), 4u);  // one enter per overlap, not one per step
}

TEST_F(TriggerTest, DestroyedOrDeactivatedWhileInsideGivesNoFurtherCallbacks) {
    Zone("Zone", {0, 0, 0}, {6, 6, 6});
    auto* missile = Mover("Missile", {0, 0, 0});
    auto* tank = Mover("Tank", {1, 0, 0});
    StepFixed(2);
    ASSERT_EQ(events.size(), 4u);  // zone-missile and zone-tank (two solids never report)
    events.clear();
    DestroyImmediate(missile);
    tank->SetActive(false);
    StepFixed(3);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(world().OverlapCount(), 0);
    // Coming back while overlapping is a new entry.
    tank->SetActive(true);
    StepFixed(1);
    EXPECT_EQ(events, (Events{"Zone>Tank", "Tank>Zone"}));
}

// Destroys the other object inside OnTriggerEnter and spawns a replacement collider.
class Destroyer : public Component {
    KORVATH_COMPONENT(Destroyer)
public:
    int enters = 0;
    void OnTriggerEnter(Collider* other) override {
        ++enters;
        DestroyImmediate(other->gameObject());
        auto* debris = GameObject::Create("Debris");
        debris->AddComponent<BoxCollider>();
        debris->AddComponent<Rigidbody>([](Rigidbody& r) { r.SetUseGravity(false); });
    }
};

TEST_F(TriggerTest, DestroyingInsideTheCallbackIsSafe) {
    auto* zone = Zone("Zone", {0, 0, 0}, {6, 6, 6});
    auto* d = zone->AddComponent<Destroyer>();
    Mover("A", {-1, 0, 0});
    Mover("B", {1, 0, 0});
    StepFixed(3);
    // The zone hears A first and destroys it, so A itself hears nothing; B's entry (same step)
    // still arrives. The debris spawned inside the zone is a new entry next step.
    EXPECT_GE(d->enters, 3);
    EXPECT_EQ(std::count(events.begin(), events.end(), "Zone>A"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "Zone>B"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "A>Zone"), 0);
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](auto& e) { return e.find('<') != std::string::npos; }), 0);
    EXPECT_EQ(GameObject::Find("A"), nullptr);
    EXPECT_EQ(GameObject::Find("B"), nullptr);
}

TEST_F(TriggerTest, IgnoredLayersDoNotReport) {
    auto* z = Zone("Zone", {0, 0, 0}, {4, 4, 4});
    z->layer = 8;
    Physics::IgnoreLayerCollision(8, 9);
    auto* m = Mover("Tank", {0, 0, 0});
    m->layer = 9;
    StepFixed(3);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(9, 8));
}

}  // namespace
}  // namespace korvath::test
