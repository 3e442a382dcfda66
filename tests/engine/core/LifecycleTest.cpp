/*
 * Steps an engine frame by frame and checks which callbacks components get, in what order and how
 * often. AddRecorder attaches a Recorder that writes "id.callback" lines into a Journal the test
 * shares, so expectations compare or count text lines. A Recorder's hook lets a test act from
 * inside a callback, for instance to destroy an object during Update. Expected counts follow from
 * a virtual frame of 1/60 s against a fixed step of 0.02 s. ClockTest stands apart: it builds its
 * own Engine on the real clock and sleeps.
 */
#include <chrono>
#include <thread>

#include "EngineFixture.h"
#include "Recorder.h"

using namespace engine;
using korvath::test::EngineTest;
using korvath::test::Journal;
using korvath::test::Recorder;

namespace {
// The fields are set in the setup callback, which runs before Awake. Setting them on the returned
// pointer instead would be too late for the Awake and OnEnable lines.
Recorder* AddRecorder(GameObject* go, const std::shared_ptr<Journal>& j, const std::string& id) {
    return go->AddComponent<Recorder>([&](Recorder& r) {
        r.journal = j;
        r.id = id;
    });
}
}  // namespace

using Lifecycle = EngineTest;

TEST_F(Lifecycle, OrderOverAFrameAndDestruction) {
    auto jp = std::make_shared<Journal>();
    Journal& j = *jp;
    auto* go = GameObject::Create("a");
    AddRecorder(go, jp, "A");
    EXPECT_EQ(j.lines, (std::vector<std::string>{"A.Awake", "A.OnEnable"}));
    engine.Step();  // 1/60 s: no fixed step is due yet
    EXPECT_EQ(j.lines, (std::vector<std::string>{"A.Awake", "A.OnEnable", "A.Start", "A.Update", "A.LateUpdate"}));
    j.lines.clear();
    engine.Step();  // 2/60 s passes 0.02: one fixed step first
    EXPECT_EQ(j.lines, (std::vector<std::string>{"A.FixedUpdate", "A.Update", "A.LateUpdate"}));
    j.lines.clear();
    Destroy(go);
    EXPECT_TRUE(j.lines.empty()) << "destruction waits for the end of the frame";
    engine.Step();
    // Just the tail is compared, because the frame's ordinary callbacks may still be written
    // before the object goes at its end.
    EXPECT_EQ(j.lines.back(), "A.OnDestroy");
    EXPECT_EQ(j.lines[j.lines.size() - 2], "A.OnDisable");
    EXPECT_EQ(j.Count("A.Start"), 0);
}

TEST_F(Lifecycle, FiftyFixedStepsPerSecond) {
    auto jp = std::make_shared<Journal>();
    Journal& j = *jp;
    AddRecorder(GameObject::Create("a"), jp, "A");
    // One second is 60 frames of 1/60 s and 1 / 0.02 = 50 fixed steps, so some frames run no fixed
    // step.
    engine.RunSeconds(1.0f);
    EXPECT_EQ(j.Count("A.FixedUpdate"), 50);
    EXPECT_EQ(j.Count("A.Update"), 60);
    EXPECT_EQ(Time::frameCount(), 60u);
    EXPECT_NEAR(Time::time(), 1.0f, 1e-4f);
}

TEST_F(Lifecycle, ComponentMadeDuringUpdateStartsNextFrame) {
    auto jp = std::make_shared<Journal>();
    Journal& j = *jp;
    auto* spawner = AddRecorder(GameObject::Create("spawner"), jp, "S");
    bool spawned = false;
    spawner->hook = [&](Recorder&, const std::string& what) {
        // The flag stops the hook from making another child on each later Update.
        if (what == "Update" && !spawned) {
            spawned = true;
            AddRecorder(GameObject::Create("child"), jp, "C");
        }
    };
    engine.Step();
    // Awake and OnEnable come at once, inside the spawner's Update. Start, Update and LateUpdate
    // must not follow in the same frame, even though the frame's LateUpdate pass is still to come.
    EXPECT_EQ(j.Only("C."), (std::vector<std::string>{"C.Awake", "C.OnEnable"}));
    engine.Step();
    auto c = j.Only("C.");
    ASSERT_GE(c.size(), 4u);
    EXPECT_EQ(c[2], "C.Start");
    EXPECT_EQ(j.Count("C.Start"), 1);
    EXPECT_EQ(j.Count("C.Update"), 1);
}

