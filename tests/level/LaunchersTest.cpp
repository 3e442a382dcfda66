// Target lock, guided shots and rapid fire.
#include <gtest/gtest.h>

#include "CombatSupport.h"
#include "flight/MissileSupervisor.h"
#include "level/Launchers.h"
#include "level/Target.h"

using namespace combattest;
using Orvane::Steerwise::MissileSupervisor;

namespace {

// Builds a launcher whose trigger box spans x ±10 and z 10 to 70, since its length of 60 is
// centred at 40. Tests drive the lock by moving enemies between z -100 and z 40, then read the
// result from the launcher or from the missile it fired.
class Lock : public CombatTest {
protected:
    Lock() {
        rocket = GameObject::CreateTemplate("Missile");
        rocket->tag = "bullet";
        rocket->AddComponent<SphereCollider>([](SphereCollider& s) { s.SetIsTrigger(true); });
        rocket->AddComponent<Rigidbody>([](Rigidbody& rb) { rb.SetUseGravity(false); });
        rocket->AddComponent<MissileSupervisor>([](MissileSupervisor& s) {
            s.m_motorStages.push_back({});
            s.m_trackingDelay = 0.1f;
        });
        rocket->AddComponent<MissileDestroy>();
        aim = GameObject::Create("Target Point");
        aim->transform()->SetPosition({0, 0, 300});
        GameObject* l = GameObject::Create("Launcher");
        l->AddComponent<BoxCollider>([](BoxCollider& b) {
            b.SetSize({20, 20, 60});
            b.SetCenter({0, 0, 40});
            b.SetIsTrigger(true);
        });
        launcher = l->AddComponent<RocketShooter>([&](RocketShooter& r) {
            r.rocket = rocket;
            r.targetPoint = aim;
        });
    }
    /// A lockable enemy with its marker off, parked outside the volume.
    GameObject* Lockable(const char* tag, float x) {
        GameObject* e = Enemy(tag, {x, 0, -100});
        e->AddComponent<Target>([](Target& t) { t.SetEnabled(false); });
        return e;
    }
    // Keeps the enemy's own x, so several enemies can stand side by side in the volume. The three
    // frames after the move give physics time to report the entry; without them the lock would be
    // read too early.
    void MoveIn(GameObject* e) {
        e->transform()->SetPosition({e->transform()->position().x, 0, 40});
        engine.RunFrames(3);
    }
    void MoveOut(GameObject* e) {
        e->transform()->SetPosition({e->transform()->position().x, 0, -100});
        engine.RunFrames(3);
    }
    // Reads the target off the missile itself, so the tests see what the shot was given and not
    // what the launcher still holds.
    GameObject* TargetOf(GameObject* missile) {
        return missile->GetComponent<MissileSupervisor>()->m_guidanceSettings.m_target.Get();
    }
    int AimPoints() const { return CountNamed("Aim Point"); }

