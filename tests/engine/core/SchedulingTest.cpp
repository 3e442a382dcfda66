/*
 * Checks the ways of running code later or by name: timed invokes, messages, coroutines and event
 * listeners. Two small components record what ran and when, one by game time and the other by
 * frame number. The tests start work on them, advance the fixture's engine by frames or seconds,
 * then compare the records. Time moves only when a test steps the engine, so what runs before the
 * first step shows what happens immediately.
 */
#include "EngineFixture.h"

using namespace engine;
using korvath::test::EngineTest;

namespace {
class Caller : public Component {
    KORVATH_COMPONENT(Caller)
public:
    std::vector<std::string> calls;
    // Game time of each SpawnTanks call. The other methods add to calls but not here, so the two
    // vectors line up only while SpawnTanks is the sole method called.
    std::vector<float> at;
    void SpawnTanks() {
        calls.push_back("SpawnTanks");
        at.push_back(Time::time());
    }
    void SetLevel(int v) { calls.push_back("SetLevel " + std::to_string(v)); }
    // The cast drops the fraction, so 3.0f is recorded as "SetSpeed 3" and not as "SetSpeed
    // 3.000000".
    void SetSpeed(float v) { calls.push_back("SetSpeed " + std::to_string(static_cast<int>(v))); }
    // Names that invokes and messages can look up. A method left out of this table cannot be
    // reached by its name.
    KORVATH_METHODS(Caller, {"SpawnTanks", &Caller::SpawnTanks}, {"SetLevel", &Caller::SetLevel},
                    {"SetSpeed", &Caller::SetSpeed})
};

class Waiter : public Component {
    KORVATH_COMPONENT(Waiter)
public:
    std::vector<std::pair<std::string, uint64_t>> marks;  // what, frame
    // Stays at -1 until the wait ends, which no real game time can equal.
    float resumedAt = -1;
    void Mark(const std::string& s) { marks.emplace_back(s, Time::frameCount()); }
    Routine Seconds() {
        Mark("begin");
        co_await WaitForSeconds{0.5f};
        resumedAt = Time::time();
        Mark("after seconds");
    }
    Routine Frames() {
        Mark("f0");
        co_await NextFrame{};
        Mark("f1");
        co_await WaitForEndOfFrame{};
        Mark("eof");
        co_await WaitForFixedUpdate{};
        Mark("fixed");
        // Awaiting another routine holds this one until the inner routine has finished, including
        // the inner one's own waits.
        co_await Inner();
        Mark("after inner");
    }
    Routine Inner() {
        Mark("inner");
        co_await NextFrame{};
        Mark("inner done");
    }
    Routine Forever() {
        for (;;) {
            Mark("tick");
            co_await NextFrame{};
        }
    }
    Routine Realtime() {
        co_await WaitForSecondsRealtime{0.25f};
        Mark("real");
    }
    bool Has(const std::string& s) const {
        return std::any_of(marks.begin(), marks.end(), [&](auto& m) { return m.first == s; });
    }
    // Gives the frame of the first matching mark. A missing mark also gives 0, the same as a mark
    // made in frame 0, so check Has first where that matters.
    uint64_t FrameOf(const std::string& s) const {
        for (auto& m : marks)
            if (m.first == s) return m.second;
        return 0;
    }
};
}  // namespace

using Scheduling = EngineTest;

TEST_F(Scheduling, InvokeRepeatingFollowsGameTimeUntilCancelled) {
    auto* c = GameObject::Create("spawner")->AddComponent<Caller>();
    c->InvokeRepeating("SpawnTanks", 0.0f, 0.5f);
    EXPECT_TRUE(c->IsInvoking("SpawnTanks"));
    // Covers the calls due at 0, 0.5 and 1.0 s but stops well before the one due at 1.5 s.
    engine.RunSeconds(1.26f);
    ASSERT_EQ(c->calls.size(), 3u);  // at 0, 0.5, 1.0 (reached on the frames after)
    // Calls land on frames, so the gap may be off by up to one frame of 1/60 s, plus a little for
    // rounding.
    EXPECT_NEAR(c->at[1] - c->at[0], 0.5f, 1.0f / 60 + 1e-4f);
    c->CancelInvoke("SpawnTanks");
    EXPECT_FALSE(c->IsInvoking("SpawnTanks"));
    engine.RunSeconds(1.0f);
    EXPECT_EQ(c->calls.size(), 3u);
    // A plain Invoke fires once: 0.3 s passes its 0.2 s delay and the count rises from 3 to 4.
    c->Invoke("SpawnTanks", 0.2f);
    c->Invoke("NoSuchMethod", 0.0f);
    engine.RunSeconds(0.3f);
    EXPECT_EQ(c->calls.size(), 4u);
    EXPECT_TRUE(log.Entries().empty()) << "an unknown name is a silent no-op";
}

TEST_F(Scheduling, InvokesStopWithTheirComponent) {
    auto* go = GameObject::Create("spawner");
    auto* c = go->AddComponent<Caller>();
    c->InvokeRepeating("SpawnTanks", 0.1f, 0.1f);
    Destroy(go);
    engine.RunSeconds(0.5f);  // must not touch the destroyed component
    EXPECT_EQ(engine.LiveObjectCount(), 0);
}

