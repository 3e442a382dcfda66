// The target-marker display and the floating joystick.
#include <gtest/gtest.h>

#include "engine/app/Application.h"
#include "engine/core/Core.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/TargetMarker.h"
#include "support/EngineFixture.h"

namespace {

using namespace engine;

// These tests drive the marker display and the joystick from outside and read their public state
// after stepping the engine. A marker target announces itself when enabled and withdraws when
// disabled; the display then gives it a box while it is in view or an edge arrow while it is not.
// Marked raises the display's event directly, whereas AnnouncedTarget goes through SetTargetState,
// which also serves displays that start later. The joystick tests feed touches, mouse, gamepad and
// keys to the input system, and a step must follow before the stick reflects them.
class Marked final : public Component, public MarkerTarget {
    KORVATH_COMPONENT(Marked)
public:
    // Tests change these between steps to choose which kinds of marker the target accepts.
    bool box = true, arrow = true;
    Color TargetColor() const override { return {0, 1, 0, 1}; }
    bool NeedBoxIndicator() const override { return box; }
    bool NeedArrowIndicator() const override { return arrow; }
    bool NeedDistanceText() const override { return true; }
    float GetDistanceFromCamera(Vector3 c) const override { return Vector3::Distance(transform()->position(), c); }
    const Component* MarkerComponent() const override { return this; }
    void OnEnable() override {
        // The event is raised only when someone listens. A target enabled before that is not
        // announced again by this class, so the display has to be active first.
        if (TargetMarkerDisplay::TargetStateChanged.ListenerCount() > 0)
            TargetMarkerDisplay::TargetStateChanged.Invoke(this, true);
    }
    void OnDisable() override {
        if (TargetMarkerDisplay::TargetStateChanged.ListenerCount() > 0)
            TargetMarkerDisplay::TargetStateChanged.Invoke(this, false);
    }
};

class MarkerTest : public korvath::test::EngineTest {
protected:
    // The fixed screen size gives the tests known edges and a centre at x = 640. The display is
    // created before any target, because Marked announces itself only to a listener that is
    // already there.
    void SetUp() override {
        Screen::SetSize(1280, 720);
        GameObject* c = GameObject::Create("Camera");
        cam = c->AddComponent<Camera>();
        GameObject* canvas = GameObject::Create("Canvas");
        canvas->AddComponent<Canvas>();
        display = GameObject::Create("Markers", canvas->transform())->AddComponent<TargetMarkerDisplay>();
    }
    // The position is set before the component is added, so it is already in place whenever
    // OnEnable runs.
    Marked* Target(Vector3 p) {
        GameObject* o = GameObject::Create("Tank");
        o->transform()->SetPosition(p);
        return o->AddComponent<Marked>();
    }
    Camera* cam = nullptr;
    TargetMarkerDisplay* display = nullptr;
};

TEST_F(MarkerTest, BoxSurroundsTheProjectedPositionOfATargetInView) {
    Marked* t = Target({3, 1, 30});
    engine.Step();
    auto m = display->Markers();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0]->kind, MarkerKind::Box);
    // The expected centre comes from the same camera's projection, so the test does not depend on
    // the field of view.
    Vector3 sp = cam->WorldToScreenPoint({3, 1, 30});
    EXPECT_TRUE(m[0]->box.Contains({sp.x, sp.y}));
    EXPECT_NEAR(m[0]->box.x + m[0]->box.width / 2, sp.x, 1e-2);
    EXPECT_EQ(m[0]->color, (Color{0, 1, 0, 1}));
    // The distance from the origin is the square root of 9 + 1 + 900, about 30.17, which is shown
    // as whole metres.
    EXPECT_EQ(m[0]->distanceText, "30 m");
    // The link goes both ways: the target also points to the marker that the display gave it.
    EXPECT_EQ(t->indicator, m[0]);
}

TEST_F(MarkerTest, TargetBehindTheCameraGetsAnEdgeArrowPointingToItsSide) {
    Target({-20, 0, -30});  // behind, to the left
    engine.Step();
    auto m = display->Markers();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0]->kind, MarkerKind::Arrow);
    Vector2 p = m[0]->arrowPosition;
    // The arrow may sit on any of the four sides of the screen rectangle inset by
    // screenBoundOffset, within one pixel.
    bool onEdge =
        std::fabs(p.x - display->screenBoundOffset) < 1 || std::fabs(p.x - (1280 - display->screenBoundOffset)) < 1 ||
        std::fabs(p.y - display->screenBoundOffset) < 1 || std::fabs(p.y - (720 - display->screenBoundOffset)) < 1;
    EXPECT_TRUE(onEdge) << p.x << "," << p.y;
    // Perspective division mirrors points behind the camera, so using the raw projection would put
    // this arrow on the wrong side.
    EXPECT_LT(p.x, 640) << "a target to the left is indicated on the left";
}

