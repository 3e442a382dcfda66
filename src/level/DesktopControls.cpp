/*
 * Turns mouse, keyboard and gamepad input into launcher rotation and fire presses, once per frame.
 * `firing` remembers the last state sent, so the launcher gets one press and one release per shot
 * rather than a call each frame.
 */
#include "level/DesktopControls.h"

#include <cmath>

#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/UiSystem.h"
#include "level/Aiming.h"
#include "profile/ProfileKeys.h"

namespace korvath {

using namespace engine;

void FireButton::OnPointerDown(const PointerEventData& e) {
    if (launcher && launcher->isActiveAndEnabled()) launcher->OnPointerDown(e);
}
void FireButton::OnPointerUp(const PointerEventData& e) {
    // A release goes through even to a disabled launcher, so a press made earlier cannot stay
    // held.
    if (launcher) launcher->OnPointerUp(e);
}

bool DesktopAim::InvertVertical() { return Prefs::GetInt(PrefixedKey("InvertY")) == 1; }
void DesktopAim::SetInvertVertical(bool on) { Prefs::SetInt(PrefixedKey("InvertY"), on ? 1 : 0); }

float DesktopAim::DeadZone(float value, float zone) {
    const float a = std::fabs(value);
    if (a <= zone || zone >= 1.0f) return 0.0f;
    // With a zone of 0.15, a deflection of 0.575 gives (0.575 - 0.15) / 0.85 = 0.5, so output
    // rises from 0 at the edge without a jump.
    return std::copysign((a - zone) / (1.0f - zone), value);
}

void DesktopAim::Update() {
    RoatateWithSwipe* a = aiming.Get();
    if (a && a->isActiveAndEnabled()) {
        const float g = a->Gain();
        float yaw = 0, pitch = 0;
        if (Input::GetMouseButton(1)) {
            yaw += Input::GetAxisRaw("Mouse X") * g * mouseGain;
            pitch -= Input::GetAxisRaw("Mouse Y") * g * mouseGain;
        }
        const GamepadState& pad = Input::gamepad();
        if (pad.connected) {
            yaw += DeadZone(pad.rightStick.x, stickDeadZone) * g * 0.5f;
            const float v = DeadZone(pad.rightStick.y, stickDeadZone) * (InvertVertical() ? -1.0f : 1.0f);
            pitch -= v * g * 0.5f;
        }
        if (yaw != 0) a->transform()->Rotate(Vector3::Up(), yaw, Space::Self);
        if (pitch != 0 && a->gunCamera) a->gunCamera->Rotate(Vector3::Right(), pitch, Space::Self);
    }
    // Fire: Space, the right trigger, or the left mouse button where no widget is.
    bool over = false;
    if (UiSystem* ui = UiSystem::Current()) over = ui->IsPointerOverWidget(0);  // the mouse is finger 0;
    // A held left button cannot start fire by itself: a press begun on a widget and dragged off it
    // is ignored.
    const bool want = Input::GetKey(KeyCode::Space) || Input::gamepad().rightTrigger > 0.5f ||
                      (Input::GetMouseButton(0) && !over && (firing || Input::GetMouseButtonDown(0)));
    if (want != firing && launcher && launcher->isActiveAndEnabled()) {
        firing = want;
        if (want)
            launcher->OnPointerDown({Input::mousePosition(), -1});
        else
            launcher->OnPointerUp({Input::mousePosition(), -1});
    }
}

void DesktopAim::OnDisable() {
    // Ends a held press, since no further Update would send its release.
    if (firing && launcher) launcher->OnPointerUp({});
    firing = false;
}

}  // namespace korvath