TEST_F(Lifecycle, DestroyImmediateDuringIterationSkipsTheVictim) {
    auto jp = std::make_shared<Journal>();
    Journal& j = *jp;
    // The killer is made before the victim and must be updated first; otherwise V.Update would
    // already be in the journal when the victim dies.
    auto* killer = AddRecorder(GameObject::Create("killer"), jp, "K");
    Ref<GameObject> victim = GameObject::Create("victim");
    AddRecorder(victim.Get(), jp, "V");
    engine.Step();
    j.lines.clear();
    killer->hook = [&](Recorder&, const std::string& what) {
        // The Ref turns false once its object is destroyed, so later Updates do not destroy it
        // again.
        if (what == "Update" && victim) DestroyImmediate(victim.Get());
    };
    engine.Step();
    EXPECT_FALSE(victim);
    EXPECT_EQ(j.Count("V.Update"), 0);
    EXPECT_EQ(j.Count("V.LateUpdate"), 0);
    EXPECT_EQ(j.Count("V.OnDestroy"), 1);
    EXPECT_EQ(j.Count("K.LateUpdate"), 1);
}

TEST_F(Lifecycle, SelfDestroyInsideItsOwnCallbackIsSafe) {
    auto jp = std::make_shared<Journal>();
    Journal& j = *jp;
    auto* r = AddRecorder(GameObject::Create("self"), jp, "S");
    // The hook belongs to the component it destroys, so that component must stay usable until its
    // Update has returned. The second Step shows that it has left the update list.
    r->hook = [](Recorder& me, const std::string& what) {
        if (what == "Update") DestroyImmediate(me.gameObject());
    };
    engine.Step();
    engine.Step();
    EXPECT_EQ(j.Count("S.Update"), 1);
    EXPECT_EQ(j.Count("S.OnDestroy"), 1);
    EXPECT_EQ(engine.LiveObjectCount(), 0);
}

TEST_F(Lifecycle, ActivationAndEnableRaiseEachCallbackOnce) {
    auto jp = std::make_shared<Journal>();
    Journal& j = *jp;
    auto* parent = GameObject::Create("parent");
    auto* child = GameObject::Create("child", parent->transform());
    parent->SetActive(false);
    auto* r = AddRecorder(child, jp, "C");
    EXPECT_TRUE(j.lines.empty()) << "no Awake while the parent is inactive";
    engine.Step();
    EXPECT_TRUE(j.lines.empty());
    parent->SetActive(true);
    EXPECT_EQ(j.lines, (std::vector<std::string>{"C.Awake", "C.OnEnable"}));
    parent->SetActive(false);
    parent->SetActive(true);
    r->SetEnabled(false);
    r->SetEnabled(false);
    r->SetEnabled(true);
    engine.Step();
    EXPECT_EQ(j.Count("C.Awake"), 1);
    // The three OnEnable calls come from the two SetActive(true) calls and SetEnabled(true). The
    // two OnDisable calls come from SetActive(false) after waking and the first SetEnabled(false);
    // the repeated one changes nothing.
    EXPECT_EQ(j.Count("C.OnEnable"), 3);
    EXPECT_EQ(j.Count("C.OnDisable"), 2);
    EXPECT_EQ(j.Count("C.Start"), 1);
    r->SetEnabled(false);
    engine.Step();
    EXPECT_EQ(j.Count("C.Update"), 1) << "a disabled component is not updated";
}

TEST_F(Lifecycle, DisabledComponentStartsOnlyOnceEnabled) {
    auto jp = std::make_shared<Journal>();
    Journal& j = *jp;
    auto* r = GameObject::Create("a")->AddComponent<Recorder>([&](Recorder& x) {
        x.journal = jp;
        // Disabling during setup comes before Awake, so Awake still runs but OnEnable is held
        // back, and so is Start for as long as the component stays disabled.
        x.SetEnabled(false);
    });
    engine.RunFrames(3);
    EXPECT_EQ(j.lines, (std::vector<std::string>{"R.Awake"}));
    r->SetEnabled(true);
    engine.Step();
    EXPECT_EQ(j.Count("R.Start"), 1);
}

TEST_F(Lifecycle, SceneBuildDefersAwakeUntilFieldsAreSet) {
    auto jp = std::make_shared<Journal>();
    Journal& j = *jp;
    // Between BeginSceneBuild and EndSceneBuild, AddComponent does not call Awake. EndSceneBuild
    // then wakes the component, by which time its journal is set.
    engine.BeginSceneBuild();
    auto* r = GameObject::Create("a")->AddComponent<Recorder>();
    EXPECT_TRUE(j.lines.empty());
    r->journal = jp;  // set after AddComponent, as a scene file's fields are
    engine.EndSceneBuild();
    EXPECT_EQ(j.lines, (std::vector<std::string>{"R.Awake", "R.OnEnable"}));
}

