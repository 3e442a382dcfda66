// Swipe and joystick aiming with the stored control type and sensitivity, mouse look, and the
// small view helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "CombatSupport.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "level/Aiming.h"
#include "level/DesktopControls.h"
#include "profile/ProfileKeys.h"

using namespace combattest;

namespace {

class Aim : public CombatTest {
protected:
    /// The rig: yaw pivot (with the aiming component), pitch pivot, slider, two toggles, joystick.
    RoatateWithSwipe* Rig() {
        // Profile values that a test depends on have to be stored before this call: the tests read
        // the resulting control, sensitivity and toggles straight after the step at the end.
        engine.BeginSceneBuild();
        GameObject* canvas = GameObject::Create("Canvas");
        canvas->AddComponent<Canvas>();
        slider = GameObject::Create("Sensitivity", canvas->transform())->AddComponent<Slider>([](Slider& s) {
            s.SetMinValue(1);
            s.SetMaxValue(10);
        });
        // The vector is appended to and never cleared, so a second Rig() in one test would still
        // wire up the first two toggles.
        for (int i = 0; i < 2; ++i)
            toggles.push_back(GameObject::Create("Control", canvas->transform())->AddComponent<Toggle>());
        stick = GameObject::Create("Joystick", canvas->transform())->AddComponent<FloatingJoystick>();
        // Hidden at first, so finding it active later shows that the aiming component switched it
        // on.
        stick->gameObject()->SetActive(false);
        GameObject* yaw = GameObject::Create("Yaw");
        pitch = GameObject::Create("Pitch", yaw->transform());
        auto* r = yaw->AddComponent<RoatateWithSwipe>([&](RoatateWithSwipe& a) {
            a.gunCamera = pitch->transform();
            a.sensitivitySlider = slider;
            a.controlToggles = {toggles[0], toggles[1]};
            a.joystick = stick;
        });
        // The callback holds a Ref and tests it, so moving the slider after the aiming component
        // is gone does nothing.
        Ref<RoatateWithSwipe> ref(r);
        slider->onValueChanged.AddListener([ref](float) {
            if (ref) ref->SetSensitivity();
        });
        engine.EndSceneBuild();
        engine.Step();
        return r;
    }
    InputSystem& input() { return engine.GetSubsystem<InputSystem>(); }
    // DeltaAngle from 0 maps the angle to the range around zero: a stored 350 reads as -10, so
    // small turns to either side compare as plain numbers.
    float Yaw(RoatateWithSwipe* r) { return Mathf::DeltaAngle(0, r->transform()->localEulerAngles().y); }
    float Pitch() { return Mathf::DeltaAngle(0, pitch->transform()->localEulerAngles().x); }

