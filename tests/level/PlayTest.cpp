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
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Slider.h"
#include "flight/ThrustControl.h"
#include "level/Hits.h"
#include "level/InGameControls.h"
#include "level/LastKillCamera.h"
#include "level/Launchers.h"
#include "level/LevelBot.h"
#include "level/LevelRuns.h"
#include "profile/GameManager.h"
#include "profile/Profile.h"
#include "profile/ProfileKeys.h"
#include "scenes/Scenes.h"

namespace {

using namespace engine;
using korvath::LevelRuns;
using korvath::ProfileKeys;

std::vector<std::string>* g_lines = nullptr;
void Collect(const std::string& line) {
    if (g_lines) g_lines->push_back(line);
}

/// Plays `levels` levels with the bot from a fresh profile on its own engine; returns the lines.
std::vector<std::string> PlayLevels(uint64_t seed, int levels, float maxSeconds = 600) {
    std::vector<std::string> lines;
    g_lines = &lines;
    LevelRuns::Reset();
    LevelRuns::SetSink(&Collect);
    LevelRuns::SetLimit(levels);
    EngineOptions o;
    o.seed = seed;
    {
        Engine eng(o);
        Prefs::UseInMemory();
        Orvane::Steerwise::ThrustControl::SetSpeedRule(&korvath::profile::CurrentMotorSpeed);
        korvath::GameManager::SetCurrentGun(0);
        korvath::GameManager::SetCurrentMap(0);
        Application::SetAutoplay(true);
        korvath::RegisterAllScenes();
        SceneManager::LoadSceneNow("GameScene");
        while (!eng.quitRequested() && eng.clock().time < maxSeconds) eng.Step();
        Application::SetAutoplay(false);
    }
    LevelRuns::Reset();
    g_lines = nullptr;
    return lines;
}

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
    int earnedSum = 0;
    while (!eng.quitRequested() && eng.clock().time < 400) {
        if (InGameControls* c = InGameControls::Instance.Get();
            c && c->finished && c->winPanel && c->winPanel->activeSelf())
            earnedSum = c->earned;  // the last seen earnings of the level being won
        eng.Step();
    }
    Application::SetAutoplay(false);
    ASSERT_TRUE(eng.quitRequested()) << "the run ends after the second level is left";
    ASSERT_EQ(lines.size(), 2u);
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
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a, b);
}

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
        ASSERT_NE(c, nullptr);
    }
    void TearDown() override { LevelRuns::Reset(); }
    GameObject* Shot(const char* tag, Vector3 pos) {
        GameObject* b = GameObject::Create(std::string("Shot ") + tag);
        b->tag = tag;
        b->transform()->SetPosition(pos);
        b->AddComponent<SphereCollider>([](SphereCollider& s) {
            s.SetRadius(0.3f);
            s.SetIsTrigger(true);
        });
        b->AddComponent<Rigidbody>([](Rigidbody& rb) { rb.SetUseGravity(false); });
        return b;
    }
    Engine engine{EngineOptions{}};
    InGameControls* c = nullptr;
};

TEST_F(Rules, EnemyFireIntoTheLauncherCostsThreeHealthEach) {
    const float h0 = c->healthBar->value();
    Shot("enemy_bullet", {0, 2, 0});
    Shot("enemy_bullet", {0.5f, 2.5f, 0});
    Shot("bullet", {-0.5f, 2.5f, 0});  // the player's own rounds cost nothing
    engine.RunFrames(3);
    EXPECT_FLOAT_EQ(c->healthBar->value(), h0 - 6);
}

TEST_F(Rules, OnlyTanksReachingTheDestinationCount) {
    GameObject* dest = GameObject::Find("EnemyDestination");
    ASSERT_NE(dest, nullptr);
    const Vector3 d = dest->transform()->position();
    int tanks = 0, others = 0;
    for (GameObject* o : engine.LiveObjects()) {
        if (!korvath::tags::IsLockable(o->tag) || !o->GetComponent<korvath::ShootDown>()) continue;
        if (o->tag == "enemy_helicopter" || o->tag == "enemy_jet") continue;
        (o->tag == "EnemyTank" ? tanks : others)++;
        o->GetComponent<NavMeshAgent>()->SetEnabled(false);  // placed by hand from here
        o->transform()->SetPosition(d);
    }
    ASSERT_GE(tanks + others, 1) << "the first wave is on the field";
    engine.RunFrames(3);
    EXPECT_EQ(c->passedEnemyCount, tanks);
}

TEST_F(Rules, AKillByAMissileCountsOnceInTheController) {
    // The first wave stands together at the spawn point: one enemy is shot, the rest moved off.
    GameObject* enemy = nullptr;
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
    if (auto* agent = enemy->GetComponent<NavMeshAgent>()) agent->SetEnabled(false);
    const Vector3 p = enemy->transform()->position();
    Shot("bullet", p);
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
    for (auto* r : c->guns[0]->GetComponentsInChildren<korvath::RocketShooter>()) launcher = r;
    ASSERT_NE(launcher, nullptr);
    // An enemy far out, locked by hand through the launcher's own trigger rule.
    GameObject* enemy = nullptr;
    for (GameObject* o : engine.LiveObjects())
        if (korvath::tags::IsLockable(o->tag) && o->GetComponent<korvath::ShootDown>()) enemy = o;
    ASSERT_NE(enemy, nullptr);
    auto lockAndFire = [&]() -> GameObject* {
        if (Transform* other = launcher->lockedTarget())  // whatever the first wave left locked
            launcher->OnTriggerExit(other->GetComponent<BoxCollider>());
        enemy->GetComponent<korvath::ShootDown>()->missileIntercepting = false;  // lockable again
        launcher->OnTriggerEnter(enemy->GetComponent<BoxCollider>());
        EXPECT_EQ(launcher->lockedTarget(), enemy->transform());
        return launcher->Fire();
    };
    struct Row {
        int kills;
        bool settingOn;
        bool killInFlight;  // another kill lands while this missile flies
        bool follows;
    };
    for (Row row : {Row{0, true, false, false}, Row{1, true, false, false}, Row{1, true, true, true},
                    Row{2, false, false, false}, Row{2, true, false, true}}) {
        SCOPED_TRACE(testing::Message() << row.kills << (row.killInFlight ? " + kill in flight" : ""));
        while (c->killedEnemyCount < row.kills) c->IncreaseScore();
        korvath::LastKillCamera::SetEnabled(row.settingOn);
        Ref<GameObject> missile(lockAndFire());
        engine.RunFrames(2);
        if (row.killInFlight) {
            EXPECT_EQ(view->following(), nullptr);
            c->IncreaseScore();  // now one short: this missile can make the last kill
            engine.RunFrames(2);
        }
        EXPECT_EQ(view->following() == missile.Get() && missile, row.follows);
        EXPECT_EQ(view->showing(), row.follows);
        if (missile) DestroyImmediate(missile.Get());
        engine.RunFrames(2);
        if (row.follows) {
            EXPECT_TRUE(view->showing());  // lingers on the blast
            engine.RunSeconds(view->linger);
        }
        EXPECT_FALSE(view->showing());
        EXPECT_EQ(view->following(), nullptr);
    }
    EXPECT_EQ(c->killedEnemyCount, 2);  // the view changed no counter
    EXPECT_FALSE(c->finished);
}

}  // namespace
