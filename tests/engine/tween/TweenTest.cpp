// Tweens: values reach their end over the duration with easing, loops and completion callbacks,
// shakes come back to rest, and a destroyed target ends its tweens silently.
#include <gtest/gtest.h>

#include "engine/core/Core.h"
#include "engine/render/Camera.h"
#include "engine/tween/Tween.h"
#include "support/EngineFixture.h"

namespace {

using namespace engine;

// The tests run tweens against engine time: each starts them on a newly created object, advances
// the clock with RunSeconds or Step, and compares the live transform or camera value with the one
// expected at that moment. Completion is tracked by a local counter that the callback raises, so a
// missed or repeated call shows up as a wrong count. SetUp initialises the tween system before
// each fixture test. The ease curves are checked on their own, without an engine.
class TweenTest : public korvath::test::EngineTest {
protected:
    void SetUp() override { Tween::Init(); }
};

TEST_F(TweenTest, ScaleReachesItsTargetOverTheDurationAndThenCallsBack) {
    Transform* t = GameObject::Create("Gun")->transform();
    int done = 0;
    // Scale runs from 1 to 0.8, so the linear midpoint at 0.25 s is 0.9.
    Tween::Scale(t, 0.8f, 0.5f).SetEase(Ease::Linear).OnComplete([&] { ++done; });
    engine.RunSeconds(0.25f);
    EXPECT_NEAR(t->localScale().x, 0.9f, 0.02f);
    EXPECT_EQ(done, 0);
    engine.RunSeconds(0.3f);
    EXPECT_FLOAT_EQ(t->localScale().x, 0.8f);
    EXPECT_EQ(done, 1);
    // Running on past the end shows that the callback is not repeated.
    engine.RunSeconds(0.5f);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(Tween::ActiveCount(), 0);
}

TEST_F(TweenTest, FieldOfViewAndLocalMoveTweensRunInParallel) {
    GameObject* o = GameObject::Create("Cam");
    auto* cam = o->AddComponent<Camera>();
    Tween::FieldOfView(cam, 20, 0.5f);
    Tween::MoveLocalX(o->transform(), -10, 1.0f);
    // 0.6 s lies between the two durations: the 0.5 s zoom has finished while the 1 s move is
    // still under way.
    engine.RunSeconds(0.6f);
    EXPECT_FLOAT_EQ(cam->fieldOfView, 20);
    EXPECT_GT(o->transform()->localPosition().x, -10);
    engine.RunSeconds(0.5f);
    EXPECT_FLOAT_EQ(o->transform()->localPosition().x, -10);
}

TEST_F(TweenTest, RotationBeyond360LoopsTheGivenNumberOfTimes) {
    Transform* t = GameObject::Create("Gun")->transform();
    int done = 0;
    auto tw = Tween::Rotate(t, {0, 360, 0}, 0.5f, RotateMode::FastBeyond360)
                  .SetEase(Ease::Linear)
                  .SetLoops(2)
                  .OnComplete([&] { ++done; });
    engine.RunSeconds(0.25f);
    // A full turn ends where it began, so only this halfway reading proves that the object
    // rotates.
    EXPECT_NEAR(Quaternion::Angle(t->localRotation(), Quaternion::Identity()), 180, 3);
    // At 0.75 s the second loop is half done: one loop is counted, but the callback waits for
    // both.
    engine.RunSeconds(0.5f);
    EXPECT_EQ(tw.CompletedLoops(), 1);
    EXPECT_EQ(done, 0);
    engine.RunSeconds(0.4f);
    EXPECT_EQ(done, 1);
    EXPECT_NEAR(Quaternion::Angle(t->localRotation(), Quaternion::Identity()), 0, 0.1);
}

TEST_F(TweenTest, ShakeMovesAroundTheStartAndEndsThere) {
    Transform* t = GameObject::Create("Camera")->transform();
    t->SetLocalPosition({1, 2, 3});
    Tween::ShakePosition(t, 0.5f, 1.0f, 10, 90, false, true);
    float maxOffset = 0;
    for (int i = 0; i < 25; ++i) {
        engine.Step();
        maxOffset = std::fmax(maxOffset, Vector3::Distance(t->localPosition(), {1, 2, 3}));
        EXPECT_LE(Vector3::Distance(t->localPosition(), {1, 2, 3}), 1.8f);
    }
    // Without this lower bound, a shake that never moved would pass the test.
    EXPECT_GT(maxOffset, 0.2f);
    engine.RunSeconds(0.2f);
    EXPECT_EQ(t->localPosition(), (Vector3{1, 2, 3}));
}

TEST_F(TweenTest, DestroyingTheTargetEndsItsTweensWithoutCallback) {
    GameObject* o = GameObject::Create("Model");
    int done = 0;
    Tween::Scale(o->transform(), 2.0f, 1.0f).OnComplete([&] { ++done; });
    engine.RunSeconds(0.2f);
    Destroy(o);
    // This runs past the tween's planned end at 1 s, so a zero count means the callback was
    // dropped, not just pending.
    engine.RunSeconds(1.0f);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(Tween::ActiveCount(), 0);
}

TEST_F(TweenTest, KillWithCompleteJumpsToTheEnd) {
    Transform* t = GameObject::Create("Gun")->transform();
    int done = 0;
    auto tw = Tween::Scale(t, 3.0f, 10.0f).OnComplete([&] { ++done; });
    // One step of a 10 s tween leaves it far from 3, so the final value can only come from Kill.
    engine.Step();
    tw.Kill(true);
    EXPECT_FLOAT_EQ(t->localScale().x, 3.0f);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(tw.IsActive());
}

TEST(EaseTest, EveryEaseStartsAtZeroAndEndsAtOne) {
    for (Ease e : {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, Ease::InCubic, Ease::OutCubic,
                   Ease::InOutCubic, Ease::InSine, Ease::OutSine, Ease::InOutSine, Ease::OutBack, Ease::OutBounce}) {
        EXPECT_NEAR(Evaluate(e, 0), 0, 1e-5) << static_cast<int>(e);
        EXPECT_NEAR(Evaluate(e, 1), 1, 1e-5) << static_cast<int>(e);
    }
    // At half time the quadratic curves give 0.25 and 0.75, which tells easing in from easing out.
    EXPECT_LT(Evaluate(Ease::InQuad, 0.5f), 0.5f);
    EXPECT_GT(Evaluate(Ease::OutQuad, 0.5f), 0.5f);
}

}  // namespace