    GameObject* rocket;
    GameObject* aim;
    RocketShooter* launcher;
};

// Each enemy leaves before the next one enters, because an entry during a held lock is not taken
// up. x runs from -6 to 6 in steps of 3, which stays inside the box.
TEST_F(Lock, EveryLockableTagLocksAndTheMarkerFollowsTheLock) {
    float x = -6;
    for (const char* tag : {"EnemyTank", "EnemyVehicle", "EnemyArmored", "enemy_helicopter", "enemy_jet"}) {
        SCOPED_TRACE(tag);
        GameObject* e = Lockable(tag, x);
        MoveIn(e);
        EXPECT_EQ(launcher->lockedTarget(), e->transform());
        EXPECT_TRUE(e->GetComponent<Target>()->enabled());
        MoveOut(e);
        EXPECT_EQ(launcher->lockedTarget(), nullptr);
        EXPECT_FALSE(e->GetComponent<Target>()->enabled());
        x += 3;
    }
}

TEST_F(Lock, UnlockableAndDeadEnemiesAreNeverLocked) {
    for (const char* tag : {"died", "Soldier", "enemy_bullet", "Player"}) {
        SCOPED_TRACE(tag);
        GameObject* e = Lockable(tag, 0);
        MoveIn(e);
        EXPECT_EQ(launcher->lockedTarget(), nullptr);
        EXPECT_FALSE(e->GetComponent<Target>()->enabled());
        // Removes the enemy so that the next tag is tried in an empty volume.
        DestroyImmediate(e);
    }
}

TEST_F(Lock, TwoEnemiesInTheVolumeTheSecondOnlyOnReentry) {
    GameObject* a = Lockable("EnemyTank", -3);
    GameObject* b = Lockable("EnemyVehicle", 3);
    MoveIn(a);
    MoveIn(b);
    EXPECT_EQ(launcher->lockedTarget(), a->transform());
    // Firing hands the lock to the missile: a becomes its target, and the launcher's own lock is
    // empty before another frame runs.
    GameObject* m = launcher->Fire();
    EXPECT_EQ(TargetOf(m), a);
    EXPECT_TRUE(a->GetComponent<ShootDown>()->missileIntercepting);
    EXPECT_TRUE(a->GetComponent<Target>()->enabled());  // the marker stays while the missile flies
    EXPECT_EQ(launcher->lockedTarget(), nullptr);
    engine.RunFrames(3);
    EXPECT_EQ(launcher->lockedTarget(), nullptr);  // b is inside, but entered while a was locked
    MoveOut(b);
    MoveIn(b);
    EXPECT_EQ(launcher->lockedTarget(), b->transform());
    // a, fired at once, is never locked again, even on a new entry.
    MoveOut(b);
    MoveOut(a);
    MoveIn(a);
    EXPECT_EQ(launcher->lockedTarget(), nullptr);
}

TEST_F(Lock, TwoQuickShotsTheSecondGoesToAFreshAimPoint) {
    GameObject* e = Lockable("EnemyTank", 0);
    MoveIn(e);
    GameObject* first = launcher->Fire();
    // No frame runs between the two shots, so this one finds the lock already spent by the first.
    GameObject* second = launcher->Fire();
    EXPECT_EQ(TargetOf(first), e);
    GameObject* point = TargetOf(second);
    ASSERT_NE(point, nullptr);
    EXPECT_NE(point, e);
    // The shot must not track the shared target point itself, or moving that point would steer a
    // missile already in flight.
    EXPECT_NE(point, aim);
    EXPECT_EQ(point->transform()->position(), aim->transform()->position());
    EXPECT_EQ(AimPoints(), 1);
    // The aim point stays where it was placed while the launcher turns on.
    aim->transform()->SetPosition({100, 0, 300});
    engine.RunFrames(2);
    EXPECT_EQ(point->transform()->position(), (Vector3{0, 0, 300}));
}

TEST_F(Lock, EveryUnlockedShotLeavesOneAimPointUntilItsMissileIsGone) {
    std::vector<Ref<GameObject>> missiles;
    for (int i = 0; i < 3; ++i) missiles.emplace_back(launcher->Fire());
    engine.RunFrames(2);
    EXPECT_EQ(AimPoints(), 3);
    DestroyImmediate(missiles[1].Get());
    engine.RunFrames(1);
    EXPECT_EQ(AimPoints(), 2);
}

TEST_F(Lock, ALockedEnemyRemovedFromTheSceneEmptiesTheLock) {
    GameObject* e = Lockable("EnemyTank", 0);
    MoveIn(e);
    DestroyImmediate(e);
    EXPECT_EQ(launcher->lockedTarget(), nullptr);
    // With the lock emptied by the destruction, this shot falls back to an aim point like one that
    // had no lock, and a later entry can lock again.
    GameObject* m = launcher->Fire();
    EXPECT_EQ(TargetOf(m)->name, "Aim Point");
    GameObject* f = Lockable("EnemyVehicle", 0);
    MoveIn(f);
    EXPECT_EQ(launcher->lockedTarget(), f->transform());
}

TEST_F(Lock, TheMissileFliesToTheLockedEnemyAndDestroysIt) {
    GameObject* e = Lockable("EnemyTank", 0);
    MoveIn(e);
    Ref<GameObject> missile(launcher->Fire());
    // The tag change to "died" is the sign of the kill. Five seconds is the limit for an enemy 40
    // units in front of the launcher.
    ASSERT_TRUE(RunUntil([&] { return e->tag == "died"; }, 5.0f));
    engine.RunFrames(1);
    EXPECT_FALSE(missile);
    EXPECT_EQ(AimPoints(), 0);
}

// Holds and releases the gun through pointer events and counts live rounds by name. Copies keep
// the template's name and the template itself is not counted, so a count of 0 means that every
// round is gone.
class RapidFire : public CombatTest {
protected:
    RapidFire() {
        shot = GameObject::CreateTemplate("Round");
        shot->AddComponent<Rigidbody>([](Rigidbody& rb) { rb.SetUseGravity(false); });
        flash = GameObject::Create("Muzzle Flash");
        flash->SetActive(false);
        point = GameObject::Create("Target Point");
        point->transform()->SetPosition({0, 0, 100});
        gun = GameObject::Create("Gun")->AddComponent<MisileShooter>([&](MisileShooter& m) {
            m.bullet = shot;
            m.muzzleEffect = flash;
            m.targetPoint = point;
        });
    }
    GameObject* shot;
    GameObject* flash;
    GameObject* point;
    MisileShooter* gun;
};

TEST_F(RapidFire, OneRoundPerPhysicsStepWhileHeldWithItsSpread) {
    gun->OnPointerDown({});
    EXPECT_TRUE(flash->activeSelf());
    // Taken after the press, so the difference covers just the steps in which the gun can fire:
    // about 50 in one second at 0.02 s each.
    const uint64_t steps0 = engine.clock().fixedStepCount;
    engine.RunSeconds(1.0f);
    const int fired = CountNamed("Round");
    EXPECT_EQ(fired, static_cast<int>(engine.clock().fixedStepCount - steps0));
    for (GameObject* o : engine.LiveObjects()) {
        if (o->name != "Round") continue;
        // (100 + r) × 30 N on 1 kg for 0.02 s: 60 units/s ahead, the spread ±0.6 sideways.
        const Vector3 v = o->GetComponent<Rigidbody>()->velocity();
        EXPECT_NEAR(v.z, 60.0f, 0.61f);
        EXPECT_LE(std::abs(v.x), 0.61f);
    }
    gun->OnPointerUp({});
    EXPECT_FALSE(flash->activeSelf());
    engine.RunSeconds(1.0f);
    EXPECT_EQ(CountNamed("Round"), fired);  // nothing more; each round lives 2.5 s
    // The oldest round is about 2 s old by now and still alive. After 1.6 s more, even the last
    // one fired is 2.6 s old and past its life.
    engine.RunSeconds(1.6f);
    EXPECT_EQ(CountNamed("Round"), 0);
}

}  // namespace
