// The level as it plays: the real "GameScene" headless, the bot playing through the player's
// inputs, the report line per level, the run's level limit, and the combat rules that need the
// level controller (kills, damage, passing tanks).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/app/SceneManager.h"
#include "engine/core/Core.h"
#include "engine/input/InputSystem.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "flight/MissileSupervisor.h"
#include "flight/ThrustControl.h"
#include "level/Aiming.h"
#include "level/AirGuns.h"
#include "level/EnemySpawner.h"
#include "level/GroundEnemy.h"
#include "level/Hits.h"
#include "level/InGameControls.h"
#include "level/LastKillCamera.h"
#include "level/Launchers.h"
#include "level/LevelBot.h"
#include "level/LevelRuns.h"
#include "level/Target.h"
#include "profile/GameManager.h"
#include "profile/Profile.h"
#include "profile/ProfileKeys.h"
#include "scenes/Scenes.h"
#include "scenes/Templates.h"

namespace {

using namespace engine;
using korvath::LevelRuns;
using korvath::ProfileKeys;

// Collect is a plain function and carries no state, so the lines reach the running test through
// this pointer. It borrows a vector local to that test and has to be null again before the vector
// goes away. While it is null, Collect drops what it is given.
std::vector<std::string>* g_lines = nullptr;
void Collect(const std::string& line) {
    if (g_lines) g_lines->push_back(line);
}

/// Plays `levels` levels with the bot from a fresh profile on its own engine; returns the lines.
std::vector<std::string> PlayLevels(uint64_t seed, int levels, float maxSeconds = 600) {
    std::vector<std::string> lines;
    g_lines = &lines;
    // LevelRuns is used through static functions, so its state belongs to no particular engine.
    // Resetting it before and after the run keeps one test's sink and level limit out of the next.
    LevelRuns::Reset();
    LevelRuns::SetSink(&Collect);
    LevelRuns::SetLimit(levels);
    EngineOptions o;
    o.seed = seed;
    {
        // The inner scope destroys the engine while g_lines still points at the vector, so a line
        // reported during shutdown would still have somewhere to go.
        Engine eng(o);
        // The profile has to start empty as well as the seed being equal. Otherwise a second run
        // with the same seed would begin at the level the first one had reached.
        Prefs::UseInMemory();
        Orvane::Steerwise::ThrustControl::SetSpeedRule(&korvath::profile::CurrentMotorSpeed);
        // Launcher and map are set explicitly so that a choice made by an earlier test cannot
        // change this run.
        korvath::GameManager::SetCurrentGun(0);
        korvath::GameManager::SetCurrentMap(0);
        Application::SetAutoplay(true);
        korvath::RegisterAllScenes();
        // The loop below ends when the level limit asks the engine to quit, or at maxSeconds of
        // engine time. On a timeout fewer lines come back than levels asked for, which is why
        // callers check the size first.
        SceneManager::LoadSceneNow("GameScene");
        while (!eng.quitRequested() && eng.clock().time < maxSeconds) eng.Step();
        Application::SetAutoplay(false);
    }
    LevelRuns::Reset();
    g_lines = nullptr;
    return lines;
}

// Sets up the run inline instead of through PlayLevels, because the checks need the engine alive:
// the controller is read between steps and the profile after the last one.
TEST(Play, TheBotWinsTheFirstLevelsAndTheProfileAdvancesAndBanks) {
    std::vector<std::string> lines;
    g_lines = &lines;
    LevelRuns::Reset();
    LevelRuns::SetSink(&Collect);
    LevelRuns::SetLimit(2);
    EngineOptions o;
    o.seed = 3;
    Engine eng(o);
    Prefs::UseInMemory();
    Orvane::Steerwise::ThrustControl::SetSpeedRule(&korvath::profile::CurrentMotorSpeed);
    korvath::GameManager::SetCurrentGun(0);
    korvath::GameManager::SetCurrentMap(0);
    Application::SetAutoplay(true);
    korvath::RegisterAllScenes();
    SceneManager::LoadSceneNow("GameScene");
    // Overwritten rather than added to, so it ends as the second level's earnings alone. If the
    // levels earned 100 and 120, it holds 120 and the account must be above that, which fails
    // unless the first level was banked too.
    int earnedSum = 0;
    while (!eng.quitRequested() && eng.clock().time < 400) {
        // Read before the step, because the step may leave the level and take the controller with
        // it. The value from the frame before that is then already saved.
        if (InGameControls* c = InGameControls::Instance.Get();
            c && c->finished && c->winPanel && c->winPanel->activeSelf())
            earnedSum = c->earned;  // the last seen earnings of the level being won
        eng.Step();
    }
    Application::SetAutoplay(false);
    // Tells a finished run from one that hit the 400 second cap. The asserts stop here, so the
    // indexing of lines below never meets a short vector.
    ASSERT_TRUE(eng.quitRequested()) << "the run ends after the second level is left";
    ASSERT_EQ(lines.size(), 2u);
    // The comma after the 3 is part of the match, so a count such as 30 would not pass.
    EXPECT_NE(lines[0].find("\"level\":0,\"result\":\"won\",\"kills\":3,"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"level\":1,\"result\":\"won\""), std::string::npos) << lines[1];
    EXPECT_NE(lines[0].find("\"seed\":3}"), std::string::npos);
    EXPECT_EQ(Prefs::GetInt(ProfileKeys::Level()), 2);
    EXPECT_GT(Prefs::GetInt(ProfileKeys::Account()), earnedSum);  // both levels' earnings banked
    LevelRuns::Reset();
    g_lines = nullptr;
}

TEST(Play, TheSameSeedGivesTheSameLines) {
    const auto a = PlayLevels(7, 2);
    const auto b = PlayLevels(7, 2);
    // Without this check two runs that both timed out with no lines would compare equal and pass.
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a, b);
}

