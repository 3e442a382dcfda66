// Canvas, Image, Selectable, Button, Slider and Toggle: small state machines.
#include <algorithm>
#include <cmath>

#include "engine/app/Application.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/Synth.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"

namespace engine {

// For a 1280x720 reference and a 2560x720 window, sw is 2 and sh is 1; a match of 0.5 gives about
// 1.41. With shrinkToFitWidth, a 640x720 window matched fully to height gives 0.5 instead of 1, so
// the reference width still fits. A reference side that is not positive is replaced by 1.
float Canvas::scaleFactor() const {
    float sw = static_cast<float>(Screen::width()) / (referenceResolution.x > 0 ? referenceResolution.x : 1);
    float sh = static_cast<float>(Screen::height()) / (referenceResolution.y > 0 ? referenceResolution.y : 1);
    float m = Mathf::Clamp01(matchWidthOrHeight);
    // Blend in log space so that half-way between two scales is their geometric mean.
    float s = std::exp(std::log(sw) * (1 - m) + std::log(sh) * m);
    return shrinkToFitWidth ? std::min(s, sw) : s;
}

// Comparisons with NaN are false, so it is replaced before clamping.
void Image::SetFillAmount(float v) { fillAmount_ = Mathf::Clamp01(std::isnan(v) ? 0.0f : v); }

// A press on a disabled widget leaves this false, and the release handlers then refuse the click.
void Selectable::OnPointerDown(const PointerEventData&) { pressed_ = IsInteractable(); }
void Selectable::OnPointerUp(const PointerEventData&) { pressed_ = false; }

namespace {
// The interface click, on every completed click of a button or toggle.
void PlayClick() {
    // Made on the first click and reused afterwards.
    static const std::shared_ptr<AudioClip> kClick = Synth::Click();
    if (auto* a = AudioSystem::Get()) a->mixer().Play(kClick, 0, 0.8f, 1.0f, false);
}

// Delivers a press and release to every component of the object, as a player's click does.
void ClickObject(Component* self) {
    Rect r = static_cast<UIElement*>(self)->ScreenRect();
    // The centre is inside the rectangle, so the release passes the inside test in OnPointerUp.
    PointerEventData e{{r.x + r.width * 0.5f, r.y + r.height * 0.5f}, 0};
    std::vector<Component*> comps;
    for (auto& c : self->gameObject()->Components()) comps.push_back(c.get());
    for (Component* c : comps)
        if (c->isActiveAndEnabled()) c->OnPointerDown(e);
    for (Component* c : comps)
        if (c->IsAlive() && c->isActiveAndEnabled()) c->OnPointerUp(e);
}
}  // namespace

bool Button::Press() {
    if (!IsInteractable()) return false;
    ClickObject(this);
    return true;
}

void Button::OnPointerUp(const PointerEventData& e) {
    // The flag is cleared before listeners run. A click needs a press that was accepted, a release
    // inside, and a widget still interactable now, so sliding off or disabling it while held
    // cancels the click.
    bool was = pressed_;
    pressed_ = false;
    Rect r = ScreenRect();
    bool inside =
        e.position.x >= r.x && e.position.x <= r.x + r.width && e.position.y >= r.y && e.position.y <= r.y + r.height;
    if (was && inside && IsInteractable()) {
        PlayClick();
        // Kept last, since a listener may tear down this button's panel, as PauseMenu's Resume
        // does.
        onClick.Invoke();
    }
}

void Toggle::SetIsOn(bool v) {
    if (v == isOn_) return;
    // Stored before the event, so a listener that reads isOn() sees the new state.
    isOn_ = v;
    onValueChanged.Invoke(v);
}

bool Toggle::Press() {
    if (!IsInteractable()) return false;
    ClickObject(this);
    return true;
}

void Toggle::OnPointerUp(const PointerEventData& e) {
    bool was = pressed_;
    pressed_ = false;
    Rect r = ScreenRect();
    bool inside =
        e.position.x >= r.x && e.position.x <= r.x + r.width && e.position.y >= r.y && e.position.y <= r.y + r.height;
    if (was && inside && IsInteractable()) {
        PlayClick();
        // Goes through SetIsOn so that a click raises the same event as code does.
        SetIsOn(!isOn_);
    }
}

void Slider::SetMinValue(float v) {
    min_ = v;
    // The other bound is pushed along rather than the call refused: on a 0..1 slider at 0,
    // SetMinValue(5) makes the range 5..5, moves the value to 5 and raises the event.
    if (max_ < min_) max_ = min_;
    Set(value_, true);
}
void Slider::SetMaxValue(float v) {
    max_ = v;
    if (min_ > max_) min_ = max_;
    Set(value_, true);
}
void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

void Slider::Set(float v, bool notify) {
    if (std::isnan(v)) v = min_;
    v = Mathf::Clamp(v, min_, max_);
    if (wholeNumbers) v = std::round(v);
    // Compared after rounding, so dragging from 3.6 to 3.9 with wholeNumbers stays at 4 and raises
    // nothing.
    if (v == value_) return;
    value_ = v;
    if (notify) onValueChanged.Invoke(v);
}

// An empty range yields 0 instead of dividing by zero.
float Slider::normalizedValue() const { return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0.0f; }

// For a slider at x 100 and 200 wide, a pointer at 150 gives 0.25 left to right and 0.75 right to
// left. Points beyond the ends clamp to the ends, and a side of zero length gives 0.
void Slider::DragTo(Vector2 p) {
    if (!IsInteractable()) return;
    Rect r = ScreenRect();
    float t = 0;
    switch (direction) {
        case SliderDirection::LeftToRight:
            t = r.width > 0 ? (p.x - r.x) / r.width : 0;
            break;
        case SliderDirection::RightToLeft:
            t = r.width > 0 ? 1 - (p.x - r.x) / r.width : 0;
            break;
        case SliderDirection::BottomToTop:
            t = r.height > 0 ? (p.y - r.y) / r.height : 0;
            break;
        case SliderDirection::TopToBottom:
            t = r.height > 0 ? 1 - (p.y - r.y) / r.height : 0;
            break;
    }
    SetNormalizedValue(Mathf::Clamp01(t));
}

void Slider::OnPointerDown(const PointerEventData& e) {
    // The base call sets pressed_, which the drag below and UiSystem's touch moves both depend on.
    Selectable::OnPointerDown(e);
    if (pressed_ && showHandle) DragTo(e.position);
}

}  // namespace engine
