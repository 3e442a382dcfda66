// Hits and destruction, ground arrival and air gunfire, each in a small headless scene with real
// physics contacts.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "CombatSupport.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Animator.h"
#include "flight/MissileSupervisor.h"
#include "level/AirGuns.h"
#include "level/GroundEnemy.h"

using namespace combattest;
using Orvane::Steerwise::MissileSupervisor;

namespace {

class Hits : public CombatTest {};

struct TagRow {
    const char* tag;
    bool destroysBullet;  // the hit was acted on (the projectile is used up)
    int effects;          // blast and fire copies spawned
};

TEST_F(Hits, EachTagActsByItsRow) {
    // An unlisted tag still sets the dead flag, but the enemy keeps its tag, spawns nothing and
    // leaves the bullet alive. A listed one is renamed to "died".
    const TagRow rows[] = {
        {"EnemyTank", true, 2},        {"EnemyVehicle", true, 2}, {"EnemyArmored", true, 2},
        {"enemy_helicopter", true, 2}, {"Soldier", false, 0},     {"enemytank", false, 0},  // case matters
    };
    float x = 0;
    for (const TagRow& row : rows) {
        SCOPED_TRACE(row.tag);
        // Effects of earlier rows are still in the scene, so each row is judged by the difference.
        const int blastsBefore = CountNamed("Blast"), firesBefore = CountNamed("Fire");
        GameObject* e = Enemy(row.tag, {x, 0, 0});
        GameObject* b = Projectile("bullet", {x, 0, 0});
        Ref<GameObject> bullet(b);
        engine.RunFrames(3);
        EXPECT_EQ(e->tag, row.destroysBullet ? "died" : row.tag);
        EXPECT_TRUE(e->GetComponent<ShootDown>()->isDead());
        EXPECT_EQ(static_cast<bool>(bullet), !row.destroysBullet);
        EXPECT_EQ(CountNamed("Blast") - blastsBefore + CountNamed("Fire") - firesBefore, row.effects);
        // Boxes 2 units wide and 20 apart keep the wrecks and unused bullets of one row out of
        // reach of the next.
        x += 20;
    }
}

TEST_F(Hits, GroundEnemyStopsDrivingAndEffectsHangOnTheWreck) {
    GameObject* e = Enemy("EnemyVehicle", {0, 0, 0});
    auto* agent = e->AddComponent<NavMeshAgent>();
    auto* nav = e->AddComponent<PlayerNavMesh>();
    Projectile("bullet", {0, 0, 0});
    engine.RunFrames(3);
    EXPECT_FALSE(agent->enabled());
    EXPECT_FALSE(nav->enabled());
    // The effects have to be children of the enemy, not just present in the scene, so that they
    // move with the wreck.
    int attached = 0;
    for (Transform* c : e->transform()->children())
        if (c->gameObject()->name == "Blast" || c->gameObject()->name == "Fire") ++attached;
    EXPECT_EQ(attached, 2);
}

TEST_F(Hits, OnlyTheBulletTagDestroys) {
    // "Bullet" differs from the accepted tag by its capital letter alone, so the comparison is
    // exact.
    for (const char* tag : {"enemy_bullet", "Untagged", "Bullet", "Player"}) {
        SCOPED_TRACE(tag);
        GameObject* e = Enemy("EnemyTank", {0, 0, 0});
        Ref<GameObject> shot(Projectile(tag, {0, 0, 0}));
        engine.RunFrames(3);
        EXPECT_EQ(e->tag, "EnemyTank");
        EXPECT_FALSE(e->GetComponent<ShootDown>()->isDead());
        EXPECT_TRUE(shot);
        // Both objects go at once because the next pass uses the same spot, where a leftover would
        // overlap the new enemy.
        DestroyImmediate(e);
        if (shot) DestroyImmediate(shot.Get());
    }
}

TEST_F(Hits, TwoMissilesInOneFrameDestroyOnceAndTheSecondFliesOn) {
    GameObject* e = Enemy("EnemyTank", {0, 0, 0});
    // Both shots start inside the 2-unit box, while their 0.3 radii leave a gap of 0.4 between
    // them, so each touches the enemy and not the other.
    Ref<GameObject> first(Projectile("bullet", {-0.5f, 0, 0}, {0, 0, 10}));
    Ref<GameObject> second(Projectile("bullet", {0.5f, 0, 0}, {0, 0, 10}));
    engine.RunFrames(2);
    EXPECT_EQ(e->tag, "died");
    EXPECT_EQ(CountNamed("Blast"), 1);
    EXPECT_EQ(CountNamed("Fire"), 1);
    // The first (in contact order) was used up; the other is ignored and keeps flying.
    EXPECT_NE(static_cast<bool>(first), static_cast<bool>(second));
    // Which shot survives depends on contact order, so the test accepts either and follows the one
    // whose Ref still holds.
    GameObject* survivor = first ? first.Get() : second.Get();
    const float z0 = survivor->transform()->position().z;
    engine.RunFrames(30);
    ASSERT_TRUE(survivor->IsAlive());
    EXPECT_GT(survivor->transform()->position().z, z0 + 3.0f);
}

TEST_F(Hits, AnUnlistedTagDiesSilentlyAndCanNeverBeDestroyedAfterwards) {
    GameObject* e = Enemy("Soldier", {0, 0, 0});
    Projectile("bullet", {0, 0, 0});
    engine.RunFrames(3);
    ASSERT_TRUE(e->GetComponent<ShootDown>()->isDead());
    // Even with the tag changed to a listed one, the dead flag keeps every later hit out.
    e->tag = "EnemyTank";
    // A fresh bullet is needed to try the hit again, and its survival shows that the hit was
    // ignored.
    Ref<GameObject> later(Projectile("bullet", {0, 0, 0}));
    engine.RunFrames(3);
    EXPECT_TRUE(later);
    EXPECT_EQ(e->tag, "EnemyTank");
    EXPECT_EQ(CountNamed("Blast"), 0);
}

TEST_F(Hits, TankTurretBlowsOffUpward) {
    GameObject* e = Enemy("EnemyTank", {0, 0, 0});
    // The turret starts with a mesh but no collider and no body. The test later finds both, so
    // they come from the hit.
    GameObject* turret = GameObject::Create("Turret", e->transform());
    turret->transform()->SetLocalPosition({0, 1.5f, 0});
    turret->AddComponent<MeshFilter>([](MeshFilter& f) { f.sharedMesh = PrimitiveMesh::Box({1, 0.5f, 1}); });
    auto* tank = e->AddComponent<TankBehaviour>([&](TankBehaviour& t) { t.turret = turret->transform(); });
    // One step of normal gravity would take about 0.2 off the upward speed, enough to put the
    // weakest push below the lower bound.
    Physics::SetGravity({0, 0, 0});  // the push alone
    Projectile("bullet", {0, 0, 0});
    engine.RunFrames(3);
    EXPECT_FALSE(tank->enabled());
    auto* rb = turret->GetComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr);
    auto* mc = turret->GetComponent<MeshCollider>();
    ASSERT_NE(mc, nullptr);
    EXPECT_TRUE(mc->convex());
    // 350..449 N up and -100..99 N sideways on 1 kg for one 0.02 s step.
    const Vector3 v = rb->velocity();
    // The bounds are 350 × 0.02 = 7.0 and 449 × 0.02 = 8.98 units a second upward, and 100 × 0.02
    // = 2 sideways, each with 0.01 for rounding.
    EXPECT_GE(v.y, 350 * 0.02f - 0.01f);
    EXPECT_LE(v.y, 449 * 0.02f + 0.01f);
    EXPECT_LE(std::abs(v.x), 100 * 0.02f + 0.01f);
    EXPECT_GT(turret->transform()->position().y, 1.5f);
}