TEST_F(MarkerTest, TurningAwayTurnsTheBoxIntoAnArrowAndFlagsChooseWhatIsShown) {
    Marked* t = Target({0, 0, 20});
    engine.Step();
    ASSERT_EQ(display->Markers().size(), 1u);
    EXPECT_EQ(display->Markers()[0]->kind, MarkerKind::Box);
    // Half a turn about the vertical axis makes the camera look along negative z, leaving the
    // target at z = 20 behind it.
    cam->transform()->SetEulerAngles({0, 180, 0});
    engine.Step();
    ASSERT_EQ(display->Markers().size(), 1u);
    EXPECT_EQ(display->Markers()[0]->kind, MarkerKind::Arrow);
    // The box flag is still set, but a box needs the target in view, so refusing the arrow leaves
    // no marker at all.
    t->arrow = false;
    engine.Step();
    EXPECT_TRUE(display->Markers().empty());
}

TEST_F(MarkerTest, DisablingOrDestroyingATargetRemovesItsMarker) {
    Marked* a = Target({0, 0, 20});
    Marked* b = Target({2, 0, 20});
    engine.Step();
    EXPECT_EQ(display->Markers().size(), 2u);
    a->SetEnabled(false);
    engine.Step();
    EXPECT_EQ(display->Markers().size(), 1u);
    // The target's pointer must be cleared along with the marker, or it would still refer to one
    // no longer shown for it.
    EXPECT_EQ(a->indicator, nullptr);
    Destroy(b);
    engine.Step();
    engine.Step();
    EXPECT_TRUE(display->Markers().empty());
    // An empty marker list could also mean that the target is merely hidden; the count shows that
    // its registration is gone too.
    EXPECT_EQ(display->registeredCount(), 0);
}

TEST_F(MarkerTest, ATargetEnabledWithoutADisplayNotifiesNobody) {
    // Deactivating the display's object must end its subscription at once, since the count is read
    // without a step in between.
    display->gameObject()->SetActive(false);
    EXPECT_EQ(TargetMarkerDisplay::TargetStateChanged.ListenerCount(), 0);
    Target({0, 0, 10});
    engine.Step();
    EXPECT_TRUE(log.Entries().empty());
}

// A target that announces itself through SetTargetState, whether or not a display listens.
class AnnouncedTarget final : public Component, public MarkerTarget {
    KORVATH_COMPONENT(AnnouncedTarget)
public:
    Color TargetColor() const override { return {1, 0, 0, 1}; }
    bool NeedBoxIndicator() const override { return true; }
    bool NeedArrowIndicator() const override { return true; }
    bool NeedDistanceText() const override { return false; }
    float GetDistanceFromCamera(Vector3 c) const override { return Vector3::Distance(transform()->position(), c); }
    const Component* MarkerComponent() const override { return this; }
    // There is no listener check here: the call is made even with no display active, so that one
    // starting later can still find this target.
    void OnEnable() override { TargetMarkerDisplay::SetTargetState(this, true); }
    void OnDisable() override { TargetMarkerDisplay::SetTargetState(this, false); }
};

// Three targets appear while no display listens, and two of them leave again by different routes,
// disabling and destruction. Only the one still shown may be picked up when the display starts.
TEST_F(MarkerTest, ADisplayThatStartsLaterMarksTheTargetsShownBeforeIt) {
    display->gameObject()->SetActive(false);
    auto make = [](const char* name, Vector3 p) {
        GameObject* o = GameObject::Create(name);
        o->transform()->SetPosition(p);
        return o->AddComponent<AnnouncedTarget>();
    };
    AnnouncedTarget* shown = make("shown", {0, 0, 20});
    AnnouncedTarget* hidden = make("hidden", {3, 0, 20});
    AnnouncedTarget* destroyed = make("destroyed", {-3, 0, 20});
    hidden->SetEnabled(false);
    // Immediate destruction removes the target before the next step, so the display must not meet
    // a stale pointer when it starts.
    DestroyImmediate(destroyed->gameObject());
    engine.Step();

    display->gameObject()->SetActive(true);
    engine.Step();
    EXPECT_EQ(display->registeredCount(), 1);
    auto m = display->Markers();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0]->target, shown);
    EXPECT_EQ(shown->indicator, m[0]);
    EXPECT_EQ(hidden->indicator, nullptr);

    // While it listens, the display follows the targets as before.
    hidden->SetEnabled(true);
    engine.Step();
    EXPECT_EQ(display->Markers().size(), 2u);
    shown->SetEnabled(false);
    engine.Step();
    EXPECT_EQ(display->Markers().size(), 1u);
}

