// The level's small components and pure helpers in small scenes: the HUD texts, the spawner's
// timers and ring points, marker notifications, shoot-down cues, pickups, the camera path, and
// listeners inside templates following their copies.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Core.h"
#include "engine/input/InputSystem.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/CameraPath.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/TargetMarker.h"
#include "engine/ui/Text.h"
#include "level/AudioManager.h"
#include "level/EnemySpawner.h"
#include "level/LevelTexts.h"
#include "level/PlayerController.h"
#include "level/PowerUp.h"
#include "level/Target.h"
#include "scenes/Templates.h"
#include "support/EngineFixture.h"

namespace {

using namespace engine;
using korvath::test::EngineTest;

// Durations drop the fraction, so 59.9 reads 00:59, and minutes do not roll over into hours: 6000
// s is 100 minutes, shown as 100:00. Negative and NaN input gives 00:00.
TEST(LevelTexts, DurationsAndHitRates) {
    struct D {
        float seconds;
        const char* text;
    } durations[] = {
        {0, "Operation Duration: 00:00"},       {59.9f, "Operation Duration: 00:59"},
        {60, "Operation Duration: 01:00"},      {125, "Operation Duration: 02:05"},
        {3599.5f, "Operation Duration: 59:59"}, {3600, "Operation Duration: 60:00"},
        {6000, "Operation Duration: 100:00"},   {-1, "Operation Duration: 00:00"},
        {NAN, "Operation Duration: 00:00"},
    };
    for (auto& d : durations) EXPECT_EQ(level_texts::Duration(d.seconds), d.text) << d.seconds;
    // No shots fired gives 0.00% even with kills, so a division by zero cannot reach the text.
    // Rates round to two places: 2 of 3 is 66.666..., shown as 66.67.
    struct H {
        int kills, fired;
        const char* text;
    } rates[] = {
        {3, 4, "Hit Rate: 75.00%"}, {0, 0, "Hit Rate: 0.00%"},   {3, 0, "Hit Rate: 0.00%"}, {1, 3, "Hit Rate: 33.33%"},
        {2, 3, "Hit Rate: 66.67%"}, {4, 4, "Hit Rate: 100.00%"}, {0, 5, "Hit Rate: 0.00%"},
    };
    for (auto& h : rates) EXPECT_EQ(level_texts::HitRate(h.kills, h.fired), h.text) << h.kills << "/" << h.fired;
    EXPECT_EQ(level_texts::KillLabel(4, 3), "Enemy Destroyed : 4/3");
    EXPECT_EQ(level_texts::Earned(480), "Earned: $480");
    EXPECT_EQ(level_texts::KillCount(12), "Kill Count: 12");
}

// Records when each copy of its template woke.
class SpawnClock final : public Component {
    KORVATH_COMPONENT(SpawnClock)
public:
    // Shared by all copies and by every test in the process, so SetUp has to clear it. Each entry
    // is a copy's name and the game time at which it woke.
    static inline std::vector<std::pair<std::string, float>> spawns;
    void Awake() override { spawns.emplace_back(gameObject()->name, Time::time()); }
    bool ReceivesUpdates() const override { return false; }
};

// Builds a spawner over templates that log their own waking, so spawn times can be read after
// running the engine. Creating a template logs nothing, or the test with empty lists would find
// tank entries.
class SpawnerTest : public EngineTest {
protected:
    GameObject* Kind(const char* name) {
        GameObject* t = GameObject::CreateTemplate(name);
        t->AddComponent<SpawnClock>();
        return t;
    }
    // Only the player's position varies: RandomPoint adds the player's height to its points, so
    // the ring test passes a height of 7.
    EnemySpawner* MakeSpawner(Vector3 playerAt = {}) {
        GameObject* ground = GameObject::Create("Spawn");
        ground->transform()->SetPosition({5, 0, 100});
        GameObject* air = GameObject::Create("Heli Spawn");
        air->transform()->SetPosition({0, 50, 120});
        GameObject* player = GameObject::Create("Player");
        player->transform()->SetPosition(playerAt);
        GameObject* o = GameObject::Create("Spawner");
        return o->AddComponent<EnemySpawner>([&](EnemySpawner& s) {
            s.enemyTanks = {Kind("TankA"), Kind("TankB")};
            s.enemySoldier = {Kind("Soldier")};
            s.enemyHeli = {Kind("Heli")};
            s.spawnPos = ground->transform();
            s.heliSpawnPos = air->transform();
            s.player = player->transform();
        });
    }
    // Merges several kinds into one list in spawn order, which the tanks need because one timer
    // serves both TankA and TankB.
    static std::vector<float> TimesOf(std::initializer_list<const char*> names) {
        std::vector<float> t;
        for (auto& [n, at] : SpawnClock::spawns)
            for (const char* want : names)
                if (n == want) t.push_back(at);
        return t;
    }
    void SetUp() override { SpawnClock::spawns.clear(); }
};

TEST_F(SpawnerTest, ThreeTimersWithPeriodsDrawnOnceStartAtZeroAndFourSeconds) {
    EnemySpawner* s = MakeSpawner();
    // The periods are read before any frame has run, so they must be set by the time the component
    // is added.
    EXPECT_GE(s->tankPeriod(), 8.0f);
    EXPECT_LE(s->tankPeriod(), 12.0f);
    EXPECT_GE(s->soldierPeriod(), 7.0f);
    EXPECT_LE(s->soldierPeriod(), 9.0f);
    EXPECT_GE(s->heliPeriod(), 15.0f);
    EXPECT_LE(s->heliPeriod(), 20.0f);
    engine.RunSeconds(60);
    auto tanks = TimesOf({"TankA", "TankB"}), soldiers = TimesOf({"Soldier"}), helis = TimesOf({"Heli"});
    // The least counts follow from the slowest periods: tanks every 12 s come at 0, 12, 24, 36 and
    // 48, helicopters every 20 s at 4, 24 and 44.
    ASSERT_GE(tanks.size(), 5u);
    ASSERT_GE(soldiers.size(), 6u);
    ASSERT_GE(helis.size(), 3u);
    EXPECT_LT(tanks[0], 0.05f);
    EXPECT_LT(soldiers[0], 0.05f);
    EXPECT_NEAR(helis[0], 4.0f, 0.05f);
    auto constant = [](const std::vector<float>& t, float period) {
        // Spawns fall on frames, so a gap can miss the period by one frame of 1/60 s; the small
        // extra covers float rounding.
        for (size_t i = 1; i < t.size(); ++i) EXPECT_NEAR(t[i] - t[i - 1], period, 1.0f / 60 + 1e-3) << "spawn " << i;
    };
    constant(tanks, s->tankPeriod());
    constant(soldiers, s->soldierPeriod());
    constant(helis, s->heliPeriod());
    // Copies appear at their spawn point, unrotated.
    for (GameObject* o : Engine::Get().LiveObjects())
        if (o->name == "Heli") {
            EXPECT_EQ(o->transform()->position(), (Vector3{0, 50, 120}));
            EXPECT_EQ(o->transform()->rotation(), Quaternion::Identity());
        }
}

TEST_F(SpawnerTest, EmptyListsAndMissingSpawnPointsSpawnNothing) {
    EnemySpawner* s = MakeSpawner();
    // Both changes are made before the first frame, so the tank and helicopter timers have nothing
    // to use from the start. The soldier timer must go on regardless.
    s->enemyTanks.clear();
    s->heliSpawnPos.Reset();
    engine.RunSeconds(10);
    EXPECT_TRUE(TimesOf({"TankA", "TankB", "Heli"}).empty());
    EXPECT_FALSE(TimesOf({"Soldier"}).empty());
}

TEST_F(SpawnerTest, RingPointsStayBetweenTheRadiiAndSnapToTheNavigationMesh) {
    EnemySpawner* s = MakeSpawner({0, 7, 0});
    const Vector3 centre{10, 2, -20};
    float nearest = 1e9f, farthest = 0;
    int outerHalf = 0;
    const int n = 20000;
    // With 20000 samples the share in the outer half scatters by about 0.0035, far inside the 0.02
    // allowed below, so the result does not hang on luck.
    for (int i = 0; i < n; ++i) {
        Vector3 p = s->RandomPoint(centre, 150, 300, false);
        float d = std::hypot(p.x - centre.x, p.z - centre.z);
        nearest = std::min(nearest, d);
        farthest = std::max(farthest, d);
        // The square root of (22500 + 90000) / 2 is about 237.2. Drawing the radius evenly would
        // put just 42% of the points beyond it, which the 0.5 ± 0.02 check rejects.
        if (d > std::sqrt((150.0f * 150 + 300.0f * 300) / 2)) ++outerHalf;  // the radius splitting the area in two
        ASSERT_FLOAT_EQ(p.y, 9.0f);                                         // centre height + the player's
    }
    EXPECT_GE(nearest, 150.0f - 1e-3f);
    EXPECT_LE(farthest, 300.0f + 1e-3f);
    EXPECT_NEAR(outerHalf / static_cast<double>(n), 0.5, 0.02);  // even over the area, not the radius

    // No mesh: the snap finds nothing and gives the origin.
    EXPECT_EQ(s->RandomPoint(centre, 150, 300, true), (Vector3{0, 0, 0}));
    GameObject* floor = GameObject::Create("Floor");
    // The box is 1 thick and centred at -0.5, so its top lies at y 0. Its sides reach ±450, beyond
    // the ring's farthest extent of 320 along z.
    floor->AddComponent<BoxCollider>([](BoxCollider& b) {
        b.SetSize({900, 1, 900});
        b.SetCenter({0, -0.5f, 0});
    });
    ASSERT_TRUE(NavMesh::Build(Bounds({0, 0, 0}, {900, 20, 900})));
    Vector3 snapped = s->RandomPoint(centre, 150, 300, true);
    EXPECT_NEAR(snapped.y, 0.0f, 0.3f);
    float d = std::hypot(snapped.x - centre.x, snapped.z - centre.z);
    // Snapping may shift a point sideways onto the mesh, so the radii get one unit of slack here.
    EXPECT_GE(d, 149.0f);
    EXPECT_LE(d, 301.0f);
    // The mesh is reached through static calls and not through the fixture, so the test drops what
    // it built.
    NavMesh::Clear();
}

class MarkerTest : public EngineTest {};

TEST_F(MarkerTest, TargetsNotifyTheDisplayWhenThereIsOneAndNobodyOtherwise) {
    GameObject* enemy = GameObject::Create("Enemy");
    enemy->transform()->SetPosition({0, 0, 30});
    auto* target = enemy->AddComponent<Target>([](Target& t) { t.SetEnabled(false); });
    engine.Step();
    ASSERT_EQ(TargetMarkerDisplay::TargetStateChanged.ListenerCount(), 0);
    target->SetEnabled(true);  // no display: nothing listens, nothing fails
    target->SetEnabled(false);
    // The missing first letter lets the search match both "Error" and "error".
    EXPECT_EQ(log.Count("rror"), 0);

    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    auto* display = GameObject::Create("Markers", canvas->transform())->AddComponent<TargetMarkerDisplay>();
    // The step gives the display time to subscribe. The target is enabled only afterwards, so that
    // its notification has a listener.
    engine.Step();
    target->SetEnabled(true);
    EXPECT_EQ(display->registeredCount(), 1);
    EXPECT_FLOAT_EQ(target->GetDistanceFromCamera({0, 0, -10}), 40.0f);
    // While aimed, the target asks for box and distance text in place of the arrow; DisableAimed
    // swaps them back without dropping the registration.
    target->EnableAimed();
    EXPECT_EQ(display->registeredCount(), 1);  // re-registered, not doubled
    EXPECT_TRUE(target->NeedBoxIndicator() && target->NeedDistanceText() && !target->NeedArrowIndicator());
    target->DisableAimed();
    EXPECT_TRUE(!target->NeedBoxIndicator() && !target->NeedDistanceText() && target->NeedArrowIndicator());
    EXPECT_EQ(display->registeredCount(), 1);
    target->SetEnabled(false);
    EXPECT_EQ(display->registeredCount(), 0);
    target->SetEnabled(true);
    DestroyImmediate(enemy);  // a destroyed enemy's marker goes with it
    EXPECT_EQ(display->registeredCount(), 0);
}

class CueTest : public EngineTest {};

TEST_F(CueTest, TwoShootDownsInOneFrameOverlapAndTheInstanceComesOnTheFirstFrame) {
    GameObject* o = GameObject::Create("Audio Manager");
    o->AddComponent<AudioSource>([](AudioSource& s) { s.playOnAwake = false; });
    auto* cues = o->AddComponent<AudioManager>([](AudioManager& m) {
        // Each clip is 48000 samples at 48000 per second, so one second long. Half a second after
        // the cues both must still sound, whichever clips were used.
        m.enemyShootDown = {AudioClip::Create("a", 48000, std::vector<float>(48000, 0.1f)),
                            AudioClip::Create("b", 48000, std::vector<float>(48000, 0.2f))};
    });
    EXPECT_FALSE(AudioManager::Instance);
    engine.Step();
    ASSERT_EQ(AudioManager::Instance.Get(), cues);
    auto& mixer = AudioSystem::Get()->mixer();
    int before = mixer.VoiceCount();
    AudioManager::Instance->PlayEnemyShootDown();
    AudioManager::Instance->PlayEnemyShootDown();
    EXPECT_EQ(mixer.VoiceCount(), before + 2);
    engine.RunSeconds(0.5f);
    EXPECT_EQ(mixer.VoiceCount(), before + 2);  // both still sounding: neither cut the other
    DestroyImmediate(o);
    EXPECT_FALSE(AudioManager::Instance);
}

class PickupTest : public EngineTest {
protected:
    // A kinematic body that moves through the pickup over a few physics steps.
    GameObject* Toucher(const char* tag) {
        GameObject* t = GameObject::Create("Toucher");
        t->tag = tag;
        t->transform()->SetPosition({0, 0.6f, -5});
        t->AddComponent<SphereCollider>([](SphereCollider& s) { s.SetRadius(0.5f); });
        t->AddComponent<Rigidbody>([](Rigidbody& r) { r.SetIsKinematic(true); });
        return t;
    }
    static int Count(const char* name) {
        int n = 0;
        for (GameObject* o : Engine::Get().LiveObjects())
            if (o->name == name) ++n;
        return n;
    }
};

TEST_F(PickupTest, OnlyThePlayerTakesAPickup) {
    // The lower-case "player" shows that the tag match is case-sensitive. "Player" comes last, so
    // a sparkle it leaves behind cannot be counted in another case.
    for (const char* tag : {"Untagged", "player", "EnemyTank", "Player"}) {
        SCOPED_TRACE(tag);
        GameObject* pickup = Instantiate(korvath::templates::Pickup(), Vector3{0, 0, 0}, Quaternion::Euler(0, 30, 0));
        Ref<GameObject> alive(pickup);
        GameObject* t = Toucher(tag);
        // At 60 frames and 50 physics steps a second, 30 frames hold about 25 steps. Each step
        // moves the body 0.4, so it goes from z -5 to about z 5, right through the pickup, in
        // moves short enough to overlap it.
        for (int i = 0; i < 30; ++i) {
            t->GetComponent<Rigidbody>()->MovePosition(t->transform()->position() + Vector3{0, 0, 0.4f});
            engine.Step();
        }
        bool player = std::string(tag) == "Player";
        EXPECT_EQ(static_cast<bool>(alive), !player);
        EXPECT_EQ(Count("Pickup Sparkle"), player ? 1 : 0);
        DestroyImmediate(t);
        if (alive) DestroyImmediate(alive.Get());
    }
}

TEST(CameraPath, ThePathPassesItsKeysSmoothlyAndTheFollowerFliesItOnce) {
    std::vector<CameraPose> keys = {{{0, 0, 0}, Quaternion::Identity()},
                                    {{10, 5, 0}, Quaternion::Euler(0, 90, 0)},
                                    {{10, 10, 10}, Quaternion::Euler(30, 180, 0)}};
    for (int i = 0; i < 3; ++i) {
        CameraPose p = EvaluateCameraPath(keys, i / 2.0f);
        EXPECT_LT((p.position - keys[i].position).Magnitude(), 1e-4f) << i;
        // A quaternion and its negative are the same rotation, hence the absolute value.
        EXPECT_GT(std::fabs(Quaternion::Dot(p.rotation, keys[i].rotation)), 0.9999f) << i;
    }
    // Continuous: small steps in t give small steps in pose, also across the middle key.
    CameraPose prev = EvaluateCameraPath(keys, 0);
    for (int i = 1; i <= 1000; ++i) {
        CameraPose p = EvaluateCameraPath(keys, i / 1000.0f);
        ASSERT_LT((p.position - prev.position).Magnitude(), 0.1f) << i;
        // The dot is the cosine of half the angle between the poses, so 0.9995 lets one step turn
        // the camera by at most about 3.6 degrees.
        ASSERT_GT(std::fabs(Quaternion::Dot(p.rotation, prev.rotation)), 0.9995f) << i;
        prev = p;
    }
    // An empty path gives the origin, a single key holds wherever t is, and t beyond 1 stays at
    // the last key.
    EXPECT_EQ(EvaluateCameraPath({}, 0.5f).position, (Vector3{0, 0, 0}));
    EXPECT_EQ(EvaluateCameraPath({keys[1]}, 0.3f).position, keys[1].position);
    EXPECT_EQ(EvaluateCameraPath(keys, 2.0f).position, keys[2].position);

    Engine eng;
    GameObject* cam = GameObject::Create("Camera");
    cam->transform()->SetPosition({-5, 1, -5});
    auto* f = cam->AddComponent<CameraPathFollower>([&](CameraPathFollower& c) {
        c.path = keys;
        c.duration = 2;
        c.SetEnabled(false);
    });
    eng.RunSeconds(1);
    EXPECT_EQ(cam->transform()->position(), (Vector3{-5, 1, -5}));  // waits to be enabled
    f->SetEnabled(true);
    eng.Step();
    // The first key is about 7.1 units away, so a flight that began there instead of at the
    // camera's own place would break the limit of 1.
    EXPECT_LT((cam->transform()->position() - Vector3{-5, 1, -5}).Magnitude(), 1.0f);  // no cut to the first key
    eng.RunSeconds(2.1f);
    EXPECT_FALSE(f->flying());
    EXPECT_LT((cam->transform()->position() - keys[2].position).Magnitude(), 1e-3f);
    // Moved by hand after the flight: a follower still writing its pose would pull the camera back
    // to the last key.
    cam->transform()->SetPosition({1, 2, 3});
    eng.RunSeconds(1);
    EXPECT_EQ(cam->transform()->position(), (Vector3{1, 2, 3}));  // flown once
}

class RollTest : public EngineTest {};

TEST_F(RollTest, TheMovementAxesRollTheBodyAboutXAndZ) {
    struct Case {
        KeyCode key;
        float sx, sz;  // expected sign of the spin about x and z
    } cases[] = {{KeyCode::D, 1, 0}, {KeyCode::A, -1, 0}, {KeyCode::W, 0, 1}, {KeyCode::S, 0, -1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.key));
        GameObject* ball = GameObject::Create("Ball");
        ball->AddComponent<SphereCollider>();
        auto* body = ball->AddComponent<Rigidbody>([](Rigidbody& r) { r.SetUseGravity(false); });
        ball->AddComponent<PlayerController>([](PlayerController& p) { p.Speed = 200; });
        auto& in = engine.GetSubsystem<InputSystem>();
        in.KeyDown(k.key);
        engine.RunFrames(20);
        in.KeyUp(k.key);
        engine.Step();
        Vector3 w = body->angularVelocity();
        // Reduces the spin to -1, 0 or 1 with a dead band of 0.01, so each case fixes the
        // direction and requires the other axis to stay still, whatever the speed.
        EXPECT_EQ(w.x > 0.01f ? 1.0f : w.x < -0.01f ? -1.0f : 0.0f, k.sx) << w.x;
        EXPECT_EQ(w.z > 0.01f ? 1.0f : w.z < -0.01f ? -1.0f : 0.0f, k.sz) << w.z;
        EXPECT_NEAR(w.y, 0.0f, 1e-4f);
        DestroyImmediate(ball);
        engine.RunSeconds(1);  // the smoothed axis settles back to 0 before the next key
    }
}

