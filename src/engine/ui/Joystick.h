#pragma once
// The floating joystick: appears where a finger (or the mouse) goes down in its area (the left
// half of the screen by default) and reports the drag from that point as two values in -1..1.
// A gamepad's left stick and the keyboard's axes (WASD, arrows) drive it too. Hidden with its object.
#include "engine/ui/UIElement.h"

namespace engine {

class FloatingJoystick final : public UIElement {
    KORVATH_COMPONENT(FloatingJoystick)
public:
    FloatingJoystick();
    /// Drag distance in reference pixels that gives a full deflection.
    float handleRange = 80.0f;
    /// Deflections below this fraction read as 0.
    float deadZone = 0.05f;
    /// Where a press starts the joystick, as fractions of the screen (x, y, width, height).
    Rect activeArea{0, 0, 0.5f, 1.0f};
    Color baseColor{1, 1, 1, 0.25f};
    Color handleColor{1, 1, 1, 0.6f};

    /// -1 (left) .. 1 (right).
    float Horizontal() const { return value_.x; }
    /// -1 (down) .. 1 (up).
    float Vertical() const { return value_.y; }
    Vector2 Direction() const { return value_; }
    /// Whether a finger or the mouse is holding it (it is drawn then).
    bool isHeld() const { return pointerId_ != kNone; }
    /// Screen pixels where the current press started.
    Vector2 origin() const { return origin_; }
    Vector2 handlePosition() const { return handle_; }

    void Update() override;
    void OnDisable() override;
    bool ReceivesUpdates() const override { return true; }

private:
    static constexpr int kNone = -1000;
    int pointerId_ = kNone;
    Vector2 origin_, handle_, value_;
};

}  // namespace engine