TEST_F(Hits, HelicopterFallsApartRotorsStopAndItsGuidanceStops) {
    GameObject* heli = Enemy("enemy_helicopter", {0, 20, 0});
    auto* rb = heli->GetComponent<Rigidbody>();
    // The helper builds a kinematic body with gravity off. It is made dynamic here, but gravity
    // stays off, so finding it on later shows that the hit enabled it.
    rb->SetIsKinematic(false);
    auto* sup = heli->AddComponent<MissileSupervisor>([](MissileSupervisor& s) { s.m_autoLaunch = false; });
    heli->AddComponent<SimpleMovement>();
    GameObject* hull = GameObject::Create("Hull", heli->transform());
    std::vector<GameObject*> parts;
    for (int i = 0; i < 3; ++i) parts.push_back(GameObject::Create("Part", hull->transform()));
    // The rotor sits beside the hull: the parts under the hull are detached before the animators
    // are stopped, so only what stays on the helicopter stops.
    GameObject* mast = GameObject::Create("Mast", heli->transform());
    auto* rotor = mast->AddComponent<Animator>([](Animator& a) { a.states = {Animator::SpinState(720)}; });
    Projectile("bullet", {0, 20, 0});
    engine.RunFrames(2);
    EXPECT_EQ(heli->tag, "died");
    EXPECT_TRUE(rb->useGravity());
    EXPECT_FALSE(sup->enabled());
    EXPECT_FALSE(rotor->enabled());
    EXPECT_EQ(hull->transform()->childCount(), 0);
    // Each part ends at the scene root with its own body, so the pieces move independently of the
    // hull.
    for (GameObject* p : parts) {
        EXPECT_EQ(p->transform()->parent(), nullptr);
        EXPECT_NE(p->GetComponent<Rigidbody>(), nullptr);
    }
}

