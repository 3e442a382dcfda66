// Input as components read it: edges last one frame, axes, touches (and the mouse as a touch),
// the gamepad and the back key, scripted input.
#include <gtest/gtest.h>

#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "support/EngineFixture.h"

namespace {

using namespace engine;

class InputTest : public korvath::test::EngineTest {
protected:
    // Tests feed device events in through this reference and read them back through the static
    // Input calls after engine.Step(), which takes in what has arrived since the last frame. The
    // engine belongs to the base class, so it already exists when this member is initialised.
    InputSystem& in = engine.GetSubsystem<InputSystem>();
};

TEST_F(InputTest, KeyDownAndUpAreSeenForExactlyOneFrame) {
    in.KeyDown(KeyCode::Escape);
    engine.Step();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
    engine.Step();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
    in.KeyUp(KeyCode::Escape);
    engine.Step();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
    EXPECT_FALSE(Input::GetKey(KeyCode::Escape));

    // A tap inside one frame is still seen going down (and up).
    in.TapKey(KeyCode::Space);
    engine.Step();
    // Both edges are reported in the same frame while GetKey is already false. The Fire1 button
    // treats a tap differently: it reads as held for one frame and released in the next.
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
    EXPECT_FALSE(Input::GetKey(KeyCode::Space));
}

TEST_F(InputTest, HorizontalAndVerticalComeFromWasdAndArrowsSmoothedOrRaw) {
    in.KeyDown(KeyCode::D);
    in.KeyDown(KeyCode::UpArrow);
    engine.Step();
    engine.Step();
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Horizontal"), 1);
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Vertical"), 1);
    float h = Input::GetAxis("Horizontal");
    EXPECT_GT(h, 0);
    EXPECT_LT(h, 1) << "the smoothed axis ramps up";
    // One second is long enough for the ramp to finish, so the smoothed value is compared with
    // exactly 1.
    engine.RunSeconds(1.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 1);
    in.KeyUp(KeyCode::D);
    in.KeyDown(KeyCode::A);
    engine.Step();
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Horizontal"), -1);
    // The axis stood at 1 a frame ago. A plain ramp would still be above 0 here, so the change of
    // direction has to drop the old value first.
    EXPECT_LE(Input::GetAxis("Horizontal"), 0) << "reversing snaps through rest";
    in.KeyUp(KeyCode::A);
    engine.RunSeconds(1.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 0);
}

TEST_F(InputTest, MouseMotionFeedsTheMouseAxesForOneFrame) {
    // This gives the pointer a known start, so the next move is measured from (100, 100).
    in.MouseMoveTo({100, 100});
    engine.Step();
    in.MouseMoveTo({130, 80});
    engine.Step();
    // Axis values are a tenth of the pixels moved: 130 - 100 = 30 gives 3, and 80 - 100 = -20
    // gives -2.
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 3.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), -2.0f);
    EXPECT_EQ(Input::mousePosition(), (Vector2{130, 80}));
    engine.Step();
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0);
    in.MouseMoveBy({10, 0});  // pointer lock: relative motion only
    engine.Step();
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 1.0f);
    // Relative motion feeds the axis but leaves the pointer position where it was.
    EXPECT_EQ(Input::mousePosition(), (Vector2{130, 80}));
}

TEST_F(InputTest, Fire1FollowsTheMouseTheTriggerAndButtonA) {
    struct Case {
        const char* name;
        std::function<void()> press, release;
    };
    // Each case undoes its own press, so the next one starts with Fire1 at rest and can raise a
    // new down edge.
    std::vector<Case> cases = {
        {"left mouse", [&] { in.MouseButtonDown(0); }, [&] { in.MouseButtonUp(0); }},
        {"left ctrl", [&] { in.KeyDown(KeyCode::LeftControl); }, [&] { in.KeyUp(KeyCode::LeftControl); }},
        {"right trigger", [&] { in.GamepadAxis(5, 0.9f); }, [&] { in.GamepadAxis(5, 0.0f); }},
        {"button A", [&] { in.GamepadButtonChange(GamepadButton::A, true); },
         [&] { in.GamepadButtonChange(GamepadButton::A, false); }},
    };
    for (auto& c : cases) {
        c.press();
        engine.Step();
        EXPECT_TRUE(Input::GetButtonDown("Fire1")) << c.name;
        // Unlike Horizontal, Fire1 does not ramp: it reads 1 in its first frame, even for a
        // trigger pulled to 0.9.
        EXPECT_FLOAT_EQ(Input::GetAxis("Fire1"), 1) << c.name;
        engine.Step();
        EXPECT_TRUE(Input::GetButton("Fire1")) << c.name;
        EXPECT_FALSE(Input::GetButtonDown("Fire1")) << c.name;
        c.release();
        engine.Step();
        EXPECT_TRUE(Input::GetButtonUp("Fire1")) << c.name;
        EXPECT_FALSE(Input::GetButton("Fire1")) << c.name;
    }
}