// The target is neither disabled nor destroyed by the test itself, so unloading the scene has to
// clear the record of shown targets. Otherwise the new display would register an object from the
// old scene.
TEST_F(MarkerTest, TheShownTargetsOfAnUnloadedSceneAreForgotten) {
    display->gameObject()->SetActive(false);
    GameObject::Create("old")->AddComponent<AnnouncedTarget>();
    engine.UnloadScene();
    // The test builds its own canvas and display after the unload and does not use the fixture's
    // display pointer again.
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    auto* fresh = GameObject::Create("Markers", canvas->transform())->AddComponent<TargetMarkerDisplay>();
    engine.Step();
    EXPECT_EQ(fresh->registeredCount(), 0);
}

class JoystickTest : public korvath::test::EngineTest {
protected:
    void SetUp() override {
        // With this width the left half, where the stick accepts presses, ends at x = 640.
        Screen::SetSize(1280, 720);
        GameObject* canvas = GameObject::Create("Canvas");
        canvas->AddComponent<Canvas>();
        stick = GameObject::Create("Joystick", canvas->transform())->AddComponent<FloatingJoystick>();
    }
    FloatingJoystick* stick = nullptr;
};

TEST_F(JoystickTest, AppearsWhereTheFingerGoesDownOnTheLeftHalfAndReportsTheDrag) {
    auto& in = engine.GetSubsystem<InputSystem>();
    in.TouchDown(1, {300, 300});
    engine.Step();
    EXPECT_TRUE(stick->isHeld());
    EXPECT_EQ(stick->origin(), (Vector2{300, 300}));
    // The origin is the press point itself, so there is no deflection until the finger moves.
    EXPECT_FLOAT_EQ(stick->Horizontal(), 0);
    in.TouchMove(1, {340, 280});  // range 80 px: half right, a quarter down
    engine.Step();
    EXPECT_NEAR(stick->Horizontal(), 0.5f, 1e-4);
    EXPECT_NEAR(stick->Vertical(), -0.25f, 1e-4);
    in.TouchMove(1, {300, 600});  // far beyond the range: clamped to the unit circle
    engine.Step();
    // The drag is 300 px, or 3.75 times the range, and is cut to length 1 with its direction kept.
    EXPECT_NEAR(stick->Vertical(), 1.0f, 1e-4);
    EXPECT_NEAR(stick->Horizontal(), 0.0f, 1e-4);
    in.TouchUp(1, {300, 600});
    engine.Step();
    EXPECT_FALSE(stick->isHeld());
    EXPECT_EQ(stick->Direction(), (Vector2{}));
}

TEST_F(JoystickTest, IgnoresPressesOnTheRightHalfAndWorksWithTheMouse) {
    auto& in = engine.GetSubsystem<InputSystem>();
    in.TouchDown(2, {1000, 300});
    engine.Step();
    // This 80 px drag would read as full right if the press had been accepted, so zero shows that
    // it was ignored.
    in.TouchMove(2, {1080, 300});
    engine.Step();
    EXPECT_FALSE(stick->isHeld());
    EXPECT_FLOAT_EQ(stick->Horizontal(), 0);
    // The touch is lifted before the mouse part begins, so the two pointers do not overlap.
    in.TouchUp(2, {1080, 300});

    in.MouseMoveTo({200, 200});
    in.MouseButtonDown(0);
    engine.Step();
    // Moving 80 px left of the press point is the whole range, hence -1.
    in.MouseMoveTo({120, 200});
    engine.Step();
    EXPECT_NEAR(stick->Horizontal(), -1.0f, 1e-4);
    in.MouseButtonUp(0);
    engine.Step();
    EXPECT_FLOAT_EQ(stick->Horizontal(), 0);
}

