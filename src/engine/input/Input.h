#pragma once
// Input as components read it during a frame: keys, mouse, named axes, touches, a gamepad, the
// gyroscope and the pointer state. Devices (the SDL window) and scripts (tests, the autoplay
// bot) feed InputSystem; everything fed between two frames shows up in the next frame.
#include <array>
#include <string_view>
#include <vector>

#include "engine/app/Application.h"
#include "engine/input/KeyCode.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;       ///< screen pixels, origin bottom-left
    Vector2 deltaPosition;  ///< pixels moved since the last frame
    TouchPhase phase = TouchPhase::Began;
};

enum class GamepadButton {
    A,
    B,
    X,
    Y,
    Back,
    Start,
    LeftShoulder,
    RightShoulder,
    DPadUp,
    DPadDown,
    DPadLeft,
    DPadRight,
    Count
};

struct GamepadState {
    bool connected = false;
    Vector2 leftStick;                        ///< -1..1, +y up
    Vector2 rightStick;                       ///< -1..1, +y up
    float leftTrigger = 0, rightTrigger = 0;  ///< 0..1
    std::array<bool, static_cast<size_t>(GamepadButton::Count)> buttons{};
};

enum class CursorLockMode { None, Locked, Confined };

class Cursor {
public:
    static bool visible();
    static void SetVisible(bool v);
    static CursorLockMode lockState();
    static void SetLockState(CursorLockMode m);
};

struct Gyroscope {
    bool enabled = false;
    /// Device orientation; identity on a desktop (no sensor).
    Quaternion attitude;
};

class Input {
public:
    static bool GetKey(KeyCode k);
    static bool GetKeyDown(KeyCode k);
    static bool GetKeyUp(KeyCode k);
    /// Any key or mouse button held.
    static bool anyKey();
    static bool anyKeyDown();

    /// 0 left, 1 right, 2 middle.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    /// Screen pixels, origin bottom-left.
    static Vector2 mousePosition();
    static Vector2 mouseScrollDelta();

    /// "Horizontal", "Vertical" (WASD, arrows, gamepad left stick; smoothed), "Mouse X",
    /// "Mouse Y" (mouse motion this frame × 0.1, plus the right stick), "Fire1" (left mouse,
    /// left Ctrl, right trigger, gamepad A). An unknown name logs an error once and reads 0.
    static float GetAxis(std::string_view name);
    /// As GetAxis without smoothing: -1, 0 or 1 for keys.
    static float GetAxisRaw(std::string_view name);
    /// Named buttons ("Fire1", "Jump", "Cancel"/"Back"): held, went down, went up this frame.
    static bool GetButton(std::string_view name);
    static bool GetButtonDown(std::string_view name);
    static bool GetButtonUp(std::string_view name);

    /// Touches this frame: real touches, and the left mouse button as finger 0 while
    /// simulateMouseWithTouches is on (the default on a desktop, so swipe aiming works).
    static int touchCount();
    static Touch GetTouch(int index);
    static const std::vector<Touch>& touches();
    static bool touchSupported();
    static bool simulateMouseWithTouches();
    static void SetSimulateMouseWithTouches(bool v);

    static const GamepadState& gamepad();
    static Gyroscope& gyro();
    static DeviceType deviceType();
};

}  // namespace engine