    Slider* slider = nullptr;
    std::vector<Toggle*> toggles;
    FloatingJoystick* stick = nullptr;
    GameObject* pitch = nullptr;
};

// With nothing stored, the defaults are also written back: the last check finds control 1 in the
// preferences although the test never set it.
TEST_F(Aim, FreshProfileIsJoystickAtSensitivityFive) {
    auto* r = Rig();
    EXPECT_EQ(r->control, 1);
    EXPECT_TRUE(stick->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(r->sensitivity, 6.0f);  // 11 - 5
    EXPECT_FLOAT_EQ(slider->value(), 5.0f);
    EXPECT_FLOAT_EQ(r->Gain(), 5.0f);
    EXPECT_FALSE(toggles[0]->isOn());
    EXPECT_TRUE(toggles[1]->isOn());
    EXPECT_EQ(Prefs::GetInt(ProfileKeys::Control()), 1);
}

TEST_F(Aim, StoredSensitivityEightAndTheSliderMovedToTwo) {
    Prefs::SetFloat(ProfileKeys::Sensitivity(), 8.0f);
    auto* r = Rig();
    // The field runs against the slider: 11 - 8 = 3. The gain follows the slider, so a higher
    // setting turns faster although this number gets smaller.
    EXPECT_FLOAT_EQ(r->sensitivity, 3.0f);
    EXPECT_FLOAT_EQ(slider->value(), 8.0f);
    r->rotatespeed = 1.5f;
    EXPECT_FLOAT_EQ(r->Gain(), 12.0f);  // 8 × rotatespeed
    // This goes through the listener added in Rig(), which calls SetSensitivity(). The new value
    // is stored and the gain becomes 2 × 1.5 = 3.
    slider->SetValue(2.0f);
    EXPECT_FLOAT_EQ(Prefs::GetFloat(ProfileKeys::Sensitivity()), 2.0f);
    EXPECT_FLOAT_EQ(r->Gain(), 3.0f);
}

TEST_F(Aim, JoystickTurnsByValueTimesGainEveryFrame) {
    auto* r = Rig();
    input().GamepadConnected(true);
    input().GamepadAxis(0, 0.5f);   // left stick right: drives the floating joystick
    input().GamepadAxis(1, -0.4f);  // and down
    engine.RunFrames(3);
    // The values are read back from the joystick rather than assumed equal to the axes, so the
    // expected turn does not depend on how the joystick shapes its input.
    const float h = stick->Horizontal(), v = stick->Vertical();
    ASSERT_GT(h, 0.0f);
    ASSERT_LT(v, 0.0f);
    const float yaw0 = Yaw(r), pitch0 = Pitch();
    engine.RunFrames(4);
    // Four frames each add the stick value times the gain of 5. If h were 0.5 the yaw would grow
    // by 10 degrees; a v of -0.4 would add 2 degrees of pitch a frame, 8 in all.
    EXPECT_NEAR(Yaw(r) - yaw0, 4 * h * 5.0f, 0.05f);
    EXPECT_NEAR(Pitch() - pitch0, 4 * -(v * 5.0f), 0.05f);
}

TEST_F(Aim, ControlTwoHidesTheJoystickAndDoesNotTurn) {
    Prefs::SetInt(ProfileKeys::Control(), 2);
    auto* r = Rig();
    EXPECT_EQ(r->control, 2);
    EXPECT_FALSE(stick->gameObject()->activeSelf());
    EXPECT_FALSE(toggles[0]->isOn());
    EXPECT_FALSE(toggles[1]->isOn());
    // The gamepad axis and a finger drag are both driven, so neither the joystick path nor the
    // swipe path may turn the view in this mode.
    input().GamepadConnected(true);
    input().GamepadAxis(0, 1.0f);
    input().TouchDown(0, {900, 300});
    engine.Step();
    input().TouchMove(0, {1000, 400});
    engine.RunFrames(3);
    EXPECT_NEAR(Yaw(r), 0.0f, 1e-4f);
    EXPECT_NEAR(Pitch(), 0.0f, 1e-4f);
}

TEST_F(Aim, SwipeTurnsOnMovesOnlyAndLogsTheEnd) {
    Prefs::SetInt(ProfileKeys::Control(), 0);
    auto* r = Rig();
    r->SetControl(0);
    EXPECT_FALSE(stick->gameObject()->activeSelf());
    input().TouchDown(0, {900, 300});
    engine.RunFrames(3);  // began, then resting (stationary)
    EXPECT_NEAR(Yaw(r), 0.0f, 1e-4f);
    input().TouchMove(0, {920, 290});
    engine.Step();
    // dx × g / 10 about up, dy × g / -10 about right: 20 × 0.5 and -10 × -0.5.
    EXPECT_NEAR(Yaw(r), 10.0f, 1e-3f);
    EXPECT_NEAR(Pitch(), 5.0f, 1e-3f);
    EXPECT_EQ(log.Count("Touch Phase Ended."), 0);
    input().TouchUp(0, {920, 290});
    // Several frames pass after the lift, so a message repeated on each frame would raise the
    // count above one.
    engine.RunFrames(3);
    EXPECT_EQ(log.Count("Touch Phase Ended."), 1);
}

TEST_F(Aim, EnemyFireIntoTheHitVolumeIsNotRemovedThere) {
    auto* r = Rig();
    // The volume reaches 2 units around the origin, where the shot is created, so the two triggers
    // overlap from the start.
    r->gameObject()->AddComponent<SphereCollider>([](SphereCollider& s) {
        s.SetRadius(2);
        s.SetIsTrigger(true);
    });
    Ref<GameObject> shot(Projectile("enemy_bullet", {0, 0, 0}));
    engine.RunFrames(3);
    EXPECT_TRUE(shot);
}

TEST_F(Aim, ClampAngleWrapsOnceThenClamps) {
    struct Row {
        float angle, min, max, expected;
    };
    // At most one full turn is added or taken off before clamping: -400 + 360 = -40, and 370 - 360
    // = 10 passes the 60 limit. -800 + 360 = -440 is still too low, so it ends at the minimum of
    // -360.
    for (Row row : {Row{30, -60, 60, 30}, Row{75, -60, 60, 60}, Row{-400, -360, 360, -40}, Row{400, -360, 360, 40},
                    Row{-800, -360, 360, -360}, Row{370, -60, 60, 10}, Row{-365, -60, 60, -5}}) {
        SCOPED_TRACE(row.angle);
        EXPECT_FLOAT_EQ(MoveWithGyro::ClampAngle(row.angle, row.min, row.max), row.expected);
    }
}

TEST_F(Aim, MouseLookPitchNeverPassesItsLimit) {
    GameObject* cam = GameObject::Create("Camera");
    // The starting yaw shows that mouse look builds on the original rotation. It does not disturb
    // the later check, because the height of the forward vector depends on pitch alone.
    cam->transform()->SetLocalRotation(Quaternion::Euler(0, 30, 0));
    auto* g = cam->AddComponent<MoveWithGyro>();
    engine.Step();
    EXPECT_FALSE(g->isMobile);
    for (int i = 0; i < 30; ++i) {
        input().MouseMoveBy({5, 40});  // 4 units of "Mouse Y" a frame: 60 degrees
        engine.Step();
        EXPECT_LE(g->rotationY, 60.0f);
    }
    EXPECT_FLOAT_EQ(g->rotationY, 60.0f);
    EXPECT_GT(g->rotationX, 60.0f);  // yaw has no tight limit
    // Local rotation = original × yaw about up × pitch about left: the view looks up 60 degrees.
    const Vector3 f = cam->transform()->forward();
    EXPECT_NEAR(std::asin(f.y) * Mathf::Rad2Deg, 60.0f, 0.1f);
    // At the rate above, 100 pixels down is 150 degrees a frame, so the first frame already goes
    // from 60 past the lower limit and the rest push against it.
    for (int i = 0; i < 10; ++i) {
        input().MouseMoveBy({0, -100});
        engine.Step();
    }
    EXPECT_FLOAT_EQ(g->rotationY, -60.0f);
}

TEST_F(Aim, DragToSpinDecaysAfterRelease) {
    GameObject* o = GameObject::Create("Model");
    auto* r = o->AddComponent<Rotate>();
    engine.Step();
    // The press is handed to the component directly; the touch that follows supplies the movement,
    // and its lift ends the drag.
    r->OnPointerDown({});
    input().TouchDown(0, {500, 300});
    engine.Step();
    for (int i = 1; i <= 10; ++i) {
        // The finger moves left by 20 pixels a frame, from 500 to 300, and the resulting speed is
        // positive: the sign is turned round.
        input().TouchMove(0, {500.0f - 20 * i, 300});
        engine.Step();
    }
    EXPECT_GT(r->avgSpeed.x, 0.0f);
    input().TouchUp(0, {300, 300});
    engine.RunFrames(2);
    EXPECT_FALSE(r->isDragging);
    // Taken after the release has been processed, so the comparison covers free spinning and not
    // the drag itself.
    const float thrown = r->theSpeed.x;
    EXPECT_GT(thrown, 0.0f);
    engine.RunSeconds(3.0f);
    EXPECT_LT(r->theSpeed.x, thrown * 0.1f);
}

TEST_F(Aim, FollowLayerBlendsOrReparents) {
    GameObject* tracked = GameObject::Create("Tracked");
    tracked->transform()->SetPositionAndRotation({5, 2, 1}, Quaternion::Euler(0, 90, 0));
    GameObject* layer = GameObject::Create("Layer");
    auto* m = layer->AddComponent<canvasLayerMove>([&](canvasLayerMove& c) {
        c._trackedObject = tracked->transform();
        c._track = true;
        c._rotateSpeed = 0.5f;  // s = 0.5
    });
    // One step takes over the whole position but just half of the turn: 0.5 of the way from 0 to
    // 90 degrees is 45.
    engine.Step();
    EXPECT_EQ(layer->transform()->position(), (Vector3{5, 2, 1}));
    EXPECT_NEAR(layer->transform()->eulerAngles().y, 45.0f, 0.1f);
    // A rotate speed of zero selects the other mode, in which the layer becomes a child of the
    // tracked object.
    m->_rotateSpeed = 0;
    engine.Step();
    EXPECT_EQ(layer->transform()->parent(), tracked->transform());
}

}  // namespace

namespace {

/// Counts the presses and releases a launcher would get.
class PressLog final : public engine::Component {
    KORVATH_COMPONENT(PressLog)
public:
    int downs = 0, ups = 0;
    void OnPointerDown(const engine::PointerEventData&) override { ++downs; }
    void OnPointerUp(const engine::PointerEventData&) override { ++ups; }
};

TEST_F(Aim, StickDeadZoneRescalesTheRest) {
    struct Row {
        float value, zone, expected;
    };
    // Beyond the zone the remaining travel is stretched to the full range and keeps its sign:
    // (0.575 - 0.15) / (1 - 0.15) = 0.5. A value exactly on the edge gives 0, and so does a zone
    // of 1, which leaves no travel to stretch.
    for (Row row : {Row{0.1f, 0.15f, 0}, Row{-0.15f, 0.15f, 0}, Row{1, 0.15f, 1}, Row{-1, 0.15f, -1},
                    Row{0.575f, 0.15f, 0.5f}, Row{-0.575f, 0.15f, -0.5f}, Row{0.5f, 1.0f, 0}}) {
        SCOPED_TRACE(row.value);
        EXPECT_NEAR(DesktopAim::DeadZone(row.value, row.zone), row.expected, 1e-5f);
    }
}

TEST_F(Aim, RightStickTurnsWithTheGainAndTheStoredInversion) {
    Prefs::SetInt(ProfileKeys::Control(), 0);  // the stick works whatever the touch control
    auto* r = Rig();
    r->gameObject()->AddComponent<DesktopAim>([&](DesktopAim& d) { d.aiming = r; });
    input().GamepadConnected(true);
    for (bool inverted : {false, true}) {
        SCOPED_TRACE(inverted);
        DesktopAim::SetInvertVertical(inverted);
        // The baseline is taken anew in each pass, since the second starts from where the first
        // left the view.
        const float yaw0 = Yaw(r), pitch0 = Pitch();
        input().GamepadAxis(2, 0.1f);  // inside the dead zone
        input().GamepadAxis(3, 0.0f);
        engine.RunFrames(3);
        EXPECT_NEAR(Yaw(r), yaw0, 1e-4f);
        input().GamepadAxis(2, 1.0f);
        input().GamepadAxis(3, 1.0f);  // stick up
        // Two frames at half a gain each give 2 × 2.5 = 5 degrees, which clears the limit of 4.
        engine.RunFrames(2);
        EXPECT_GT(Yaw(r), yaw0 + 4.0f);  // gain 5, half a gain per frame at full deflection
        // Up aims up (a negative pitch angle) unless inverted.
        EXPECT_EQ(Pitch() < pitch0, !inverted);
        // Centring the stick lets the view come to rest before the next pass takes its baseline.
        input().GamepadAxis(2, 0);
        input().GamepadAxis(3, 0);
        engine.RunFrames(2);
    }
}

TEST_F(Aim, SpaceAndTheRightTriggerPressAndReleaseTheLauncher) {
    auto* r = Rig();
    // The launcher is any component that takes pointer events, so a counter can stand in for it.
    auto* presses = GameObject::Create("Launcher")->AddComponent<PressLog>();
    r->gameObject()->AddComponent<DesktopAim>([&](DesktopAim& d) {
        d.aiming = r;
        d.launcher = presses;
    });
    input().KeyDown(KeyCode::Space);
    engine.RunFrames(3);
    EXPECT_EQ(presses->downs, 1);  // held: one press, as a finger held on the button
    input().KeyUp(KeyCode::Space);
    engine.RunFrames(2);
    EXPECT_EQ(presses->ups, 1);
    input().GamepadConnected(true);
    // The trigger is an axis, so a press and a release are changes of its value. The counts carry
    // on from the space key, hence 2 and not 1.
    input().GamepadAxis(5, 0.9f);
    engine.RunFrames(2);
    input().GamepadAxis(5, 0.0f);
    engine.RunFrames(2);
    EXPECT_EQ(presses->downs, 2);
    EXPECT_EQ(presses->ups, 2);
}

}  // namespace