TEST_F(JoystickTest, GamepadLeftStickDrivesItAndHidingTheObjectZeroesIt) {
    auto& in = engine.GetSubsystem<InputSystem>();
    // Axis 0 is read as horizontal and axis 1 as vertical, both passed on unscaled while no
    // pointer is down.
    in.GamepadAxis(0, 0.6f);
    in.GamepadAxis(1, -0.3f);
    engine.Step();
    EXPECT_NEAR(stick->Horizontal(), 0.6f, 1e-4);
    EXPECT_NEAR(stick->Vertical(), -0.3f, 1e-4);
    stick->gameObject()->SetActive(false);
    // No step comes after hiding, so the stick must read zero straight away and not only after its
    // next update, although the gamepad axis is still deflected.
    EXPECT_FLOAT_EQ(stick->Horizontal(), 0);
}

TEST_F(JoystickTest, WasdAndArrowKeysDriveItWhenNoPointerHoldsIt) {
    auto& in = engine.GetSubsystem<InputSystem>();
    struct Case {
        KeyCode key;
        Vector2 direction;
    };
    const Case cases[] = {{KeyCode::W, {0, 1}}, {KeyCode::S, {0, -1}},      {KeyCode::A, {-1, 0}},
                          {KeyCode::D, {1, 0}}, {KeyCode::UpArrow, {0, 1}}, {KeyCode::LeftArrow, {-1, 0}}};
    for (const Case& c : cases) {
        in.KeyDown(c.key);
        // A whole second, both after the press and after the release, lets an axis that changes
        // gradually settle before it is compared.
        engine.RunSeconds(1.0f);
        EXPECT_NEAR(stick->Horizontal(), c.direction.x, 1e-4) << KeyName(c.key);
        EXPECT_NEAR(stick->Vertical(), c.direction.y, 1e-4) << KeyName(c.key);
        // Each key is released before the next case, or opposite directions such as W and S would
        // mix.
        in.KeyUp(c.key);
        engine.RunSeconds(1.0f);
        EXPECT_FLOAT_EQ(stick->Horizontal(), 0) << KeyName(c.key);
        EXPECT_FLOAT_EQ(stick->Vertical(), 0) << KeyName(c.key);
    }
    // Two keys at once stay within the unit circle.
    in.KeyDown(KeyCode::W);
    in.KeyDown(KeyCode::D);
    engine.RunSeconds(1.0f);
    // Two full axes would give a length of about 1.41. Scaled back to 1, each is about 0.71, which
    // is why the horizontal part still exceeds 0.5.
    EXPECT_NEAR(stick->Direction().Magnitude(), 1.0f, 1e-4);
    EXPECT_GT(stick->Horizontal(), 0.5f);
}

}  // namespace

#include "support/AuthoredFields.h"

namespace {
using UiFields = korvath::test::EngineTest;

// A value equal to the field's default would hide a lost copy, so the values listed here need to
// differ from the defaults. A field missing from the list is not checked.
TEST_F(UiFields, EveryAuthoredFieldOfTheMarkerDisplaySurvivesInstantiate) {
    using D = engine::TargetMarkerDisplay;
    using korvath::test::Field;
    // The class is named explicitly in Field because a pointer to an inherited member has the base
    // class's type, from which the display type could not be deduced.
    korvath::test::ExpectAuthoredFieldsSurviveInstantiate<D>({
        Field<D>("boxSize", &D::boxSize, 48.0f),
        Field<D>("minBoxSize", &D::minBoxSize, 12.0f),
        Field<D>("maxBoxSize", &D::maxBoxSize, 200.0f),
        Field<D>("screenBoundOffset", &D::screenBoundOffset, 16.0f),
        Field<D>("anchorMin", &D::anchorMin, engine::Vector2{0.1f, 0.2f}),
        Field<D>("anchorMax", &D::anchorMax, engine::Vector2{0.8f, 0.9f}),
        Field<D>("anchoredPosition", &D::anchoredPosition, engine::Vector2{5, -7}),
        Field<D>("sizeDelta", &D::sizeDelta, engine::Vector2{-20, 30}),
        Field<D>("pivot", &D::pivot, engine::Vector2{0, 1}),
        Field<D>("raycastTarget", &D::raycastTarget, true),
        Field<D>("alphaMultiplier", &D::alphaMultiplier, 0.5f),
    });
}
}  // namespace