TEST_F(Hits, JetBreaksUpByTheChildIndicesOfWhenTheHitBegan) {
    GameObject* jet = Enemy("enemy_jet", {0, 30, 0});
    jet->GetComponent<Rigidbody>()->SetIsKinematic(false);
    jet->GetComponent<Rigidbody>()->SetUseGravity(false);
    jet->AddComponent<MissileSupervisor>([](MissileSupervisor& s) { s.m_autoLaunch = false; });
    // Creation order sets the child indices: Body is 0, Gun 1 and Flame 2. The break-up goes by
    // index, so creating these in another order would change what is removed and what is broken
    // apart.
    GameObject* body = GameObject::Create("Body", jet->transform());
    Ref<GameObject> gun(GameObject::Create("Gun", jet->transform()));
    Ref<GameObject> flame(GameObject::Create("Flame", jet->transform()));
    std::vector<GameObject*> parts;
    // Five parts give one that stays, at index 0, and four that come off. Going from the highest
    // index down keeps the lower indices valid while children are detached.
    for (int i = 0; i < 5; ++i) parts.push_back(GameObject::Create("Part " + std::to_string(i), body->transform()));
    parts[3]->AddComponent<Rigidbody>();  // one part already has a body: it keeps it
    Projectile("bullet", {0, 30, 0});
    engine.RunFrames(2);

    EXPECT_EQ(jet->tag, "died");
    EXPECT_FALSE(gun);
    EXPECT_FALSE(flame);
    // Guidance and collider are removed from the jet altogether, whereas the helicopter keeps its
    // guidance component disabled.
    EXPECT_EQ(jet->GetComponent<MissileSupervisor>(), nullptr);
    EXPECT_EQ(jet->GetComponent<BoxCollider>(), nullptr);
    EXPECT_TRUE(jet->GetComponent<Rigidbody>()->useGravity());
    // Part 0 stays on the body with the blast and the fire under it; parts 4..1 fall free.
    ASSERT_EQ(body->transform()->childCount(), 1);
    EXPECT_EQ(body->transform()->GetChild(0)->gameObject(), parts[0]);
    int effects = 0;
    for (Transform* c : parts[0]->transform()->children())
        if (c->gameObject()->name == "Blast" || c->gameObject()->name == "Fire") ++effects;
    EXPECT_EQ(effects, 2);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Exactly one body each covers two cases: part 0 gets one although it stays attached, and
        // part 3 does not get a second.
        EXPECT_EQ(parts[i]->GetComponents<Rigidbody>().size(), 1u);
        EXPECT_EQ(parts[i]->transform()->parent() == nullptr, i >= 1);
    }
}