TEST_F(InputTest, AFirePressReleasedWithinOneFrameStillFiresOnce) {
    struct Case {
        const char* name;
        std::function<void()> tap;
    };
    std::vector<Case> cases = {
        {"left mouse",
         [&] {
             in.MouseButtonDown(0);
             in.MouseButtonUp(0);
         }},
        {"left ctrl", [&] { in.TapKey(KeyCode::LeftControl); }},
        {"right trigger",
         [&] {
             // Both values arrive before the frame, so looking at the latest one alone would find
             // the trigger at rest and miss the shot.
             in.GamepadAxis(5, 1.0f);
             in.GamepadAxis(5, 0.0f);
         }},
        {"button A",
         [&] {
             in.GamepadButtonChange(GamepadButton::A, true);
             in.GamepadButtonChange(GamepadButton::A, false);
         }},
    };
    for (auto& c : cases) {
        c.tap();
        // The release is put off by a frame: the first Step shows down and held, the second shows
        // up, and the third shows nothing.
        engine.Step();
        EXPECT_TRUE(Input::GetButtonDown("Fire1")) << c.name;
        EXPECT_TRUE(Input::GetButton("Fire1")) << c.name << ": held for the frame it went down in";
        engine.Step();
        EXPECT_TRUE(Input::GetButtonUp("Fire1")) << c.name;
        EXPECT_FALSE(Input::GetButton("Fire1")) << c.name;
        engine.Step();
        EXPECT_FALSE(Input::GetButtonUp("Fire1")) << c.name << ": one release only";
    }
    // A trigger moving while it is held is not a new press.
    in.GamepadAxis(5, 0.8f);
    engine.Step();
    // The press edge depends on crossing from released to pressed, so going from 0.8 to 0.9 adds
    // none.
    in.GamepadAxis(5, 0.9f);
    engine.Step();
    EXPECT_FALSE(Input::GetButtonDown("Fire1"));
    EXPECT_TRUE(Input::GetButton("Fire1"));
}

TEST_F(InputTest, ATouchOrClickReleasedWithinOneFrameBeginsThenEndsTheNextFrame) {
    in.TouchDown(2, {40, 40});
    in.TouchMove(2, {44, 41});
    in.TouchUp(2, {45, 42});
    engine.Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    // The touch begins at its latest position, (45, 42), not at (40, 40) where the finger went
    // down. Its Ended phase is kept for the next frame, so a reader sees both phases.
    EXPECT_EQ(Input::GetTouch(0).position, (Vector2{45, 42}));
    engine.Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    engine.Step();
    EXPECT_EQ(Input::touchCount(), 0);

    // The mouse as a touch, and losing focus in between cancels the deferred release.
    in.MouseMoveTo({10, 10});
    in.MouseButtonDown(0);
    in.MouseButtonUp(0);
    engine.Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    // The release is still waiting at this point. Canceled must take its place, and the touch must
    // then go without a further Ended phase.
    in.ReleaseAll();
    engine.Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
    engine.Step();
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, TouchesGoThroughBeganMovedStationaryEndedAndTheMouseActsAsOne) {
    in.TouchDown(3, {10, 10});
    engine.Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    engine.Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    in.TouchMove(3, {25, 14});
    engine.Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    // The delta is measured from the last position: 25 - 10 = 15 and 14 - 10 = 4.
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vector2{15, 4}));
    in.TouchUp(3, {25, 14});
    engine.Step();
    // An ended touch still counts for the frame that reports it and is removed in the next.
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    engine.Step();
    EXPECT_EQ(Input::touchCount(), 0);

    // Mouse as a touch, so swipe aiming works on a desktop.
    in.MouseMoveTo({50, 50});
    in.MouseButtonDown(0);
    engine.Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    in.MouseMoveTo({58, 47});
    engine.Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    // The mouse touch follows the same rule: 58 - 50 = 8 and 47 - 50 = -3.
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vector2{8, -3}));
    in.MouseButtonUp(0);
    engine.Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);

    // An index past the end gives a touch with finger 0 and logs an error. The ended mouse touch
    // is still listed in this frame, hence "1 touches" in the message.
    EXPECT_EQ(Input::GetTouch(4).fingerId, 0);
    EXPECT_TRUE(log.Contains("Input.GetTouch: index 4 out of range (1 touches)", LogLevel::Error));
}

TEST_F(InputTest, GamepadBIsTheBackKeyAndUnpluggingReleasesEverything) {
    in.GamepadButtonChange(GamepadButton::B, true);
    in.GamepadAxis(2, 0.5f);
    engine.Step();
    EXPECT_TRUE(Input::GetKeyDown(BackKey));
    // No connect event was sent; the button and axis events alone mark the gamepad as connected.
    EXPECT_TRUE(Input::gamepad().connected);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 1.0f) << "the right stick looks";
    in.GamepadButtonChange(GamepadButton::B, false);
    // Button B is let go by its own event, but the stick was left at 0.5. It is the disconnect
    // that brings Mouse X back to 0.
    in.GamepadConnected(false);
    engine.Step();
    EXPECT_FALSE(Input::gamepad().connected);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0);
}

TEST_F(InputTest, UnknownAxisReadsZeroAndIsReportedOnce) {
    EXPECT_FLOAT_EQ(Input::GetAxis("Jumpiness"), 0);
    EXPECT_FLOAT_EQ(Input::GetAxis("Jumpiness"), 0);
    EXPECT_FALSE(Input::GetButton("Teleport"));
    // The axis was read twice above, so a count of 1 shows that a name already reported is not
    // logged again. This keeps a component that reads it in each Update from flooding the log.
    EXPECT_EQ(log.Count("Input axis 'Jumpiness' is not set up"), 1);
    EXPECT_EQ(log.Count("Input button 'Teleport' is not set up"), 1);
}

TEST_F(InputTest, LosingFocusReleasesHeldKeysAndCancelsTouches) {
    in.KeyDown(KeyCode::W);
    in.TouchDown(1, {5, 5});
    engine.Step();
    // Held keys get an ordinary release edge, so code waiting for GetKeyUp still sees one. Touches
    // get Canceled instead of Ended, which lets a component tell an interruption from a finger
    // being lifted.
    in.ReleaseAll();
    engine.Step();
    EXPECT_FALSE(Input::GetKey(KeyCode::W));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::W));
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
}

}  // namespace