TEST(Play, TenLevelsBackToBackWithSceneReloads) {
    // Ten levels get 3600 seconds of engine time instead of the default 600.
    const auto lines = PlayLevels(11, 10, 3600);
    ASSERT_EQ(lines.size(), 10u);
    // Each line is a level finished: won levels advance, lost ones are played again.
    int expected = 0;
    for (const std::string& l : lines) {
        // Traced for a win, a loss and a win: the lines must name levels 0, 1 and 1, since only a
        // win raises the expected number. The trailing comma keeps level 1 from matching 10 or
        // above.
        EXPECT_NE(l.find("\"level\":" + std::to_string(expected) + ","), std::string::npos) << l;
        if (l.find("\"result\":\"won\"") != std::string::npos) ++expected;
    }
}

// Loads the real level without the bot and steps until the first wave is released, so a test body
// starts with enemies on the field. The tests then place rounds or enemies by hand, run a few
// frames and read the controller's counters.
class Rules : public ::testing::Test {
protected:
    void SetUp() override {
        Prefs::UseInMemory();
        Orvane::Steerwise::ThrustControl::SetSpeedRule(&korvath::profile::CurrentMotorSpeed);
        korvath::GameManager::SetCurrentGun(0);
        korvath::GameManager::SetCurrentMap(0);
        korvath::RegisterAllScenes();
        LevelRuns::SetSink(&Collect);
        SceneManager::LoadSceneNow("GameScene");
        engine.Step();
        c = InGameControls::Instance.Get();
        // A fatal failure in SetUp keeps the test body from running, so the tests use this pointer
        // without checking it again.
        ASSERT_NE(c, nullptr);
        // The first wave comes once the map's generated ground is there.
        EnemySpawner* spawner = nullptr;
        for (GameObject* o : engine.LiveObjects())
            if (auto* s = o->GetComponent<EnemySpawner>()) spawner = s;
        ASSERT_NE(spawner, nullptr);
        // Counted in steps, so a spawner that never starts fails the assert after 600 of them
        // instead of hanging the test.
        for (int i = 0; i < 600 && !spawner->started(); i++) engine.Step();
        ASSERT_TRUE(spawner->started());
        engine.Step();
    }
    // Runs while the engine member is still alive; the engine goes later, together with the
    // fixture.
    void TearDown() override { LevelRuns::Reset(); }
    // Makes a round that has no script and is given no velocity. It strikes only what its 0.3
    // sphere already touches, so pos must lie on the target. The tag alone says whose round it is.
    GameObject* Shot(const char* tag, Vector3 pos) {
        GameObject* b = GameObject::Create(std::string("Shot ") + tag);
        b->tag = tag;
        b->transform()->SetPosition(pos);
        b->AddComponent<SphereCollider>([](SphereCollider& s) {
            s.SetRadius(0.3f);
            s.SetIsTrigger(true);
        });
        // Without gravity the round stays where it was put until the overlap has been noticed.
        b->AddComponent<Rigidbody>([](Rigidbody& rb) { rb.SetUseGravity(false); });
        return b;
    }
    Engine engine{EngineOptions{}};
    // Borrowed from the loaded scene, so it is valid only as long as that GameScene is.
    InGameControls* c = nullptr;
};

