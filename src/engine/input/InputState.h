#pragma once
// The per-frame input state the Input queries read (internal to the input library and its feeders).
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/input/Input.h"

namespace engine {

struct InputFrameState {
    static constexpr int kKeys = static_cast<int>(KeyCode::Count);
    std::array<bool, kKeys> keyHeld{}, keyDown{}, keyUp{};
    std::array<bool, 3> mouseHeld{}, mouseDown{}, mouseUp{};
    Vector2 mousePosition{640, 360};
    Vector2 mouseDelta, scrollDelta;
    std::vector<Touch> touches;
    GamepadState gamepad;
    GamepadState previousGamepad;
    bool fireHeld = false, firePrevious = false;
    // A fire source went down during this frame's events (held for the frame even if it was
    // released again before the frame began).
    bool fireWentDown = false;
    // Releases of touches that began in the same frame: applied at the start of the next frame,
    // so the press is seen (Began) before its end.
    std::vector<std::pair<int, Vector2>> deferredTouchUps;
    float horizontal = 0, vertical = 0;  // smoothed axes
    bool simulateMouseWithTouches = true;
    Gyroscope gyro;
    std::map<std::string, bool, std::less<>> unknownAxesLogged;

    void KeyChange(KeyCode k, bool down);
    void TouchDown(int id, Vector2 p);
    void TouchMove(int id, Vector2 p);
    void TouchUp(int id, Vector2 p);
    bool FireNow() const;
};

}  // namespace engine