TEST_F(Lifecycle, DelayedDestroyAndComponentRemoval) {
    auto jp = std::make_shared<Journal>();
    Journal& j = *jp;
    auto* go = GameObject::Create("a");
    Ref<Recorder> r = AddRecorder(go, jp, "A");
    Ref<GameObject> obj = go;
    // A delay counts from the call: after 0.4 s the component is alive, after 0.6 s it is gone
    // while its object stays. The later Destroy(go, 1.0f) is bracketed in the same way at 0.9 s
    // and 1.1 s.
    Destroy(r.Get(), 0.5f);
    engine.RunSeconds(0.4f);
    EXPECT_TRUE(r);
    engine.RunSeconds(0.2f);
    EXPECT_FALSE(r);
    EXPECT_TRUE(obj);
    EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(j.Count("A.OnDestroy"), 1);
    Destroy(go, 1.0f);
    engine.RunSeconds(0.9f);
    EXPECT_TRUE(obj);
    engine.RunSeconds(0.2f);
    EXPECT_FALSE(obj);
}

TEST_F(Lifecycle, RunningForSecondsCountsGameTimeAndComesBackWhenPaused) {
    struct Case {
        float scale;
        double game, unscaled;  // after RunSeconds(1)
    };
    // RunSeconds counts game time, so at scale 0.5 one second takes 2 unscaled seconds, and at
    // scale 2 it takes 0.5. At scale 0 game time stands still, and unscaled time must end the run
    // instead.
    for (Case c : {Case{1, 1, 1}, Case{0.5f, 1, 2}, Case{2, 1, 0.5}, Case{0, 0, 1}}) {
        SCOPED_TRACE(c.scale);
        const double t0 = Time::timeAsDouble(), u0 = engine.clock().unscaledTime;
        Time::SetTimeScale(c.scale);
        engine.RunSeconds(1.0f);
        EXPECT_NEAR(Time::timeAsDouble() - t0, c.game, 0.02);
        EXPECT_NEAR(engine.clock().unscaledTime - u0, c.unscaled, 0.02);
    }
    // Paused half-way: half a second of play, then half a second standing still.
    Time::SetTimeScale(1);
    const double t0 = Time::timeAsDouble(), u0 = engine.clock().unscaledTime;
    GameObject::Create("pauser")->AddComponent<Recorder>()->hook = [t0](Recorder&, const std::string& what) {
        // The 1e-6 absorbs rounding: thirty frames of 1/60 s may add up to slightly under 0.5,
        // which would put the pause off by a frame.
        if (what == "Update" && Time::timeAsDouble() - t0 >= 0.5 - 1e-6) Time::SetTimeScale(0);
    };
    engine.RunSeconds(1.0f);
    EXPECT_NEAR(Time::timeAsDouble() - t0, 0.5, 0.02);
    EXPECT_NEAR(engine.clock().unscaledTime - u0, 1.0, 0.02);
}

TEST_F(Lifecycle, DestroyingTheTransformIsRefused) {
    auto* go = GameObject::Create("a");
    DestroyImmediate(go->transform());
    EXPECT_NE(go->transform(), nullptr);
    EXPECT_EQ(log.Count("cannot be removed"), 1);
}

TEST(ClockTest, RealClockFollowsWallTimeAndCapsGameDelta) {
    EngineOptions o;
    // With the virtual clock a Step advances time by a set amount, and sleeping would not show up
    // in the deltas.
    o.virtualClock = false;
    Engine eng(o);
    eng.Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    eng.Step();
    EXPECT_GE(Time::unscaledDeltaTime(), 0.025f);
    EXPECT_GE(Time::realtimeSinceStartup(), 0.025f);
    // The stall must be longer than maximumDeltaTime for the cap to come into play.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    eng.Step();
    EXPECT_LE(Time::deltaTime(), Time::maximumDeltaTime() + 1e-6f) << "a long stall does not jump game time";
}

TEST_F(Lifecycle, DeltaTimeIsTheFixedStepInsideFixedUpdate) {
    struct Probe : Component {
        KORVATH_COMPONENT(Probe)
    public:
        float inFixed = 0, inUpdate = 0;
        void FixedUpdate() override { inFixed = Time::deltaTime(); }
        void Update() override { inUpdate = Time::deltaTime(); }
    };
    auto* p = GameObject::Create("p")->AddComponent<Probe>();
    // Three frames make 0.05 s, enough for a fixed step to fall due. After a single frame inFixed
    // would still be 0.
    engine.RunFrames(3);
    EXPECT_FLOAT_EQ(p->inFixed, 0.02f);
    EXPECT_FLOAT_EQ(p->inUpdate, 1.0f / 60);
}