TEST_F(Rules, EnemyFireIntoTheLauncherCostsThreeHealthEach) {
    const float h0 = c->healthBar->value();
    Shot("enemy_bullet", {0, 2, 0});
    Shot("enemy_bullet", {0.5f, 2.5f, 0});
    Shot("bullet", {-0.5f, 2.5f, 0});  // the player's own rounds cost nothing
    // Checked after the rounds exist but before a frame has run: creating them must not count as a
    // hit.
    EXPECT_EQ(engine.GetSubsystem<InputSystem>().lastRumble().x, 0.0f);
    engine.RunFrames(3);
    // Two enemy rounds at 3 health each give h0 - 6. If the player's round cost health too, this
    // would be h0 - 9.
    EXPECT_FLOAT_EQ(c->healthBar->value(), h0 - 6);
    EXPECT_GT(engine.GetSubsystem<InputSystem>().lastRumble().x, 0.0f);  // a gamepad feels the hits
}

TEST_F(Rules, OnlyTanksReachingTheDestinationCount) {
    GameObject* dest = GameObject::Find("EnemyDestination");
    ASSERT_NE(dest, nullptr);
    const Vector3 d = dest->transform()->position();
    int tanks = 0, others = 0;
    for (GameObject* o : engine.LiveObjects()) {
        if (!korvath::tags::IsLockable(o->tag) || !o->GetComponent<korvath::ShootDown>()) continue;
        // The agent is used below without a null check, so only ground enemies may get past these
        // two filters.
        if (o->tag == "enemy_helicopter" || o->tag == "enemy_jet") continue;
        (o->tag == "EnemyTank" ? tanks : others)++;
        o->GetComponent<NavMeshAgent>()->SetEnabled(false);  // placed by hand from here
        o->transform()->SetPosition(d);
    }
    // The wave need not contain a tank. With no tanks and two other vehicles the counter must stay
    // at 0; with one tank among them it must read 1.
    ASSERT_GE(tanks + others, 1) << "the first wave is on the field";
    engine.RunFrames(3);
    EXPECT_EQ(c->passedEnemyCount, tanks);
}