class TemplateTest : public EngineTest {};

TEST_F(TemplateTest, ListenersInsideATemplateActOnEachCopy) {
    GameObject* t = GameObject::CreateTemplate("Panel");
    GameObject* label = GameObject::CreateTemplate("Label", t->transform());
    auto* text = label->AddComponent<Text>();
    auto* button = GameObject::CreateTemplate("Button", t->transform())->AddComponent<Button>();
    Ref<Text> weak(text);
    // The listener is added to the template's button and captures the template's label. In a copy,
    // a press must reach that copy's own label, so the captured reference has to follow the copy.
    button->onClick.AddListener([weak] {
        if (weak) weak->text = "pressed";
    });
    GameObject* a = Instantiate(t);
    GameObject* b = Instantiate(t);
    a->transform()->Find("Button")->gameObject()->GetComponent<Button>()->Press();
    // A listener still bound to the template's label would leave this text empty and change the
    // template's own.
    EXPECT_EQ(a->transform()->Find("Label")->gameObject()->GetComponent<Text>()->text, "pressed");
    EXPECT_EQ(b->transform()->Find("Label")->gameObject()->GetComponent<Text>()->text, "");
    EXPECT_EQ(text->text, "");
    // Destroying the first copy before pressing in the second shows that the copies share no
    // label.
    DestroyImmediate(a);
    b->transform()->Find("Button")->gameObject()->GetComponent<Button>()->Press();  // a's label is gone; b's answers
    EXPECT_EQ(b->transform()->Find("Label")->gameObject()->GetComponent<Text>()->text, "pressed");
}

}  // namespace
