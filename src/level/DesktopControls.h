#pragma once
// What a player expects at a desktop, on top of the touch controls: the fire button forwards
// its presses to its launcher; the mouse (right button held), the gamepad's right stick (dead
// zone, optional inverted vertical) turn the launcher with the stored sensitivity; left mouse
// (off the widgets), Space and the right trigger fire.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace korvath {

class RoatateWithSwipe;

/// On a fire button: its pointer presses go to the launcher component.
class FireButton final : public engine::Component {
    KORVATH_COMPONENT(FireButton)
public:
    engine::Ref<engine::Component> launcher;
    void OnPointerDown(const engine::PointerEventData& e) override;
    void OnPointerUp(const engine::PointerEventData& e) override;
    bool ReceivesUpdates() const override { return false; }
};

class DesktopAim final : public engine::Component {
    KORVATH_COMPONENT(DesktopAim)
public:
    engine::Ref<RoatateWithSwipe> aiming;     ///< gives the pivots and the gain
    engine::Ref<engine::Component> launcher;  ///< receives the fire presses
    float stickDeadZone = 0.15f;              ///< right-stick deflection read as 0
    float mouseGain = 1.0f;                   ///< degrees per unit of "Mouse X"/"Mouse Y" per gain

    /// The profile key "InvertY" (1 = pushing the stick up aims down).
    static bool InvertVertical();
    static void SetInvertVertical(bool on);
    /// A stick axis with the dead zone taken out and the rest rescaled to 0..1.
    static float DeadZone(float value, float zone);

    void Update() override;
    void OnDisable() override;

private:
    bool firing = false;
};

}  // namespace korvath