TEST_F(Rules, AKillByAMissileCountsOnceInTheController) {
    // The first wave stands together at the spawn point: one enemy is shot, the rest moved off.
    GameObject* enemy = nullptr;
    // The other enemies are shifted by 60, 90, 120 and so on from where they stood, which takes
    // them clear of the rounds and of one another.
    float x = 60;
    for (GameObject* o : engine.LiveObjects()) {
        if (!korvath::tags::IsLockable(o->tag) || !o->GetComponent<korvath::ShootDown>()) continue;
        if (!enemy) {
            enemy = o;
            continue;
        }
        if (auto* agent = o->GetComponent<NavMeshAgent>()) agent->SetEnabled(false);
        o->transform()->SetPosition(o->transform()->position() + Vector3{x, 0, 0});
        x += 30;
    }
    ASSERT_NE(enemy, nullptr);
    // The target is held still too, so the rounds placed at p still overlap it when the next frame
    // runs.
    if (auto* agent = enemy->GetComponent<NavMeshAgent>()) agent->SetEnabled(false);
    const Vector3 p = enemy->transform()->position();
    Shot("bullet", p);
    // A second round 0.2 away touches the same enemy at the same time. The kill count must still
    // be 1, so a body already shot must not score again.
    Shot("bullet", p + Vector3{0.2f, 0, 0});
    engine.RunFrames(3);
    EXPECT_EQ(enemy->tag, "died");
    EXPECT_EQ(c->killedEnemyCount, 1);
    EXPECT_EQ(c->scoreText->text, "Enemy Destroyed : 1/3");
}

}  // namespace

namespace {

TEST_F(Rules, TheLastKillViewFollowsOnlyTheQuotaShotAndCutsBack) {
    Ref<korvath::LastKillCamera> view(GameObject::Find("Last Kill Camera")->GetComponent<korvath::LastKillCamera>());
    ASSERT_TRUE(view);
    korvath::RocketShooter* launcher = nullptr;
    // Keeps the last launcher found under gun 0, the gun that SetUp made current.
    for (auto* r : c->guns[0]->GetComponentsInChildren<korvath::RocketShooter>()) launcher = r;
    ASSERT_NE(launcher, nullptr);
    // An enemy far out, locked by hand through the launcher's own trigger rule.
    GameObject* enemy = nullptr;
    for (GameObject* o : engine.LiveObjects())
        if (korvath::tags::IsLockable(o->tag) && o->GetComponent<korvath::ShootDown>()) enemy = o;
    ASSERT_NE(enemy, nullptr);
    // Calls the launcher's trigger handlers directly instead of moving the enemy into reach. The
    // order matters: release the old lock, clear the mark left by the previous missile, enter,
    // then fire. No frame runs in between, so the rest of the wave cannot take the lock first.
    auto lockAndFire = [&]() -> GameObject* {
        if (Transform* other = launcher->lockedTarget())  // whatever the first wave left locked
            launcher->OnTriggerExit(other->GetComponent<BoxCollider>());
        enemy->GetComponent<korvath::ShootDown>()->missileIntercepting = false;  // lockable again
        launcher->OnTriggerEnter(enemy->GetComponent<BoxCollider>());
        EXPECT_EQ(launcher->lockedTarget(), enemy->transform());
        return launcher->Fire();
    };
    // The level needs 3 kills, so a missile can make the last one only while the count stands at
    // 2. The view must follow in that case alone, and only if the setting is on.
    struct Row {
        int kills;
        bool settingOn;
        bool killInFlight;  // another kill lands while this missile flies
        bool follows;
    };
    // Rows are ordered by kills because the count can only be raised. The third row starts at 1
    // and ends at 2 through its kill in flight, so the last two rows need no further kills.
    for (Row row : {Row{0, true, false, false}, Row{1, true, false, false}, Row{1, true, true, true},
                    Row{2, false, false, false}, Row{2, true, false, true}}) {
        SCOPED_TRACE(testing::Message() << row.kills << (row.killInFlight ? " + kill in flight" : ""));
        while (c->killedEnemyCount < row.kills) c->IncreaseScore();
        korvath::LastKillCamera::SetEnabled(row.settingOn);
        Ref<GameObject> missile(lockAndFire());
        engine.RunFrames(2);
        if (row.killInFlight) {
            // With one kill the missile in the air cannot finish the level, so it is not followed
            // yet. Once the count reaches 2, the same missile must be picked up in mid-flight.
            EXPECT_EQ(view->following(), nullptr);
            c->IncreaseScore();  // now one short: this missile can make the last kill
            engine.RunFrames(2);
        }
        // The second condition matters when the missile is already gone: both sides of the
        // comparison could then be null and would count as following.
        EXPECT_EQ(view->following() == missile.Get() && missile, row.follows);
        EXPECT_EQ(view->showing(), row.follows);
        // Destroyed by hand before it can hit. A hit would raise the count, and at 2 kills it
        // would end the level in the middle of the table.
        if (missile) DestroyImmediate(missile.Get());
        engine.RunFrames(2);
        if (row.follows) {
            EXPECT_TRUE(view->showing());  // lingers on the blast
            // The two frames above already used part of the linger time, so waiting its full
            // length is enough for the view to close.
            engine.RunSeconds(view->linger);
        }
        EXPECT_FALSE(view->showing());
        EXPECT_EQ(view->following(), nullptr);
    }
    EXPECT_EQ(c->killedEnemyCount, 2);  // the view changed no counter
    EXPECT_FALSE(c->finished);
}

}  // namespace

