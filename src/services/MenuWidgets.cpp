/*
 * Drives small menu widgets from per-frame updates and from operations bound to buttons and
 * toggles. References to other objects are tested before use, so a widget with an unassigned part
 * skips that part. The progress widgets add scaled frame time to their own clock and push it into
 * an image or slider, while the toast line runs on unscaled time. Apart from the orientation, the
 * back-key setting and the toast text, each component's state is its own.
 */
#include "services/MenuWidgets.h"

#include <cmath>

#include "engine/app/Application.h"
#include "engine/app/SceneManager.h"
#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UIElement.h"
#include "services/DeviceServices.h"

namespace korvath {

using engine::GameObject;
using engine::ScreenOrientation;

// ---- orientation menu ----

void DeviceScreenOrientation::Awake() {
    struct Entry {
        const char* name;
        engine::Ref<GameObject>* slot;
        ScreenOrientation orientation;
    };
    // Pairs each object name with the member that keeps it and the orientation its toggle stands
    // for; the names must match the scene's objects exactly.
    Entry entries[] = {{"LandscapeLeft", &landscapeLeft, ScreenOrientation::LandscapeLeft},
                       {"LandscapeRight", &landscapeRight, ScreenOrientation::LandscapeRight},
                       {"PortraitUp", &portraitUp, ScreenOrientation::Portrait},
                       {"PortraitDown", &portraitDown, ScreenOrientation::PortraitUpsideDown}};
    for (auto& e : entries) {
        GameObject* o = GameObject::Find(e.name);
        *e.slot = o;
        // A missing object leaves its slot null, which GUI_ToggleOrientationMenu skips, so the
        // rest of the menu still works.
        if (!o) {
            engine::Debug::LogWarning(std::string("The orientation menu has no object named ") + e.name);
            continue;
        }
        if (auto* t = o->GetComponent<engine::Toggle>()) t->SetIsOn(engine::Screen::orientation() == e.orientation);
        o->SetActive(false);
    }
    editorWarningMessage = GameObject::Find("EditorWarningMessage");
    // The notice is for the scene editor only; a running game never shows it.
    if (auto* w = editorWarningMessage.Get()) w->SetActive(false);
}

void DeviceScreenOrientation::GUI_ToggleOrientationMenu() {
    // Each toggle flips from its own state, so toggles that start out different stay different.
    for (auto* slot : {&landscapeLeft, &landscapeRight, &portraitUp, &portraitDown})
        if (auto* o = slot->Get()) o->SetActive(!o->activeInHierarchy());
}

void DeviceScreenOrientation::GUI_SetScreenOrientation_LandscapeLeft() {
    engine::Screen::SetOrientation(ScreenOrientation::LandscapeLeft);
}
void DeviceScreenOrientation::GUI_SetScreenOrientation_LandscapeRight() {
    engine::Screen::SetOrientation(ScreenOrientation::LandscapeRight);
}
void DeviceScreenOrientation::GUI_SetScreenOrientation_PortraitUp() {
    engine::Screen::SetOrientation(ScreenOrientation::Portrait);
}
void DeviceScreenOrientation::GUI_SetScreenOrientation_PortraitDown() {
    engine::Screen::SetOrientation(ScreenOrientation::PortraitUpsideDown);
}

// ---- cool-down button ----

void ButtonPressBehaviour::Start() { button = GetComponent<engine::UIElement>(); }

// Starts the cool-down: the widget stops taking presses and the filler drops to 0. The fill amount
// is the only timer, and Update gives the presses back once it is full.
void ButtonPressBehaviour::Fire() {
    if (auto* b = button.Get()) b->raycastTarget = false;
    if (auto* f = filler.Get()) f->SetFillAmount(0);
}

void ButtonPressBehaviour::Update() {
    auto* f = filler.Get();
    if (!f) return;
    // Half a fill per second makes two seconds from 0 to 1. Presses return in the first update
    // that finds the filler already full, one frame after it fills.
    if (f->fillAmount() < 1)
        f->SetFillAmount(f->fillAmount() + engine::Time::deltaTime() * 0.5f);
    else if (auto* b = button.Get(); b && !b->raycastTarget)
        b->raycastTarget = true;
}

// ---- back-key quit ----

void Quit::Awake() { engine::SceneManager::SetHandlesBackKey(true); }

void Quit::Update() {
    if (engine::Input::GetKeyDown(engine::KeyCode::Escape)) engine::Application::Quit();
}

// ---- progress widgets ----

void CircleSlider::Start() {
    if (auto* i = GetComponent<engine::Image>()) image = i;
}

void CircleSlider::Update() {
    if (!b) return;
    time += engine::Time::deltaTime() * speed;
    auto* img = image.Get();
    if (img) img->SetFillAmount(time);
    // The label follows the image's own fill when there is one; otherwise the clock is clamped
    // here, since it can pass 1 before it is reset.
    float fill = img ? img->fillAmount() : std::clamp(time, 0.0f, 1.0f);
    // The cast cuts off the fraction: a fill of 0.376 reads 37%.
    if (auto* p = progress.Get()) p->text = std::to_string(static_cast<int>(fill * 100)) + "%";
    // Reset after drawing, so the full circle is seen for a frame. The overshoot is dropped, not
    // carried into the next loop.
    if (time > 1) time = 0;
}

void JustRotate::Update() {
    if (canRotate)
        transform()->Rotate(engine::Vector3{0, 0, 1}, speed * engine::Time::deltaTime(), engine::Space::Self);
}

void SliderRunTo1::Start() {
    if (auto* s = GetComponent<engine::Slider>()) slider = s;
}

void SliderRunTo1::Update() {
    if (!b) return;
    time += engine::Time::deltaTime() * speed;
    if (auto* s = slider.Get()) s->SetValue(time);
    // The slider has already received the last value, so it is left at the end of its run.
    // Resetting the clock lets a later b = true run the bar again from 0.
    if (time > 1) {
        time = 0;
        b = false;
    }
}

// Runs like SliderRunTo1 but has no Start to look up a slider on its own object, so the slider
// must be assigned. The end branch clears b first, so the animation is started once per run.
void SliderRunTo1Action::Update() {
    if (!b) return;
    time += engine::Time::deltaTime() * speed;
    if (auto* s = slider.Get()) s->SetValue(time);
    if (time > 1) {
        time = 0;
        b = false;
        if (auto* a = animm.Get()) {
            a->gameObject()->SetActive(true);
            a->Play("Circle wave");
        }
    }
}

void SliderValuePass::Start() {
    if (auto* t = GetComponent<engine::Text>()) progress = t;
}

void SliderValuePass::UpdateProgress(float value) {
    // nearbyint rounds halves to even in the default rounding mode; the product is formed in
    // double so that 0.125 × 100 is exactly 12.5.
    double percent = std::nearbyint(static_cast<double>(value) * 100.0);
    if (auto* p = progress.Get()) p->text = std::to_string(static_cast<long long>(percent)) + "%";
}

// ---- panel toggles and selector ----

void ToggleChangeTextColor::Start() {
    // The listener holds a Ref instead of a bare this and tests it at each call, because the
    // toggle may outlive this component.
    engine::Ref<ToggleChangeTextColor> self(this);
    if (auto* t = toggle.Get())
        t->onValueChanged.AddListener([self](bool on) {
            if (self) self->ChangeColor(on);
        });
}

// The toggle that goes on does all the switching: it turns the other off and swaps the panels.
// Going off only dims the label, so if the other toggle's listener runs in response, it does not
// call back here.
void ToggleChangeTextColor::ChangeColor(bool isOn) {
    if (isOn) {
        if (auto* l = label.Get()) l->color = {1, 1, 1, 1};
        if (auto* o = otherToggle.Get()) o->SetIsOn(false);
        if (auto* p = myPanel.Get()) p->SetActive(true);
        if (auto* p = otherPanel.Get()) p->SetActive(false);
    } else if (auto* l = label.Get()) {
        l->color = {92.0f / 255.0f, 134.0f / 255.0f, 145.0f / 255.0f, 1};
    }
}

// Hides the whole list, then steps on from the stored index: the default of -1 leads to object 0,
// a preset index of 1 to object 2.
void UIButton_ShowNext::Start() {
    for (auto& o : GameObjectsList)
        if (o) o->SetActive(false);
    SelectNextGameObject();
}

void UIButton_ShowNext::SelectNextGameObject() {
    int n = static_cast<int>(GameObjectsList.size());
    if (n == 0) return;
    // With four objects, 3 wraps to 0. An index left beyond a shortened list also goes to 0.
    SelectGameObject(shownGameObjectIndex < n - 1 ? shownGameObjectIndex + 1 : 0);
}

void UIButton_ShowNext::SelectPreviousGameObject() {
    int n = static_cast<int>(GameObjectsList.size());
    if (n == 0) return;
    // Both 0 and the initial -1 wrap to the last object.
    SelectGameObject(shownGameObjectIndex > 0 ? shownGameObjectIndex - 1 : n - 1);
}

void UIButton_ShowNext::SelectGameObject(int index) {
    int n = static_cast<int>(GameObjectsList.size());
    if (index < 0 || index >= n) return;
    // The old index is checked against the current size because the list and the index are public
    // and may have changed. Hiding comes before showing, so choosing the shown object again leaves
    // it visible.
    if (shownGameObjectIndex >= 0 && shownGameObjectIndex < n)
        if (auto* o = GameObjectsList[shownGameObjectIndex].Get()) o->SetActive(false);
    shownGameObjectIndex = index;
    if (auto* o = GameObjectsList[index].Get()) o->SetActive(true);
}

void ToastLabel::Update() {
    // Time is taken off before the text is read, so an expired toast is not drawn again. This runs
    // even without a label, and each ToastLabel that updates drains the same queue: two of them
    // would halve a toast's time.
    ToastQueue::Advance(engine::Time::unscaledDeltaTime());
    auto* l = label.Get();
    if (!l) return;
    const std::string& t = ToastQueue::text();
    if (l->text != t) l->text = t;
    l->SetEnabled(!t.empty());
}

}  // namespace korvath
