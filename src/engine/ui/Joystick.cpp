/*
 * Turns a finger's drag, or else the gamepad stick or keyboard axes, into a direction of length 1
 * at most. Update claims a new touch, follows it by its id until it ends, and reads the other
 * inputs only while no touch is held.
 */
#include "engine/ui/Joystick.h"

#include "engine/app/Application.h"
#include "engine/input/Input.h"
#include "engine/ui/UiSystem.h"

namespace engine {

FloatingJoystick::FloatingJoystick() {
    // The joystick watches touches itself; it must not swallow them as a widget would.
    raycastTarget = false;
    sizeDelta = {160, 160};
}

void FloatingJoystick::OnDisable() {
    UIElement::OnDisable();
    // Forgets the finger, so the stick does not resume an old drag when enabled again.
    pointerId_ = kNone;
    value_ = {};
}

void FloatingJoystick::Update() {
    const auto& touches = Input::touches();
    float sw = static_cast<float>(Screen::width()), sh = static_cast<float>(Screen::height());
    if (pointerId_ == kNone) {
        Rect area{activeArea.x * sw, activeArea.y * sh, activeArea.width * sw, activeArea.height * sh};
        UiSystem* ui = UiSystem::Current();
        for (const Touch& t : touches)
            if (t.phase == TouchPhase::Began && area.Contains(t.position) &&
                !(ui && ui->IsPointerOverWidget(t.fingerId))) {
                pointerId_ = t.fingerId;
                origin_ = handle_ = t.position;
                break;
            }
    }
    Vector2 v{};
    if (pointerId_ != kNone) {
        const Touch* mine = nullptr;
        for (const Touch& t : touches)
            if (t.fingerId == pointerId_) mine = &t;
        if (!mine || mine->phase == TouchPhase::Ended || mine->phase == TouchPhase::Canceled) {
            pointerId_ = kNone;
        } else {
            float range = handleRange * ScaleFactor();
            // With a handleRange of 80 and a scale factor of 2, a drag of 80 screen pixels gives
            // 0.5. The lower limit prevents a division by zero.
            Vector2 d = (mine->position - origin_) / (range > 1e-3f ? range : 1e-3f);
            v = Vector2::ClampMagnitude(d, 1.0f);
            // Uses the clamped value, so the handle stays within range of the origin however far
            // the finger goes.
            handle_ = origin_ + v * range;
        }
    }
    if (pointerId_ == kNone) {
        const GamepadState& g = Input::gamepad();
        if (g.connected) v = Vector2::ClampMagnitude(g.leftStick, 1.0f);
        // WASD and the arrow keys, smoothed as the named axes are, when the stick rests.
        if (v.Magnitude() < deadZone)
            v = Vector2::ClampMagnitude({Input::GetAxis("Horizontal"), Input::GetAxis("Vertical")}, 1.0f);
    }
    // Applies to whichever source supplied the value.
    if (v.Magnitude() < deadZone) v = {};
    value_ = v;
}

}  // namespace engine