namespace {

// The authored templates have the structure the hit and lock rules rely on.
TEST(Templates, EnemiesMissilesAndLaunchersAreBuiltAsTheRulesExpect) {
    // No scene is loaded here. The templates are built directly and inspected as they are, before
    // anything is spawned from them.
    Engine eng{EngineOptions{}};
    Prefs::UseInMemory();
    namespace t = korvath::templates;
    GameObject* routes = GameObject::Create("Routes");
    const auto heliPath = t::HelicopterCircuit(routes->transform());
    const auto jetPath = t::JetCircuit(routes->transform());
    struct Row {
        GameObject* enemy;
        const char* tag;
    };
    // The soldier shares the vehicle's tag, so a rule that goes by tag treats the two alike.
    for (Row row : {Row{t::Tank(), "EnemyTank"}, Row{t::ArmoredVehicle(), "EnemyArmored"},
                    Row{t::Vehicle(), "EnemyVehicle"}, Row{t::Soldier(), "EnemyVehicle"},
                    Row{t::Helicopter(heliPath), "enemy_helicopter"}, Row{t::Jet(jetPath), "enemy_jet"}}) {
        SCOPED_TRACE(row.enemy->name);
        EXPECT_TRUE(row.enemy->IsTemplate());
        EXPECT_EQ(row.enemy->tag, row.tag);
        EXPECT_TRUE(korvath::tags::IsLockable(row.enemy->tag));
        // The last-kill test hands this collider to the launcher's trigger handlers, so a lockable
        // enemy without one could not be locked there.
        EXPECT_NE(row.enemy->GetComponent<BoxCollider>(), nullptr);
        EXPECT_NE(row.enemy->GetComponent<Rigidbody>(), nullptr);
        auto* sd = row.enemy->GetComponent<korvath::ShootDown>();
        ASSERT_NE(sd, nullptr);
        EXPECT_TRUE(sd->blastEffect && sd->firedEffect);
        auto* marker = row.enemy->GetComponent<Target>();
        ASSERT_NE(marker, nullptr);
        EXPECT_FALSE(marker->enabled());
        const bool air = row.enemy->tag == "enemy_helicopter" || row.enemy->tag == "enemy_jet";
        // Checks both directions: ground enemies must have the component and aircraft must not.
        EXPECT_EQ(row.enemy->GetComponent<korvath::PlayerNavMesh>() != nullptr, !air);
        if (air) {
            auto* sup = row.enemy->GetComponent<Orvane::Steerwise::MissileSupervisor>();
            ASSERT_NE(sup, nullptr);
            // At least four points and a closed loop, so the path has no end at which an aircraft
            // would run out of route.
            EXPECT_GE(sup->m_guidanceSettings.PathCount(), 4);
            EXPECT_TRUE(sup->m_guidanceSettings.m_loopPath);
        }
    }
    GameObject* tank = t::Tank();
    auto* tb = tank->GetComponent<korvath::TankBehaviour>();
    ASSERT_TRUE(tb && tb->turret);
    EXPECT_NE(tb->turret->GetComponent<MeshFilter>(), nullptr);  // its collider is made from the mesh

    GameObject* heli = t::Helicopter(heliPath);
    EXPECT_GE(heli->transform()->GetChild(0)->childCount(), 3);  // the parts that fall free
    EXPECT_NE(heli->GetComponent<korvath::SimpleMovement>(), nullptr);
    EXPECT_NE(heli->GetComponent<korvath::JetMover>(), nullptr);
    EXPECT_FALSE(heli->transform()->GetChild(0)->gameObject()->GetComponentInChildren<Animator>(true))
        << "rotors sit outside the first child, so the hit stops them";

    GameObject* jet = t::Jet(jetPath);
    // The jet's children are addressed by position: 0 holds the parts, 1 the reach of its gun. A
    // child inserted before them would break these lookups.
    ASSERT_EQ(jet->transform()->childCount(), 3);
    EXPECT_GE(jet->transform()->GetChild(0)->childCount(), 2);
    GameObject* reach = jet->transform()->GetChild(1)->gameObject();
    EXPECT_NE(reach->GetComponent<korvath::JetGun>(), nullptr);
    ASSERT_NE(reach->GetComponent<SphereCollider>(), nullptr);
    EXPECT_TRUE(reach->GetComponent<SphereCollider>()->isTrigger());
    EXPECT_NE(reach->GetComponent<Rigidbody>(), nullptr) << "a body of its own: bullets touching it miss the jet";

    for (int variant : {0, 1}) {
        SCOPED_TRACE(variant);
        GameObject* m = t::Missile(variant);
        // The same tag that the Rules tests give to the player's own rounds.
        EXPECT_EQ(m->tag, "bullet");
        ASSERT_NE(m->GetComponent<SphereCollider>(), nullptr);
        EXPECT_TRUE(m->GetComponent<SphereCollider>()->isTrigger());
        auto* sup = m->GetComponent<Orvane::Steerwise::MissileSupervisor>();
        ASSERT_NE(sup, nullptr);
        EXPECT_TRUE(sup->m_autoLaunch);
        EXPECT_FALSE(sup->m_motorStages.empty());
        auto* md = m->GetComponent<korvath::MissileDestroy>();
        ASSERT_TRUE(md && md->blastGround && md->missileBody);
        // Reached as the first child of the first child, so the order inside the template matters.
        // It must start inactive.
        Transform* trail = m->transform()->GetChild(0)->GetChild(0);
        ASSERT_NE(trail, nullptr);
        EXPECT_FALSE(trail->gameObject()->activeSelf());
    }
    EXPECT_NE(t::Missile(0)->GetComponent<Orvane::Steerwise::MissileSupervisor>()->m_guidanceSettings.m_N,
              t::Missile(1)->GetComponent<Orvane::Steerwise::MissileSupervisor>()->m_guidanceSettings.m_N);

    GameObject* guns = GameObject::Create("Guns");
    GameObject* ui = GameObject::Create("UI");
    const auto launchers = t::Launchers(guns->transform(), ui->transform());
    ASSERT_EQ(launchers.size(), 3u);
    // Counted over the whole list, so the test does not depend on which position holds the cannon.
    int rockets = 0, cannons = 0;
    for (const auto& l : launchers) {
        EXPECT_EQ(l.gun->tag, "Player");
        EXPECT_NE(l.gun->GetComponent<korvath::RoatateWithSwipe>(), nullptr);
        EXPECT_NE(l.camera->GetComponent<Camera>(), nullptr);
        EXPECT_NE(l.fireButton->GetComponent<Button>(), nullptr);
        rockets += l.gun->GetComponentInChildren<korvath::RocketShooter>(true) ? 1 : 0;
        cannons += l.gun->GetComponentInChildren<korvath::MisileShooter>(true) ? 1 : 0;
    }
    EXPECT_EQ(rockets, 2);
    EXPECT_EQ(cannons, 1);
    EXPECT_EQ(t::Maps(GameObject::Create("Maps")->transform()).size(), 2u);
}

}  // namespace