TEST_F(Scheduling, SendMessageWithAndWithoutValue) {
    auto* go = GameObject::Create("a");
    auto* c = go->AddComponent<Caller>();
    go->SendMessage("SpawnTanks");
    go->SendMessage("SetLevel", 4);
    go->SendMessage("SetSpeed", 3);  // an int reaches a float parameter
    go->SendMessage("Unknown", 1);
    EXPECT_EQ(c->calls, (std::vector<std::string>{"SpawnTanks", "SetLevel 4", "SetSpeed 3"}));
    EXPECT_TRUE(log.Entries().empty());
    // Text cannot become an int, so this is logged, unlike the unknown name above, which leaves
    // the log empty.
    go->SendMessage("SetLevel", std::string("x"));
    EXPECT_EQ(log.Count("does not take"), 1);
}

TEST_F(Scheduling, RoutineWaitsGameSeconds) {
    auto* w = GameObject::Create("w")->AddComponent<Waiter>();
    w->StartCoroutine(w->Seconds());
    EXPECT_TRUE(w->Has("begin")) << "a routine runs at once up to its first wait";
    // Stops just short of the 0.5 s wait. The 0.1 s that follows brings the total to 0.55 s and
    // passes it.
    engine.RunSeconds(0.45f);
    EXPECT_FALSE(w->Has("after seconds"));
    engine.RunSeconds(0.1f);
    EXPECT_TRUE(w->Has("after seconds"));
    EXPECT_NEAR(w->resumedAt, 0.5f, 1.0f / 60 + 1e-4f);
}

TEST_F(Scheduling, RoutineWaitsAndNesting) {
    auto* w = GameObject::Create("w")->AddComponent<Waiter>();
    engine.Step();  // frame 1
    w->StartCoroutine(w->Frames());
    EXPECT_EQ(w->FrameOf("f0"), 1u);
    engine.Step();  // frame 2: resumes after Update, then the end of the same frame
    EXPECT_EQ(w->FrameOf("f1"), 2u);
    EXPECT_EQ(w->FrameOf("eof"), 2u);
    // The frame in which a fixed step falls is not assumed. The test gives it three frames, then
    // reads the frame of "inner" and checks later marks relative to that.
    engine.RunFrames(3);
    EXPECT_TRUE(w->Has("fixed"));
    EXPECT_TRUE(w->Has("inner"));
    uint64_t inner = w->FrameOf("inner");
    engine.RunFrames(2);
    EXPECT_EQ(w->FrameOf("inner done"), inner + 1);
    EXPECT_EQ(w->FrameOf("after inner"), inner + 1) << "the caller resumes as soon as the nested routine ends";
}

TEST_F(Scheduling, RealtimeWaitUsesTheRealClock) {
    auto* w = GameObject::Create("w")->AddComponent<Waiter>();
    Time::SetTimeScale(0.0f);  // game time stands still
    w->StartCoroutine(w->Realtime());
    // The 0.25 s wait has to end within these frames although game time stays at zero, so it
    // cannot be counting scaled time.
    engine.RunFrames(20);
    EXPECT_TRUE(w->Has("real"));
    EXPECT_FLOAT_EQ(Time::time(), 0.0f);
}

TEST_F(Scheduling, RoutinesStopOnDeactivateAndDestroy) {
    auto* go = GameObject::Create("w");
    auto* w = go->AddComponent<Waiter>();
    w->StartCoroutine(w->Forever());
    engine.RunFrames(3);
    size_t ticks = w->marks.size();
    go->SetActive(false);
    // Turning the object back on must not revive the routine, so the count of marks stays as it
    // was.
    go->SetActive(true);
    engine.RunFrames(3);
    EXPECT_EQ(w->marks.size(), ticks) << "deactivation stops routines for good";
    w->StartCoroutine(w->Forever());
    Coroutine c = w->StartCoroutine(w->Forever());
    // The handle stops one routine only. The other, started from the same method, keeps ticking.
    w->StopCoroutine(c);
    engine.RunFrames(2);
    EXPECT_EQ(w->marks.size(), ticks + 2 + 2);  // two starts, then one routine ticking twice
    Destroy(go);
    engine.RunFrames(3);
    go = GameObject::Create("inactive");
    go->SetActive(false);
    auto* w2 = go->AddComponent<Waiter>();
    // An inactive object cannot run routines: the returned handle tests as false and one message
    // is logged.
    EXPECT_FALSE(w2->StartCoroutine(w2->Forever()));
    EXPECT_EQ(log.Count("inactive"), 1);
}

TEST(EventTest, ListenersInOrderAndSafeChangesDuringInvoke) {
    Event<int> e;
    std::vector<std::string> seen;
    // Captured by reference below, so the first listener sees the id assigned after its own
    // registration.
    Event<int>::Id second = 0;
    e.AddListener([&](int v) {
        seen.push_back("a" + std::to_string(v));
        e.RemoveListener(second);
        e.AddListener([&](int w) { seen.push_back("late" + std::to_string(w)); });
    });
    second = e.AddListener([&](int v) { seen.push_back("b" + std::to_string(v)); });
    e.Invoke(1);
    // "b" was removed before its turn and is skipped. "late" was added during the call and has to
    // wait for a later Invoke, so only "a1" is recorded.
    EXPECT_EQ(seen, (std::vector<std::string>{"a1"}));
    seen.clear();
    // Also drops the "late" listener, otherwise the next Invoke would record it beside "c2".
    e.RemoveAllListeners();
    e.AddListener([&](int v) { seen.push_back("c" + std::to_string(v)); });
    e.Invoke(2);
    EXPECT_EQ(seen, (std::vector<std::string>{"c2"}));
}
