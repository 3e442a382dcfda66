// The small menu behaviours and their timings on the virtual clock (60 frames per second).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/app/Application.h"
#include "engine/core/Core.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "services/MenuWidgets.h"

namespace korvath {
namespace {

using namespace engine;

class WidgetsTest : public test::EngineTest {
protected:
    void SetUp() override { canvas = GameObject::Create("Canvas")->AddComponent<Canvas>(); }
    // Puts each widget on its own child of the canvas. Behaviours that belong to the same widget
    // are then added through its gameObject().
    template <class W>
    W* Make(const char* name) {
        return GameObject::Create(name, canvas->transform())->AddComponent<W>();
    }
    Canvas* canvas = nullptr;
};

TEST_F(WidgetsTest, ACoolDownButtonTakesNoPressesForTwoSeconds) {
    Button* button = Make<Button>("Button");
    Image* filler = Make<Image>("Filler");
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    auto* cool =
        button->gameObject()->AddComponent<ButtonPressBehaviour>([&](ButtonPressBehaviour& b) { b.filler = filler; });
    engine.Step();
    cool->Fire();
    // Firing empties the filler at once, before any frame has run.
    EXPECT_FLOAT_EQ(filler->fillAmount(), 0.0f);
    int frames = 0;
    // The limit of 1000 frames turns a button that never recovers into a failed check instead of
    // an endless loop.
    while (!button->raycastTarget && frames < 1000) {
        engine.Step();
        ++frames;
    }
    // 1/120 of fill per frame: 120 frames to refill, and the frame after it takes presses again.
    EXPECT_GE(frames, 120);
    EXPECT_LE(frames, 122);
    EXPECT_FLOAT_EQ(filler->fillAmount(), 1.0f);
}

TEST_F(WidgetsTest, TheCircularFillLoopsEveryTwoSecondsAndReadsOneHundredAsItPassesOne) {
    Image* image = Make<Image>("Circle");
    image->type = ImageType::Filled;
    Text* label = Make<Text>("Percent");
    auto* circle = image->gameObject()->AddComponent<CircleSlider>([&](CircleSlider& c) { c.progress = label; });
    std::vector<int> wraps;
    bool sawHundred = false;
    // Two loops of about 121 frames need some 242, so 250 frames are enough for the two wraps
    // compared below.
    for (int f = 1; f <= 250; ++f) {
        float before = circle->time;
        engine.Step();
        // Time falls from one frame to the next only when the loop wraps. The label has to be read
        // right here, because the next step already shows the new loop.
        if (circle->time < before) {
            wraps.push_back(f);
            sawHundred = sawHundred || label->text == "100%";
            // The next frame starts again from the beginning.
            engine.Step();
            // Counts the extra step above, so the recorded frame numbers stay true.
            ++f;
            // The fill grows by 1/120, about 0.008, per frame. Staying under 0.02 means the loop
            // restarted from zero rather than carrying on.
            EXPECT_LT(image->fillAmount(), 0.02f);
        }
    }
    ASSERT_GE(wraps.size(), 2u);
    EXPECT_TRUE(sawHundred);
    EXPECT_NEAR(wraps[1] - wraps[0], 121, 1) << "a loop is two seconds, plus the frame that wraps";
}

TEST_F(WidgetsTest, ARunOnceBarStopsAfterTheFirstFrameOverOne) {
    Slider* slider = Make<Slider>("Bar");
    auto* run = slider->gameObject()->AddComponent<SliderRunTo1>();
    int frames = 0;
    while (run->b && frames < 1000) {
        engine.Step();
        ++frames;
    }
    // Two seconds are 120 frames, and one more takes the time over one. The tolerance allows for
    // rounding in the summed frame times.
    EXPECT_NEAR(frames, 121, 1);
    EXPECT_FLOAT_EQ(slider->value(), 1.0f);
    EXPECT_FLOAT_EQ(run->time, 0.0f);
    // Longer than a whole run on purpose: a bar that had started again would be midway through its
    // second run by now, and its time would not be zero.
    engine.RunSeconds(3);
    EXPECT_FALSE(run->b) << "it never restarts on its own";
    EXPECT_FLOAT_EQ(run->time, 0.0f);
}

TEST_F(WidgetsTest, TheActionBarShowsItsAnimatorWhenItsRunEnds) {
    Slider* slider = Make<Slider>("Bar");
    Text* wave = Make<Text>("Wave");
    auto* anim =
        wave->gameObject()->AddComponent<Animator>([](Animator& a) { a.states = {Animator::BlinkState(1.0f)}; });
    anim->states.back().name = "Circle wave";
    // Hidden beforehand, so that finding it active at the end shows the action was carried out.
    wave->gameObject()->SetActive(false);
    auto* run = slider->gameObject()->AddComponent<SliderRunTo1Action>([&](SliderRunTo1Action& r) {
        r.slider = slider;
        r.animm = anim;
    });
    // The run lasts two seconds, so the bar is about three quarters full here. The 0.6 seconds
    // further down bring the total to 2.1, just past its end.
    engine.RunSeconds(1.5f);
    EXPECT_LT(slider->value(), 1.0f);
    EXPECT_FALSE(wave->gameObject()->activeSelf());
    engine.RunSeconds(0.6f);
    EXPECT_FALSE(run->b);
    EXPECT_TRUE(wave->gameObject()->activeSelf());
}

TEST_F(WidgetsTest, PercentagesRoundHalvesToEven) {
    Text* label = Make<Text>("Percent");
    auto* pass = label->gameObject()->AddComponent<SliderValuePass>();
    engine.Step();
    struct Case {
        float value;
        const char* text;
    } cases[] = {{0.125f, "12%"}, {0.135f, "14%"}, {0.5f, "50%"}, {0.994f, "99%"}, {1.0f, "100%"}, {0.0f, "0%"}};
    for (const Case& k : cases) {
        pass->UpdateProgress(k.value);
        EXPECT_EQ(label->text, k.text) << k.value;
    }
}

TEST_F(WidgetsTest, TheSelectorWrapsBothWays) {
    std::vector<Ref<GameObject>> list;
    for (const char* n : {"A", "B", "C"}) list.push_back(GameObject::Create(n));
    auto* sel = GameObject::Create("Selector")->AddComponent<UIButton_ShowNext>([&](UIButton_ShowNext& s) {
        s.GameObjectsList = list;
    });
    engine.Step();
    // Joins the names of all active objects, so two shown at once would read "AB" and fail the
    // comparison.
    auto shown = [&] {
        std::string r;
        for (auto& o : list)
            if (o->activeSelf()) r += o->name;
        return r;
    };
    EXPECT_EQ(shown(), "A");
    // Going back from index 0 lands on the last entry, and going forward from index 2 lands on the
    // first.
    sel->SelectPreviousGameObject();
    EXPECT_EQ(shown(), "C");
    sel->SelectNextGameObject();
    EXPECT_EQ(shown(), "A");
    sel->SelectGameObject(2);
    sel->SelectNextGameObject();
    EXPECT_EQ(shown(), "A");
    EXPECT_EQ(sel->shownGameObjectIndex, 0);
}

TEST_F(WidgetsTest, PanelTogglesSwitchPanelsOnlyWhenSwitchedOn) {
    Toggle* mine = Make<Toggle>("Mine");
    Toggle* other = Make<Toggle>("Other");
    Text* label = Make<Text>("Label");
    GameObject* myPanel = GameObject::Create("My Panel");
    GameObject* otherPanel = GameObject::Create("Other Panel");
    myPanel->SetActive(false);
    mine->gameObject()->AddComponent<ToggleChangeTextColor>([&](ToggleChangeTextColor& t) {
        t.label = label;
        t.toggle = mine;
        t.otherToggle = other;
        t.myPanel = myPanel;
        t.otherPanel = otherPanel;
    });
    // The other toggle is on beforehand, so switching on the first one has something to switch
    // off.
    other->SetIsOn(true);
    engine.Step();
    // No frame runs between this call and the checks: colour, other toggle and panels change
    // within SetIsOn itself.
    mine->SetIsOn(true);
    EXPECT_EQ(label->color, Color(1, 1, 1, 1));
    EXPECT_FALSE(other->isOn());
    EXPECT_TRUE(myPanel->activeSelf());
    EXPECT_FALSE(otherPanel->activeSelf());
    // Both panels are now active, so a change to either one when the toggle goes off would show.
    otherPanel->SetActive(true);
    mine->SetIsOn(false);
    // The colour of a label whose toggle is off is 92, 134 and 145 in 255ths.
    EXPECT_NEAR(label->color.r, 0.36078432f, 1e-6f);
    EXPECT_NEAR(label->color.g, 0.5254902f, 1e-6f);
    EXPECT_NEAR(label->color.b, 0.5686275f, 1e-6f);
    EXPECT_TRUE(myPanel->activeSelf()) << "switching off leaves the panels alone";
    EXPECT_TRUE(otherPanel->activeSelf());
}

TEST_F(WidgetsTest, TheOrientationMenuStartsHiddenAndTogglesBack) {
    // Must come before the menu is created, which reads the current orientation to decide which
    // toggle is on.
    Screen::SetOrientation(ScreenOrientation::LandscapeRight);
    std::vector<Toggle*> toggles;
    // The menu is handed no pointers to these toggles, so their names matter. Their order is that
    // of the expected lists below.
    for (const char* n : {"LandscapeLeft", "LandscapeRight", "PortraitUp", "PortraitDown"})
        toggles.push_back(Make<Toggle>(n));
    GameObject::Create("EditorWarningMessage");
    auto* menu = GameObject::Create("Orientation")->AddComponent<DeviceScreenOrientation>();
    std::vector<bool> on;
    for (auto* t : toggles) on.push_back(t->isOn());
    // No frame has run yet: the toggles are set and hidden as soon as the component is added.
    EXPECT_EQ(on, (std::vector<bool>{false, true, false, false}));
    for (auto* t : toggles) EXPECT_FALSE(t->gameObject()->activeSelf());
    EXPECT_EQ(GameObject::Find("EditorWarningMessage"), nullptr);
    toggles[2]->gameObject()->SetActive(true);  // one shown by hand: each flips on its own
    menu->GUI_ToggleOrientationMenu();
    std::vector<bool> shown;
    for (auto* t : toggles) shown.push_back(t->gameObject()->activeSelf());
    EXPECT_EQ(shown, (std::vector<bool>{true, true, false, true}));
    menu->GUI_ToggleOrientationMenu();
    shown.clear();
    for (auto* t : toggles) shown.push_back(t->gameObject()->activeSelf());
    EXPECT_EQ(shown, (std::vector<bool>{false, false, true, false}));
    menu->GUI_SetScreenOrientation_PortraitDown();
    EXPECT_EQ(Screen::orientation(), ScreenOrientation::PortraitUpsideDown);
    // The screen orientation is static, so the upside-down setting would otherwise outlast this
    // test.
    Screen::SetOrientation(ScreenOrientation::LandscapeLeft);
}

TEST_F(WidgetsTest, TheBackKeyQuitsAndTheSpinnerTurnsAboutZ) {
    auto* spin = GameObject::Create("Spinner")->AddComponent<JustRotate>();
    GameObject::Create("Quit")->AddComponent<Quit>();
    engine.RunSeconds(1.0f);
    // The spinner turns ten degrees in a second, or about 0.17 per frame. The tolerance therefore
    // allows for one frame more or less.
    EXPECT_NEAR(spin->transform()->localEulerAngles().z, 10.0f, 0.2f);
    EXPECT_NEAR(spin->transform()->localEulerAngles().x, 0.0f, 1e-3f);
    EXPECT_FALSE(engine.quitRequested());
    engine.GetSubsystem<InputSystem>().TapKey(KeyCode::Escape);
    engine.Step();
    EXPECT_TRUE(engine.quitRequested());
}

}  // namespace
}  // namespace korvath
