// Widgets as a player and a scene designer meet them: clicks through the pointer routing and
// from code, the interactable flag, slider ranges, toggles set without events, fill amounts,
// anchoring at several window sizes, the blinking animator and the immediate-mode label.
#include <gtest/gtest.h>

#include <functional>

#include "engine/app/Application.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Core.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GUI.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiSystem.h"
#include "support/EngineFixture.h"

namespace {

using namespace engine;

// These tests build widgets under one canvas, act on them by touch, mouse or direct calls, step
// the engine and check values, events, rectangles or sound. PointerLog counts the pointer events
// that reach an object, so a test can tell a delivered press from a click. WidgetTest supplies the
// canvas, a maker that configures a widget as it is added, and a tap spread over two frames.
// Touches and clicks need a step to act, while Press and the setters are checked straight after
// the call.
class PointerLog final : public Component {
    KORVATH_COMPONENT(PointerLog)
public:
    int downs = 0, ups = 0;
    void OnPointerDown(const PointerEventData&) override { ++downs; }
    void OnPointerUp(const PointerEventData&) override { ++ups; }
};

class WidgetTest : public korvath::test::EngineTest {
protected:
    void SetUp() override {
        // At a height of 720 the canvas scale is 1, so sizes and offsets in the tests equal screen
        // pixels and the middle is (640, 360).
        Screen::SetSize(1280, 720);
        canvas = GameObject::Create("Canvas");
        canvas->AddComponent<Canvas>();
    }
    // The layout test finishes at 800 by 1280, and the size is set through a static call, so it is
    // put back for whichever test runs next.
    void TearDown() override { Screen::SetSize(1280, 720); }
    template <class W>
    W* Make(const char* name, Vector2 anchor, Vector2 pos, Vector2 size, GameObject* parent = nullptr) {
        // Without a parent the widget hangs directly under the canvas. The pivot is left at its
        // default, and tests that depend on a corner pivot set it themselves.
        GameObject* o = GameObject::Create(name, (parent ? parent : canvas)->transform());
        return o->AddComponent<W>([&](W& w) {
            w.SetAnchor(anchor);
            w.anchoredPosition = pos;
            w.sizeDelta = size;
        });
    }
    static Vector2 Centre(const UIElement* e) {
        Rect r = e->ScreenRect();
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    // A finger tap through the input system, as a player's press and release over two frames.
    void Tap(Vector2 p) {
        auto& in = engine.GetSubsystem<InputSystem>();
        in.TouchDown(5, p);
        // This step separates press from release. The test for quick presses skips it on purpose
        // to put both in one frame.
        engine.Step();
        in.TouchUp(5, p);
        engine.Step();
    }
    GameObject* canvas = nullptr;
};

TEST_F(WidgetTest, TappingAButtonClicksItAndReachesPointerHandlersOnItsObject) {
    auto* b = Make<Button>("Fire", {1, 0}, {-100, 100}, {200, 100});
    auto* handlers = b->gameObject()->AddComponent<PointerLog>();
    int clicks = 0;
    b->onClick.AddListener([&] { ++clicks; });
    Tap(Centre(b));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(handlers->downs, 1);
    EXPECT_EQ(handlers->ups, 1);

    // A tap elsewhere reaches nothing.
    Tap({10, 700});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(handlers->downs, 1);
}

TEST_F(WidgetTest, AQuickPressReleasedWithinOneFrameClicksButtonsAndToggles) {
    auto* b = Make<Button>("Fire", {1, 0}, {-100, 100}, {200, 100});
    auto* t = Make<Toggle>("Night", {0, 1}, {100, -100}, {200, 40});
    int clicks = 0;
    b->onClick.AddListener([&] { ++clicks; });
    auto& in = engine.GetSubsystem<InputSystem>();
    struct Case {
        const char* name;
        std::function<void(Vector2)> tap;
    };
    // Each case queues press and release with no step between them, so a widget that only looked
    // at whether the pointer is down at frame time would miss the tap.
    std::vector<Case> cases = {
        {"finger",
         [&](Vector2 p) {
             in.TouchDown(7, p);
             in.TouchUp(7, p);
         }},
        {"mouse",
         [&](Vector2 p) {
             in.MouseMoveTo(p);
             in.MouseButtonDown(0);
             in.MouseButtonUp(0);
         }},
    };
    int round = 0;
    for (auto& c : cases) {
        ++round;
        c.tap(Centre(b));
        engine.Step();
        engine.Step();
        EXPECT_EQ(clicks, round) << c.name;
        c.tap(Centre(t));
        engine.Step();
        engine.Step();
        // The toggle flips once per round: the finger turns it on in round 1 and the mouse turns
        // it off in round 2, so odd rounds expect on.
        EXPECT_EQ(t->isOn(), round % 2 == 1) << c.name;
    }
}

TEST_F(WidgetTest, ButtonsAndTogglesClickAudiblyOnlyWhenTheyAct) {
    auto* b = Make<Button>("Play", {0.5f, 0.5f}, {0, 100}, {200, 80});
    auto* t = Make<Toggle>("Sound", {0.5f, 0.5f}, {0, -100}, {200, 40});
    AudioMixer& mixer = engine.GetSubsystem<AudioSystem>().mixer();
    EXPECT_EQ(mixer.VoiceCount(), 0);
    Tap(Centre(b));
    EXPECT_EQ(mixer.VoiceCount(), 1) << "the click of a button";
    engine.RunSeconds(0.2f);  // the click is 0.05 s long
    EXPECT_EQ(mixer.VoiceCount(), 0);
    // Pressing from code has to sound like a tap does, with no pointer involved.
    t->Press();
    EXPECT_EQ(mixer.VoiceCount(), 1) << "the click of a toggle";
    engine.RunSeconds(0.2f);
    b->interactable = false;
    Tap(Centre(b));
    Tap({5, 5});  // nothing there
    EXPECT_EQ(mixer.VoiceCount(), 0) << "a press that does nothing is silent";
}

TEST_F(WidgetTest, PressFromCodeActsAsAClickAndRespectsInteractable) {
    auto* b = Make<Button>("Buy", {0.5f, 0.5f}, {}, {200, 80});
    auto* handlers = b->gameObject()->AddComponent<PointerLog>();
    int clicks = 0;
    b->onClick.AddListener([&] { ++clicks; });
    EXPECT_TRUE(b->Press());
    EXPECT_EQ(clicks, 1);
    // Press also runs the pointer handlers on the button's object, not just the click listeners.
    EXPECT_EQ(handlers->downs, 1);

    b->interactable = false;
    EXPECT_FALSE(b->Press());
    Tap(Centre(b));
    EXPECT_EQ(clicks, 1);

    b->interactable = true;
    // The button is interactable again here, so the refusal comes from its inactive object alone.
    b->gameObject()->SetActive(false);
    EXPECT_FALSE(b->Press());
    EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetTest, TheTopmostWidgetTakesThePressAndRaycastTargetOffLetsItThrough) {
    // Both widgets are centred on the tapped point, and the image, made later, covers only the
    // middle 100 by 100 of the button.
    auto* under = Make<Button>("Under", {0.5f, 0.5f}, {}, {300, 300});
    auto* over = Make<Image>("Over", {0.5f, 0.5f}, {}, {100, 100});
    int clicks = 0;
    under->onClick.AddListener([&] { ++clicks; });
    Tap({640, 360});
    EXPECT_EQ(clicks, 0) << "the image drawn on top takes the press";
    over->raycastTarget = false;
    Tap({640, 360});
    EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetTest, SliderKeepsItsValueInRangeAndRaisesChangesOnlyWhenAsked) {
    auto* s = Make<Slider>("Sensitivity", {0.5f, 0.5f}, {}, {400, 20});
    std::vector<float> seen;
    s->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
    // Raising the minimum to 1 lifts the value and raises the first event. Then 25 is clamped to
    // 10 and -3 to 1, giving 1, 10, 1; the quiet set to 7 and the repeated 7 add nothing.
    s->SetMinValue(1);
    s->SetMaxValue(10);
    s->SetValue(25);
    EXPECT_FLOAT_EQ(s->value(), 10);
    s->SetValue(-3);
    EXPECT_FLOAT_EQ(s->value(), 1);
    s->SetValueWithoutNotify(7);
    EXPECT_FLOAT_EQ(s->value(), 7);
    s->SetValue(7);  // unchanged: no event
    EXPECT_EQ(seen, (std::vector<float>{1, 10, 1}));

    // Health-bar use: the value minus 3 stops at the minimum 0.
    s->SetMinValue(0);
    s->SetValueWithoutNotify(2);
    s->SetValue(s->value() - 3);
    EXPECT_FLOAT_EQ(s->value(), 0);

    s->wholeNumbers = true;
    // Whole numbers round to the nearest, so 4.6 gives 5 where cutting off the fraction would give
    // 4.
    s->SetValue(4.6f);
    EXPECT_FLOAT_EQ(s->value(), 5);
}

TEST_F(WidgetTest, DraggingASliderSetsTheValueFromThePointer) {
    auto* s = Make<Slider>("Volume", {0.5f, 0.5f}, {}, {400, 20});
    s->SetMaxValue(10);
    Rect r = s->ScreenRect();
    auto& in = engine.GetSubsystem<InputSystem>();
    // The value follows the pointer's share of the width: a quarter of the way along a range of 0
    // to 10 is 2.5, and nine tenths is 9.
    in.TouchDown(1, {r.x + r.width * 0.25f, r.y + 10});
    engine.Step();
    EXPECT_NEAR(s->value(), 2.5f, 1e-3);
    in.TouchMove(1, {r.x + r.width * 0.9f, r.y + 10});
    engine.Step();
    EXPECT_NEAR(s->value(), 9.0f, 1e-3);
    in.TouchUp(1, {r.x + r.width * 0.9f, r.y + 10});
    engine.Step();
}

TEST_F(WidgetTest, ToggleClicksFlipAndRaiseWhileSetWithoutNotifyStaysQuiet) {
    auto* t = Make<Toggle>("Night", {0.5f, 0.5f}, {}, {200, 40});
    std::vector<bool> seen;
    t->onValueChanged.AddListener([&](bool v) { seen.push_back(v); });
    Tap(Centre(t));
    EXPECT_TRUE(t->isOn());
    t->SetIsOnWithoutNotify(false);
    EXPECT_FALSE(t->isOn());
    // The quiet reset to off makes this press turn the toggle on again, so both recorded events
    // are true and no false appears between them.
    EXPECT_TRUE(t->Press());
    t->SetIsOn(true);  // already on: nothing raised
    EXPECT_EQ(seen, (std::vector<bool>{true, true}));
    t->interactable = false;
    EXPECT_FALSE(t->Press());
    EXPECT_TRUE(t->isOn());
}

TEST_F(WidgetTest, ImageFillAmountStaysWithinZeroAndOne) {
    auto* img = Make<Image>("Cooldown", {0.5f, 0.5f}, {}, {64, 64});
    // NaN is listed because every ordering comparison with it is false, so a plain clamp would
    // pass it through; it has to become 0.
    for (auto [in, out] :
         std::vector<std::pair<float, float>>{{0.4f, 0.4f}, {1.7f, 1}, {-0.2f, 0}, {std::nanf(""), 0}}) {
        img->SetFillAmount(in);
        EXPECT_FLOAT_EQ(img->fillAmount(), out) << in;
    }
}

TEST_F(WidgetTest, AnchoredLayoutFollowsTheWindowSize) {
    auto* corner = Make<Button>("Corner", {1, 0}, {-20, 20}, {200, 100});
    // With pivot and anchor both at the bottom right, the offset (-20, 20) is the gap between the
    // button's own corner and the window's.
    corner->pivot = {1, 0};
    auto* bar = GameObject::Create("Bar", canvas->transform())->AddComponent<Image>([](Image& i) { i.Stretch(10); });
    // The scale follows height alone. At 1920 by 1080 it is 1.5, so the 20 unit margin becomes 30
    // pixels and the right edge lies at 1890; the tall 800 by 1280 window scales by about 1.78
    // despite being narrower.
    for (auto [w, h] : std::vector<std::pair<int, int>>{{1280, 720}, {1920, 1080}, {640, 360}, {800, 1280}}) {
        Screen::SetSize(w, h);
        float s = canvas->GetComponent<Canvas>()->scaleFactor();
        EXPECT_NEAR(s, h / 720.0f, 1e-4);
        Rect r = corner->ScreenRect();
        EXPECT_NEAR(r.x + r.width, w - 20 * s, 1e-2) << w << "x" << h;
        EXPECT_NEAR(r.y, 20 * s, 1e-2);
        EXPECT_NEAR(r.width, 200 * s, 1e-2);
        Rect b = bar->ScreenRect();
        EXPECT_NEAR(b.x, 10 * s, 1e-2);
        EXPECT_NEAR(b.width, w - 20 * s, 1e-2);
    }
}

TEST_F(WidgetTest, ChildWidgetsArePlacedInTheirParentsRectangle) {
    // The panel runs from (100, 100) to (500, 300), so a label pinned to its top right corner must
    // end exactly there.
    auto* panel = Make<Image>("Panel", {0, 0}, {100, 100}, {400, 200});
    panel->pivot = {0, 0};
    auto* label = Make<Text>("Label", {1, 1}, {0, 0}, {50, 20}, panel->gameObject());
    label->pivot = {1, 1};
    Rect r = label->ScreenRect();
    EXPECT_NEAR(r.x + r.width, 500, 1e-3);
    EXPECT_NEAR(r.y + r.height, 300, 1e-3);
}

TEST_F(WidgetTest, BlinkingAnimatorHidesAndShowsWidgetsAndRestoresThemWhenDisabled) {
    auto* bar = Make<Slider>("Health", {0.5f, 0.5f}, {}, {300, 20});
    auto* fill = Make<Image>("Fill", {0.5f, 0.5f}, {}, {300, 20}, bar->gameObject());
    auto* anim = bar->gameObject()->AddComponent<Animator>([](Animator& a) {
        a.states = {Animator::BlinkState(2.0f)};  // half a second per cycle
        // Disabled from the start, the animator must leave the bar drawn even after a full blink
        // cycle has passed.
        a.SetEnabled(false);
    });
    engine.RunSeconds(0.5f);
    EXPECT_TRUE(bar->IsDrawn());
    anim->SetEnabled(true);
    int hidden = 0, shown = 0;
    for (int i = 0; i < 60; ++i) {
        engine.Step();
        (fill->IsDrawn() ? shown : hidden)++;
        // The fill is a child without an animator of its own, so it must vanish and return in the
        // same frames as the bar.
        EXPECT_EQ(fill->IsDrawn(), bar->IsDrawn());
    }
    // An even blink would split the 60 frames 30 and 30; asking for more than 20 of each leaves
    // room for where the cycle starts.
    EXPECT_GT(hidden, 20);
    EXPECT_GT(shown, 20);
    // The blink may stop in either phase, so disabling has to bring both widgets back even from a
    // hidden one.
    anim->SetEnabled(false);
    EXPECT_TRUE(bar->IsDrawn());
    EXPECT_TRUE(fill->IsDrawn());
}

TEST_F(WidgetTest, AnimatorPlaysNamedStatesAndWarnsAboutUnknownOnes) {
    GameObject* rotor = GameObject::Create("Rotor");
    auto* a = rotor->AddComponent<Animator>([](Animator& x) {
        // Idle comes first and plays without being asked for, so the rotor stays still until Play
        // names Spin.
        x.states = {{"Idle", AnimatorMotion::None}, Animator::SpinState(90)};
    });
    engine.RunSeconds(1.0f);
    EXPECT_NEAR(Quaternion::Angle(rotor->transform()->localRotation(), Quaternion::Identity()), 0, 1e-3);
    a->Play("Spin");
    engine.RunSeconds(1.0f);
    // One second at 90 degrees per second gives 90; the 2 degree tolerance absorbs a frame's worth
    // of difference.
    EXPECT_NEAR(Quaternion::Angle(rotor->transform()->localRotation(), Quaternion::Identity()), 90, 2.0);
    // An unknown name leaves the current state playing and logs a warning naming the object and
    // the state.
    a->Play("Fly");
    EXPECT_EQ(a->currentState(), "Spin");
    EXPECT_TRUE(log.Contains("Animator on 'Rotor' has no state 'Fly'", LogLevel::Warning));
}

// Draws the same fixed label each time its OnGUI runs, so the number of recorded labels shows how
// often it ran.
class Overlay final : public Component, public GuiDrawer {
    KORVATH_COMPONENT(Overlay)
public:
    void OnGUI() override { GUI::Label({0, 0, 200, 20}, "Time: 1.00"); }
};

TEST_F(WidgetTest, ImmediateModeLabelsAreRecordedEachFrameWhileTheirComponentIsEnabled) {
    auto* o = GameObject::Create("Hud")->AddComponent<Overlay>();
    engine.Step();
    ASSERT_EQ(GUI::labels().size(), 1u);
    EXPECT_EQ(GUI::labels()[0].text, "Time: 1.00");
    o->SetEnabled(false);
    // The list holds one frame's labels and does not pile up, so a step with the component
    // disabled leaves it empty.
    engine.Step();
    EXPECT_TRUE(GUI::labels().empty());
}

}  // namespace
