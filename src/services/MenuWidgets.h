#pragma once
// Small menu behaviours: the orientation menu, a cool-down button, the back-key quit, a circular
// progress fill, a spinner, run-once progress bars, a percentage label, a pair of panel toggles,
// a next/previous selector, and the toast line. Their operations are bound to widgets.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Animator;
class GameObject;
class Image;
class Slider;
class Text;
class Toggle;
class UIElement;
}  // namespace engine

namespace korvath {

/// Four toggles ("LandscapeLeft", "LandscapeRight", "PortraitUp", "PortraitDown", found by name)
/// that choose the screen orientation; the menu shows and hides them.
class DeviceScreenOrientation final : public engine::Component {
    KORVATH_COMPONENT(DeviceScreenOrientation)
public:
    void Awake() override;
    void GUI_ToggleOrientationMenu();
    void GUI_SetScreenOrientation_LandscapeLeft();
    void GUI_SetScreenOrientation_LandscapeRight();
    void GUI_SetScreenOrientation_PortraitUp();
    void GUI_SetScreenOrientation_PortraitDown();
    bool ReceivesUpdates() const override { return false; }
    KORVATH_METHODS(
        DeviceScreenOrientation, {"GUI_ToggleOrientationMenu", &DeviceScreenOrientation::GUI_ToggleOrientationMenu},
        {"GUI_SetScreenOrientation_LandscapeLeft", &DeviceScreenOrientation::GUI_SetScreenOrientation_LandscapeLeft},
        {"GUI_SetScreenOrientation_LandscapeRight", &DeviceScreenOrientation::GUI_SetScreenOrientation_LandscapeRight},
        {"GUI_SetScreenOrientation_PortraitUp", &DeviceScreenOrientation::GUI_SetScreenOrientation_PortraitUp},
        {"GUI_SetScreenOrientation_PortraitDown", &DeviceScreenOrientation::GUI_SetScreenOrientation_PortraitDown})

private:
    engine::Ref<engine::GameObject> landscapeLeft, landscapeRight, portraitUp, portraitDown, editorWarningMessage;
};

/// A button that stops taking presses for two seconds after Fire, its filler refilling meanwhile.
/// The presses are those of the object's own widget (its image, or the button itself).
class ButtonPressBehaviour final : public engine::Component {
    KORVATH_COMPONENT(ButtonPressBehaviour)
public:
    engine::Ref<engine::Image> filler;
    void Start() override;
    void Update() override;
    void Fire();
    KORVATH_METHODS(ButtonPressBehaviour, {"Fire", &ButtonPressBehaviour::Fire})

private:
    engine::Ref<engine::UIElement> button;
};

/// Quits the application when the back key (Escape) goes down.
class Quit final : public engine::Component {
    KORVATH_COMPONENT(Quit)
public:
    /// Tells the engine that this scene handles the back key (no pause panel).
    void Awake() override;
    void Update() override;
};

/// A circular fill that loops from empty to full, with an optional percentage label.
class CircleSlider final : public engine::Component {
    KORVATH_COMPONENT(CircleSlider)
public:
    bool b = true;
    engine::Ref<engine::Image> image;
    float speed = 0.5f;  // fills per second
    float time = 0;
    engine::Ref<engine::Text> progress;
    void Start() override;
    void Update() override;
};

/// Spins the object about its local z axis.
class JustRotate final : public engine::Component {
    KORVATH_COMPONENT(JustRotate)
public:
    bool canRotate = true;
    float speed = 10;  // degrees per second
    void Update() override;
};

/// A bar that runs once from 0 to 1 and stops.
class SliderRunTo1 final : public engine::Component {
    KORVATH_COMPONENT(SliderRunTo1)
public:
    bool b = true;
    engine::Ref<engine::Slider> slider;
    float speed = 0.5f;
    float time = 0;
    void Start() override;
    void Update() override;
};

/// SliderRunTo1 that, when its run ends, shows its animator's object and plays "Circle wave".
class SliderRunTo1Action final : public engine::Component {
    KORVATH_COMPONENT(SliderRunTo1Action)
public:
    bool b = true;
    engine::Ref<engine::Slider> slider;
    float speed = 0.5f;
    engine::Ref<engine::Animator> animm;
    float time = 0;
    void Update() override;
};

/// Shows a progress value (0..1) as a whole percentage.
class SliderValuePass final : public engine::Component {
    KORVATH_COMPONENT(SliderValuePass)
public:
    engine::Ref<engine::Text> progress;
    void Start() override;
    /// The label reads value × 100 rounded to the nearest whole number (halves to even), then "%".
    void UpdateProgress(float value);
    KORVATH_METHODS(SliderValuePass, {"UpdateProgress", &SliderValuePass::UpdateProgress})
};

/// One of two toggles that switch between two panels; its label shows whether it is on.
class ToggleChangeTextColor final : public engine::Component {
    KORVATH_COMPONENT(ToggleChangeTextColor)
public:
    engine::Ref<engine::Text> label;
    engine::Ref<engine::Toggle> toggle;
    engine::Ref<engine::Toggle> otherToggle;
    engine::Ref<engine::GameObject> myPanel, otherPanel;
    void Start() override;
    void ChangeColor(bool isOn);
    KORVATH_METHODS(ToggleChangeTextColor, {"ChangeColor", &ToggleChangeTextColor::ChangeColor})
};

/// Shows one object of a list at a time, stepping forwards or backwards with wrap-around.
class UIButton_ShowNext final : public engine::Component {
    KORVATH_COMPONENT(UIButton_ShowNext)
public:
    std::vector<engine::Ref<engine::GameObject>> GameObjectsList;
    int shownGameObjectIndex = -1;
    void Start() override;
    void SelectNextGameObject();
    void SelectPreviousGameObject();
    void SelectGameObject(int index);
    KORVATH_METHODS(UIButton_ShowNext, {"SelectNextGameObject", &UIButton_ShowNext::SelectNextGameObject},
                    {"SelectPreviousGameObject", &UIButton_ShowNext::SelectPreviousGameObject},
                    {"SelectGameObject", &UIButton_ShowNext::SelectGameObject})
};

/// Draws the toast line (ToastQueue) in its Text and counts its time down.
class ToastLabel final : public engine::Component {
    KORVATH_COMPONENT(ToastLabel)
public:
    engine::Ref<engine::Text> label;
    void Update() override;
};

}  // namespace korvath
