/*
 * Runs the demo flyer and the progress panel in a small engine scene and checks their behaviour
 * step by step. Each fixture sets the static Landweave fields its component depends on, builds the
 * scene, and then the tests feed input or status and advance time. Input goes through
 * engine.Step() first, after which the flyer tests call FixedUpdate directly to see the effect of
 * a step. The angle, vector and text helpers are static and are tested without a scene.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/app/Application.h"
#include "engine/core/Time.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "support/EngineFixture.h"
#include "terrain/Landweave.h"
#include "terrain/demo/PlayerController.h"
#include "terrain/demo/ProgressBar.h"

using namespace Tarnwell;
using engine::Quaternion;
using engine::Vector3;

namespace {

// A flyer with a Rigidbody over non-island terrain. SetUp runs one engine step so that Start has
// happened, then lifts the flyer 50 units, well clear of the height at which it would be pushed
// up. The pointers refer to objects of the scene and are not deleted here.
class FlyerTest : public korvath::test::EngineTest {
protected:
    void SetUp() override {
        Landweave::_heightmapMaxHeight = 50.0f;
        Landweave::_heightmapSize = 200.0f;
        Landweave::_isIsland = false;
        engine.BeginSceneBuild();
        body = engine::GameObject::Create("Flyer");
        rb = body->AddComponent<engine::Rigidbody>();
        flyer = body->AddComponent<PlayerController>([](PlayerController& f) { f.hideMouse = false; });
        engine.EndSceneBuild();
        engine.Step();  // Start
        Lift(50.0f);
    }
    float Ground() const { return Landweave::GetTerrainSample(body->transform()->position()).height; }
    /// Puts the flyer `above` units over the ground, at rest.
    void Lift(float above) {
        const Vector3 p = body->transform()->position();
        const Vector3 at{p.x, Landweave::GetTerrainSample(p).height + above, p.z};
        // Transform and body get the same position, so neither is left with the old one; clearing
        // the velocity keeps earlier motion out of the next check.
        body->transform()->SetPosition(at);
        rb->SetPosition(at);
        rb->SetVelocity({0, 0, 0});
    }
    engine::InputSystem& In() { return *engine::InputSystem::Get(); }

    engine::GameObject* body = nullptr;
    engine::Rigidbody* rb = nullptr;
    PlayerController* flyer = nullptr;
};

float AngleBetween(Quaternion a, Quaternion b) { return Quaternion::Angle(a, b); }

}  // namespace

TEST_F(FlyerTest, StartSetsUpTheBody) {
    EXPECT_FALSE(rb->useGravity());
    EXPECT_FALSE(rb->isKinematic());
    EXPECT_TRUE(rb->freezeRotation());
    EXPECT_FLOAT_EQ(rb->angularDrag(), 0.01f);
}

// With a 0.02 s step and 0.1 s smoothing each step turns a fifth of the way; 0.1 s or longer snaps.
TEST_F(FlyerTest, RotationIsSmoothedByTheStepOverTheSmoothingTime) {
    struct Case {
        float step, fraction;
    } cases[] = {{0.02f, 0.2f}, {0.1f, 1.0f}, {0.25f, 1.0f}};
    for (const Case& c : cases) {
        engine::Time::SetFixedDeltaTime(c.step);
        // Starting each case from identity makes the measured angle the turn of this one step: 50
        // × 0.2 = 10 degrees for the first case.
        body->transform()->SetRotation(Quaternion::Identity());
        flyer->heading = 50.0f;
        flyer->pitch = 0.0f;
        flyer->FixedUpdate();
        EXPECT_FLOAT_EQ(flyer->smoothFactor, c.fraction) << c.step;
        EXPECT_NEAR(AngleBetween(body->transform()->rotation(), Quaternion::Identity()), 50.0f * c.fraction, 1e-2f)
            << c.step;
    }
    // The fixed step is global. The loop uses EXPECT rather than ASSERT, so this line is reached
    // even after a failed check.
    engine::Time::SetFixedDeltaTime(0.02f);
}

TEST_F(FlyerTest, PitchStaysWithinItsLimitsWhateverTheInput) {
    for (float push : {5000.0f, -5000.0f}) {
        float extreme = 0;
        for (int i = 0; i < 40; i++) {
            In().MouseMoveBy({0, push});
            engine.Step();
            flyer->FixedUpdate();
            ASSERT_GE(flyer->pitch, -60.0f);
            ASSERT_LE(flyer->pitch, 60.0f);
            // Ends as the pitch of the last step, so the check after the loop requires the pitch
            // to rest on the limit, at either sign.
            extreme = flyer->pitch;
            // One step turns by at most the sensitivity.
        }
        EXPECT_FLOAT_EQ(std::fabs(extreme), 60.0f) << push;
    }
}

TEST_F(FlyerTest, BelowTheClearanceIsLiftedToItInTheSameStep) {
    // Three units under the ground, so the single step has to raise the flyer by 4.8 to reach the
    // clearance of 1.8.
    Lift(-3.0f);
    flyer->FixedUpdate();
    EXPECT_FLOAT_EQ(body->transform()->position().y, Ground() + 1.8f);
    // At or above the clearance the step leaves the height alone.
    Lift(10.0f);
    const float y = body->transform()->position().y;
    flyer->FixedUpdate();
    EXPECT_FLOAT_EQ(body->transform()->position().y, y);
}

TEST_F(FlyerTest, WithoutInputTheVelocityHalvesEveryStep) {
    rb->SetVelocity({10, 0, 0});
    flyer->FixedUpdate();
    EXPECT_NEAR(rb->velocity().Magnitude(), (10.0f - 0.02f) * 0.5f, 1e-4f);  // length eased by dt, then halved
    EXPECT_FLOAT_EQ(rb->drag(), 0.75f);
    flyer->FixedUpdate();
    // The second step gives (4.99 - 0.02) × 0.5 = 2.485. The tolerance separates this order from
    // halving first, which would leave 4.98 instead of 4.99 after the first step.
    EXPECT_NEAR(rb->velocity().Magnitude(), ((10.0f - 0.02f) * 0.5f - 0.02f) * 0.5f, 1e-4f);
}

// Above the limit the speed eases towards it by the smoothing factor, not cut at once; Shift
// raises the limit to 20 × 5.
TEST_F(FlyerTest, SpeedAboveTheLimitEasesTowardsIt) {
    In().KeyDown(engine::KeyCode::W);
    // Holds W for a while before measuring, since the expected acceleration below assumes full
    // forward input.
    for (int i = 0; i < 30; i++) engine.Step();
    struct Case {
        bool boost;
        float limit;
    } cases[] = {{false, 20.0f}, {true, 100.0f}};
    // The boosted case must come last: LeftShift is pressed for it and not released.
    for (const Case& c : cases) {
        if (c.boost) In().KeyDown(engine::KeyCode::LeftShift);
        engine.Step();
        // The engine step above may have moved or turned the flyer, so height, rotation and
        // velocity are set anew before the measured step.
        Lift(50.0f);
        body->transform()->SetRotation(Quaternion::Identity());
        flyer->heading = flyer->pitch = 0.0f;
        rb->SetVelocity({0, 0, 300});
        flyer->FixedUpdate();
        EXPECT_EQ(flyer->speedMultiplierEnabled, c.boost);
        EXPECT_FLOAT_EQ(rb->drag(), 0.0f);
        const float before = 300.0f + 10.0f * (c.boost ? 5.0f : 1.0f) * 0.02f;  // accelerated first
        // Without boost 300.2 eases to 300.2 - 280.2 × 0.2 = 244.16; with it 301 eases to 301 -
        // 201 × 0.2 = 260.8.
        EXPECT_NEAR(flyer->speed, before + (c.limit - before) * 0.2f, 0.05f) << c.limit;
        // Held on, it settles where each step's eased excess equals the step's acceleration:
        // s = L + (s + a - L) × 0.8, i.e. 4a above the limit.
        for (int i = 0; i < 200; i++) flyer->FixedUpdate();
        // The settled speeds are 20.8 and 104. The distance to them shrinks by a factor of 0.8 per
        // step, so after 200 steps nothing measurable is left.
        const float a = 10.0f * (c.boost ? 5.0f : 1.0f) * 0.02f;
        EXPECT_NEAR(flyer->speed, c.limit + 4.0f * a, 0.05f) << c.limit;
    }
}

TEST_F(FlyerTest, TouchesOnEachHalfAndOnTheCentreLine) {
    flyer->device = engine::DeviceType::Handheld;
    const float w = static_cast<float>(engine::Screen::width()), h = static_cast<float>(engine::Screen::height());
    In().TouchDown(1, {w * 0.5f, h * 0.5f});  // exactly on the centre line: ignored
    engine.Step();
    flyer->FixedUpdate();
    // An ID of -1 means that no finger holds the role.
    EXPECT_EQ(flyer->inputTouchRotateID, -1);
    EXPECT_EQ(flyer->inpuTouchMoveID, -1);
    In().TouchUp(1, {w * 0.5f, h * 0.5f});
    In().TouchDown(2, {w * 0.25f, h * 0.5f});
    In().TouchDown(3, {w * 0.75f, h * 0.5f});
    engine.Step();
    flyer->FixedUpdate();
    // The left half of the screen steers movement and the right half rotation, each remembering
    // its own finger.
    EXPECT_EQ(flyer->inpuTouchMoveID, 2);
    EXPECT_EQ(flyer->inputTouchRotateID, 3);
    // The move finger pushed up by a tenth of the screen height: full forward input.
    In().TouchMove(2, {w * 0.25f, h * 0.6f});
    engine.Step();
    flyer->FixedUpdate();
    EXPECT_NEAR(flyer->inputWASD.z, 1.0f, 1e-5f);
    In().TouchUp(2, {w * 0.25f, h * 0.6f});
    In().TouchUp(3, {w * 0.75f, h * 0.5f});
    engine.Step();
    flyer->FixedUpdate();
    EXPECT_EQ(flyer->inpuTouchMoveID, -1);
    EXPECT_EQ(flyer->inputTouchRotateID, -1);
}

TEST(FlyerMath, AnglesTurnTheShortWayByAtMostTheStep) {
    struct Case {
        // Results are not wrapped to 0..360: from 350 to 10 the short way is +20, giving 370, and
        // the reverse gives -10. The last case shows that a target within the step is hit, not
        // overshot.
        float from, to, step, want;
    } cases[] = {{350, 10, 30, 370}, {10, 350, 30, -10}, {0, 100, 30, 30}, {0, -100, 30, -30}, {20, 25, 30, 25}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(PlayerController::MoveTowardsAngle(c.from, c.to, c.step), c.want);
    // The vectors are 90 degrees apart and equally long, so only the 0.5 radian limit acts; the
    // last check below has equal directions, so only the length limit of 1 acts.
    const Vector3 v = PlayerController::RotateTowards({10, 0, 0}, {0, 0, 10}, 0.5f, 1.0f);
    EXPECT_NEAR(v.Magnitude(), 10.0f, 1e-4f);
    EXPECT_NEAR(std::atan2(v.z, v.x), 0.5f, 1e-4f);
    EXPECT_NEAR(PlayerController::RotateTowards({10, 0, 0}, {30, 0, 0}, 0.5f, 1.0f).x, 11.0f, 1e-4f);
}

namespace {
// A canvas with a slider and a label as children, and the ProgressBar added to the parent once
// they exist. The update status is static, so TearDown puts it back to 1 for later tests.
class PanelTest : public korvath::test::EngineTest {
protected:
    void SetUp() override {
        Landweave::_updateStatus = 1.0f;
        engine.BeginSceneBuild();
        auto* o = engine::GameObject::Create("Progress");
        canvas = o->AddComponent<engine::Canvas>();
        slider = engine::GameObject::Create("Bar", o->transform())->AddComponent<engine::Slider>();
        text = engine::GameObject::Create("Label", o->transform())->AddComponent<engine::Text>();
        panel = o->AddComponent<ProgressBar>();
        engine.EndSceneBuild();
    }
    void TearDown() override { Landweave::_updateStatus = 1.0f; }
    void StepSeconds(float s) {
        // Counts 60 frames to the second and rounds up: 4.9 s is 294 frames and 0.3 s is 18.
        const int frames = static_cast<int>(std::ceil(s * 60.0f));
        for (int i = 0; i < frames; i++) engine.Step();
    }
    std::string Dot(std::string s) const {
        // Works on a copy and turns the separator in use into a point, so the expected texts hold
        // under any locale.
        for (char& c : s)
            if (c == ProgressBar::DecimalSeparator()) c = '.';
        return s;
    }
    engine::Canvas* canvas = nullptr;
    engine::Slider* slider = nullptr;
    engine::Text* text = nullptr;
    ProgressBar* panel = nullptr;
};
}  // namespace

TEST_F(PanelTest, ShowsProgressAndFadesOutFiveSecondsAfterAPass) {
    engine.Step();
    EXPECT_EQ(panel->progressBar.Get(), slider);  // found among the children
    EXPECT_FLOAT_EQ(slider->maxValue(), 100.0f);
    Landweave::_updateStatus = 0.426f;
    engine.Step();
    EXPECT_FLOAT_EQ(slider->value(), 42.6f);
    // The label rounds 42.6 to 43 while the slider keeps the fraction. The seconds depend on
    // timing, so the check stops at the bracket.
    EXPECT_EQ(Dot(text->text).substr(0, 5), "43% (");
    EXPECT_TRUE(canvas->enabled());

    Landweave::_updateStatus = 1.0f;
    engine.Step();
    EXPECT_EQ(Dot(text->text).substr(0, 6), "100% (");
    EXPECT_EQ(text->text.back(), ')');
    StepSeconds(4.9f);
    EXPECT_TRUE(canvas->enabled());
    // Brings the time since completion to about 5.2 s, past the five-second mark that the previous
    // check stayed below.
    StepSeconds(0.3f);
    EXPECT_FALSE(canvas->enabled());
    // A new pass shows it again at once.
    Landweave::_updateStatus = 0.1f;
    engine.Step();
    EXPECT_TRUE(canvas->enabled());
}

TEST(PanelText, PercentWithoutAndSecondsWithTwoDecimals) {
    const char sep = ProgressBar::DecimalSeparator();
    const std::string s = std::string("2") + sep + "35";
    // Both numbers are rounded, not cut: 2.3456 becomes 2.35, and below 7.4 becomes 7, with zero
    // seconds still showing two decimals.
    EXPECT_EQ(ProgressBar::FormatProgress(100.0f, 2.3456f), "100% (" + s + " s)");
    EXPECT_EQ(ProgressBar::FormatProgress(7.4f, 0.0f), std::string("7% (0") + sep + "00 s)");
}