TEST_F(Hits, MissileExplodesOnGroundAndBorderButNotOnOtherContacts) {
    GameObject* groundBlast = EffectTemplate("Ground Blast");
    struct Row {
        const char* tag;
        bool explodes;
    };
    float x = 0;
    // Lower-case "ground" explodes and "Ground" does not, so the tag has to match in case. The
    // projectile survives contact with "EnemyTank" because this wall has no ShootDown to use it
    // up.
    for (Row row : {Row{"ground", true}, Row{"Border", true}, Row{"EnemyTank", false}, Row{"Ground", false}}) {
        SCOPED_TRACE(row.tag);
        GameObject* wall = GameObject::Create("Wall");
        wall->tag = row.tag;
        wall->transform()->SetPosition({x, 0, 0});
        wall->AddComponent<BoxCollider>([](BoxCollider& b) { b.SetSize({2, 2, 2}); });
        GameObject* m = Projectile("bullet", {x, 0, 0});
        m->AddComponent<MissileDestroy>([&](MissileDestroy& d) { d.blastGround = groundBlast; });
        Ref<GameObject> missile(m);
        // A blast outlives the three frames of its row, so the copies from earlier rows have to be
        // subtracted.
        const int before = CountNamed("Ground Blast");
        engine.RunFrames(3);
        EXPECT_EQ(!missile, row.explodes);
        EXPECT_EQ(CountNamed("Ground Blast") - before, row.explodes ? 1 : 0);
        x += 20;
    }
    engine.RunSeconds(5.1f);
    EXPECT_EQ(CountNamed("Ground Blast"), 0);  // each blast is gone 5 s later
}

TEST_F(Hits, MissileTrailComesOnAfterStartUp) {
    GameObject* m = Projectile("bullet", {0, 50, 0});
    GameObject* body = GameObject::Create("Body", m->transform());
    GameObject* trail = GameObject::Create("Trail", body->transform());
    // The trail is hidden first, so seeing it active later is the work of the missile component.
    trail->SetActive(false);
    m->AddComponent<MissileDestroy>([&](MissileDestroy& d) { d.missileBody = body->transform(); });
    // The checks at 0.35 s and 0.45 s bracket the moment the trail appears.
    engine.RunSeconds(0.35f);
    EXPECT_FALSE(trail->activeSelf());
    engine.RunSeconds(0.1f);
    EXPECT_TRUE(trail->activeSelf());
    engine.RunSeconds(0.5f);
    EXPECT_GT(body->transform()->localPosition().Magnitude(), 0.0f);  // the wobble runs
}

class Arrival : public CombatTest {};

TEST_F(Arrival, EveryGroundKindVanishesOneSecondAfterReachingTheDestination) {
    GameObject* dest = GameObject::Create("EnemyDestination");
    dest->tag = "EnemyDestination";
    // The zone reaches 3 units each way. An enemy at z = -10 with a 2-unit box ends at -9, well
    // outside, so its navigation is still running at the first check.
    dest->AddComponent<BoxCollider>([](BoxCollider& b) {
        b.SetSize({6, 6, 6});
        b.SetIsTrigger(true);
    });
    float z = 0;
    for (const char* tag : {"EnemyTank", "EnemyVehicle", "EnemyArmored", "Soldier"}) {
        SCOPED_TRACE(tag);
        GameObject* e = Enemy(tag, {0, 0, -10});
        auto* nav = e->AddComponent<PlayerNavMesh>();
        Ref<GameObject> enemy(e);
        engine.RunFrames(2);
        EXPECT_TRUE(nav->enabled());
        // No NavMeshAgent is attached in this test, so the enemy is placed in the zone by hand.
        e->transform()->SetPosition({0, 0, 0});
        engine.RunFrames(3);
        EXPECT_FALSE(nav->enabled());
        // Three frames plus 0.9 s is still short of the one-second delay; the further 0.2 s goes
        // past it. The enemy is then gone, which frees the spot for the next tag.
        engine.RunSeconds(0.9f);
        EXPECT_TRUE(enemy);
        engine.RunSeconds(0.2f);
        EXPECT_FALSE(enemy);
        z += 1;
    }
}

