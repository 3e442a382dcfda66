/*
 * Checks a wrapper for fields that hold runtime state: copying the owner resets such a field to
 * its fresh value, while moving the owner carries the value along. Running builds an Emitter with
 * authored and runtime fields all changed from their defaults, and ExpectAuthoredOnly checks what
 * a copy may keep. The last test takes the same rule through Instantiate on a live component.
 */
#include <memory>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/core/RuntimeOnly.h"

using namespace engine;

namespace {
struct Pose {
    float x = 0;
    // A default that is not empty lets a test tell a Pose built by its member initialisers from a
    // blank one.
    std::string label = "unset";
};

// Authored fields next to runtime ones, with the copy left to the compiler.
struct Emitter {
    float rate = 10;
    std::vector<int> bursts;
    // The second template argument is the fresh value a copy falls back to; without one, the
    // type's own default is used.
    RuntimeOnly<int, -1> slot;
    RuntimeOnly<std::vector<float>> alive;
    // A bare unique_ptr would delete Emitter's implicit copy operations. The wrapper keeps them
    // available, since its copy starts empty instead of copying the pointer.
    RuntimeOnly<std::unique_ptr<Pose>> body;
    RuntimeOnly<Pose> cache;
};

Emitter Running() {
    Emitter e;
    e.rate = 3.5f;
    e.bursts = {1, 2};
    e.slot = 4;
    e.alive.get() = {0.5f, 0.25f};
    e.body = std::make_unique<Pose>(Pose{2, "body"});
    e.cache->label = "cached";
    return e;
}

void ExpectAuthoredOnly(const Emitter& e, const char* how) {
    SCOPED_TRACE(how);
    EXPECT_EQ(e.rate, 3.5f);
    EXPECT_EQ(e.bursts, (std::vector<int>{1, 2}));
    EXPECT_EQ(e.slot, -1) << "the declared fresh value, not a value-initialised 0";
    EXPECT_TRUE(e.alive->empty());
    EXPECT_FALSE(e.body);
    EXPECT_EQ(e.cache->label, "unset") << "a struct's fresh value keeps its member initialisers";
}
}  // namespace

TEST(RuntimeOnlyTest, CopiesKeepAuthoredFieldsAndStartRuntimeOnesOver) {
    const Emitter source = Running();
    Emitter constructed(source);
    ExpectAuthoredOnly(constructed, "copy construction");

    Emitter assigned = Running();
    // The target begins with runtime values of its own, so the assignment has something to reset.
    // Its rate is zeroed so that 3.5 can come from the source alone.
    assigned.rate = 0;
    assigned = source;
    ExpectAuthoredOnly(assigned, "copy assignment resets what the target had");

    // The source is untouched by being copied.
    EXPECT_EQ(source.slot, 4);
    EXPECT_EQ(source.alive->size(), 2u);
    ASSERT_TRUE(source.body);
    EXPECT_EQ(source.body->label, "body");
}

TEST(RuntimeOnlyTest, MovesCarryTheRuntimeValue) {
    Emitter moved(Running());
    EXPECT_EQ(moved.slot, 4);
    EXPECT_EQ(moved.alive->size(), 2u);
    ASSERT_TRUE(moved.body);
    EXPECT_EQ(moved.body->x, 2);

    std::vector<RuntimeOnly<std::unique_ptr<Pose>>> grown;
    grown.emplace_back();
    grown[0] = std::make_unique<Pose>(Pose{7, "first"});
    // A vector copies elements on growth if their move constructor may throw and they can be
    // copied. The wrapper's move therefore has to be noexcept, or growth would reset grown[0] to
    // null.
    for (int i = 0; i < 64; ++i) grown.emplace_back();  // reallocates: must move, not reset
    ASSERT_TRUE(grown[0]);
    EXPECT_EQ(grown[0]->x, 7);
}

TEST(RuntimeOnlyTest, ArrowReachesThroughPointersAndIntoValues) {
    Pose pose{1, "p"};
    RuntimeOnly<Pose*> raw;
    EXPECT_FALSE(raw);
    raw = &pose;
    raw->x = 5;
    EXPECT_EQ(pose.x, 5);

    RuntimeOnly<std::shared_ptr<Pose>> shared;
    shared = std::make_shared<Pose>();
    shared->label = "shared";
    // The arrow goes straight through to the Pose, while the star yields the held shared_ptr,
    // hence the second arrow here.
    EXPECT_EQ((*shared)->label, "shared");

    RuntimeOnly<Pose> value;
    value->x = 9;
    const auto& view = value;
    EXPECT_EQ(view->x, 9);
    value.Reset();
    EXPECT_EQ(value->x, 0);
}

TEST(RuntimeOnlyTest, ChainedAssignmentSetsEveryLink) {
    RuntimeOnly<bool> playing, emitting;
    RuntimeOnly<int, -1> slot;
    // Assignment groups from the right, so emitting = true must yield something other than a
    // wrapper, or playing would be reset to false.
    playing = emitting = true;
    EXPECT_TRUE(playing) << "a = b = x must not copy-assign (and so reset) a";
    EXPECT_TRUE(emitting);
    slot = 3;
    RuntimeOnly<int, -1> other;
    other = slot = 8;
    EXPECT_EQ(other, 8);
    other = slot;  // between two wrappers: a copy, so a reset
    EXPECT_EQ(other, -1);
}

namespace {
class Counter final : public Component {
    KORVATH_COMPONENT(Counter)
public:
    int step = 1;
    std::string name = "counter";
    void Update() override { total = total + step; }
    int Total() const { return total; }

private:
    // Being RuntimeOnly, the running total is left behind when the component is copied, while step
    // and name go along.
    RuntimeOnly<int> total;
};
}  // namespace

using RuntimeOnlyInstantiateTest = korvath::test::EngineTest;

TEST_F(RuntimeOnlyInstantiateTest, InstantiatedCopyStartsFromZeroWithTheAuthoredStep) {
    auto* live = GameObject::Create("live");
    auto* c = live->AddComponent<Counter>();
    c->step = 3;
    c->name = "live";
    // Four Updates of step 3 give 12. The copy then starts at 0, and one more frame takes it to 3
    // and the original to 15.
    engine.RunFrames(4);
    ASSERT_EQ(c->Total(), 12);

    GameObject* copy = Instantiate(live, Vector3{}, Quaternion::Identity());
    auto* cc = copy->GetComponent<Counter>();
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(cc->step, 3);
    EXPECT_EQ(cc->name, "live");
    EXPECT_EQ(cc->Total(), 0);
    engine.RunFrames(1);
    EXPECT_EQ(cc->Total(), 3);
    EXPECT_EQ(c->Total(), 15);
}