TEST_F(Arrival, ADestroyedTankNeverArrives) {
    GameObject* dest = GameObject::Create("EnemyDestination");
    dest->tag = "EnemyDestination";
    dest->AddComponent<BoxCollider>([](BoxCollider& b) {
        b.SetSize({6, 6, 6});
        b.SetIsTrigger(true);
    });
    GameObject* e = Enemy("EnemyTank", {0, 0, -20});
    e->AddComponent<NavMeshAgent>();
    e->AddComponent<PlayerNavMesh>();
    // The hit happens 20 units from the zone, so the tank is already dead before it can touch the
    // destination.
    Projectile("bullet", {0, 0, -20});
    engine.RunFrames(3);
    ASSERT_EQ(e->tag, "died");
    Ref<GameObject> wreck(e);
    e->transform()->SetPosition({0, 0, 0});  // even pushed into the destination
    // Two seconds is twice the arrival delay, so a wreck that counted as arrived would have
    // vanished by now.
    engine.RunSeconds(2.0f);
    EXPECT_TRUE(wreck);
}

class AirFire : public CombatTest {
protected:
    // Gravity is off on the bullet, so its speed comes from the firing force alone. The muzzle
    // position is the point from which the aiming test works out its expected velocities.
    AirFire() {
        bulletTemplate = GameObject::CreateTemplate("Enemy Bullet");
        bulletTemplate->tag = "enemy_bullet";
        bulletTemplate->AddComponent<Rigidbody>([](Rigidbody& rb) { rb.SetUseGravity(false); });
        muzzle = GameObject::Create("Muzzle");
        muzzle->transform()->SetPosition({0, 20, 50});
    }
    GameObject* bulletTemplate;
    GameObject* muzzle;
};

TEST_F(AirFire, JetGunFiresTwentyShotsPerEntryAndEntriesOverlap) {
    GameObject* jet = GameObject::Create("Jet");
    jet->transform()->SetPosition({0, 20, 50});
    jet->AddComponent<SphereCollider>([](SphereCollider& s) {
        s.SetRadius(10);
        s.SetIsTrigger(true);
    });
    // This kinematic body is the one body in the pair; the player below has just a trigger
    // collider.
    jet->AddComponent<Rigidbody>([](Rigidbody& rb) { rb.SetIsKinematic(true); });
    jet->AddComponent<JetGun>([&](JetGun& g) {
        g.fireBullet = bulletTemplate;
        g.muzzle = muzzle;
    });
    GameObject* player = GameObject::Create("Rig");
    player->tag = "Player";
    player->transform()->SetPosition({0, 0, -100});
    player->AddComponent<SphereCollider>([](SphereCollider& s) { s.SetIsTrigger(true); });
    engine.RunFrames(2);
    EXPECT_EQ(CountNamed("Enemy Bullet"), 0);
    // Moving the player in and out by position makes separate entries into the 10-unit trigger
    // around the jet.
    player->transform()->SetPosition({0, 20, 50});
    engine.RunFrames(2);
    player->transform()->SetPosition({0, 0, -100});
    engine.RunFrames(6);
    player->transform()->SetPosition({0, 20, 50});  // enters again 0.1 s later
    engine.RunSeconds(1.3f);
    // Two bursts of 20, overlapping in time, all still alive (4 s life).
    EXPECT_EQ(CountNamed("Enemy Bullet"), 40);
    // A further second changes nothing: both bursts have finished, and the oldest bullets, at
    // about 2.5 s, are still within their 4 s life.
    engine.RunSeconds(1.0f);
    EXPECT_EQ(CountNamed("Enemy Bullet"), 40);
}

TEST_F(AirFire, EachShotAimsAfreshWithinTheSpread) {
    // Two aims from the same muzzle show that the direction is worked out for each shot.
    for (Vector3 aim : {Vector3{0, 0, 0}, Vector3{40, 0, 0}}) {
        GameObject* b = FireEnemyBullet(bulletTemplate, muzzle, aim);
        ASSERT_NE(b, nullptr);
        // Its forward axis points away from the aim.
        EXPECT_LT(Vector3::Dot(b->transform()->forward(), (aim - muzzle->transform()->position()).Normalized()),
                  -0.99f);
        engine.RunFrames(2);  // the force acts in the next fixed step
        const Vector3 v = b->GetComponent<Rigidbody>()->velocity();
        // Force (aim + r - P) × 100 on 1 kg for 0.02 s: velocity 2 × (aim + r - P), |r| <= 2 per axis.
        const Vector3 expected = (aim - Vector3{0, 20, 50}) * 2.0f;
        // For the aim at the origin the centre values are (0, -40, -100), for the second (80, -40,
        // -100). A spread of 2 per axis doubles to 4, with 0.01 for rounding.
        EXPECT_NEAR(v.x, expected.x, 4.01f);
        EXPECT_NEAR(v.y, expected.y, 4.01f);
        EXPECT_NEAR(v.z, expected.z, 4.01f);
    }
}

TEST_F(AirFire, JetMoverBurstsOfFifteenThenPausesTwoToSevenSeconds) {
    GameObject* cam = GameObject::Create("Main Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<engine::Camera>();
    GameObject* heli = GameObject::Create("Heli");
    heli->AddComponent<JetMover>([&](JetMover& m) {
        m.fireBullet = bulletTemplate;
        m.muzzle = muzzle;
    });
    std::vector<double> shotTimes;
    // A bullet turns up in many scans while it lives. Inserting its id succeeds just once, so each
    // shot is timed at the step in which it is first seen.
    std::set<uint64_t> seen;
    while (engine.clock().time < 20.0) {
        engine.Step();
        for (GameObject* o : engine.LiveObjects())
            if (o->name == "Enemy Bullet" && seen.insert(o->InstanceId()).second)
                shotTimes.push_back(engine.clock().time);
    }
    ASSERT_GE(shotTimes.size(), 15u);
    // Group shots into bursts split by gaps longer than 1 s.
    std::vector<std::vector<double>> bursts(1);
    for (size_t i = 0; i < shotTimes.size(); ++i) {
        // Shots within a burst are about 0.05 s apart and pauses last at least 2 s, so a 1 s
        // threshold falls clearly between them.
        if (i > 0 && shotTimes[i] - shotTimes[i - 1] > 1.0) bursts.emplace_back();
        bursts.back().push_back(shotTimes[i]);
    }
    ASSERT_GE(bursts.size(), 2u);
    // The last burst is left out because the 20 s cut-off may have ended it early.
    for (size_t k = 0; k + 1 < bursts.size(); ++k) {
        EXPECT_EQ(bursts[k].size(), 15u);
        // Fifteen shots have 14 gaps of 0.05 s, which makes 0.7 s; the rest is slack for frame
        // timing.
        EXPECT_LE(bursts[k].back() - bursts[k].front(), 0.75);
        const double pause = bursts[k + 1].front() - bursts[k].back();
        // The gap between bursts is the random pause plus one shot interval of 0.05 s. With the
        // frame tolerance, that allows 2.03 s to 7.09 s.
        EXPECT_GE(pause, 2.0 + 0.05 - 0.02);
        EXPECT_LE(pause, 7.0 + 0.05 + 0.04);
    }
}

}  // namespace
