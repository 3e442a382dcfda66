#pragma once
// Feeds input: device events and scripted input are queued and applied at the start of the
// next frame, so that a press is "down" for exactly one frame as components see it.
#include <deque>
#include <functional>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/input/Input.h"

namespace engine {

struct InputFrameState;

class InputSystem final : public Subsystem {
public:
    InputSystem();
    ~InputSystem() override;
    FrameOrder Order() const override { return FrameOrder::Input; }
    void BeginFrame() override;

    // ---- feeding (from the window's events, tests or the bot); applied at the next frame ----
    void KeyDown(KeyCode k);
    void KeyUp(KeyCode k);
    /// Presses and releases within one frame (down and up both seen in the next frame).
    void TapKey(KeyCode k);
    void MouseButtonDown(int button);
    void MouseButtonUp(int button);
    /// Absolute position in screen pixels (origin bottom-left); the motion counts for the axes.
    void MouseMoveTo(Vector2 p);
    /// Relative motion (pointer lock); the position stays.
    void MouseMoveBy(Vector2 delta);
    void MouseScroll(Vector2 delta);
    void TouchDown(int fingerId, Vector2 p);
    void TouchMove(int fingerId, Vector2 p);
    void TouchUp(int fingerId, Vector2 p);
    void GamepadConnected(bool connected);
    /// Axes: 0 left x, 1 left y, 2 right x, 3 right y (-1..1, +y up), 4 left trigger, 5 right trigger (0..1).
    void GamepadAxis(int axis, float value);
    void GamepadButtonChange(GamepadButton b, bool down);
    /// Releases everything held (window lost focus).
    void ReleaseAll();

    /// Called after each frame's input is applied (the UI routes pointer presses from here).
    std::vector<std::function<void()>> afterInput;

    /// Asks a connected gamepad to rumble: `strength` 0..1 for `seconds`. The window installs
    /// the device side; without one (headless) the request is only recorded.
    void Rumble(float strength, float seconds);
    std::function<void(float strength, float seconds)> rumbleDevice;
    /// The last request (strength, seconds), zero before any.
    Vector2 lastRumble() const { return lastRumble_; }

    static InputSystem* Current();
    /// The running engine's input system (created on first use), or null without an engine.
    static InputSystem* Get();
    InputFrameState& state() { return *state_; }
    const InputFrameState& state() const { return *state_; }

private:
    std::deque<std::function<void(InputFrameState&)>> queue_;
    Vector2 lastRumble_;
    std::unique_ptr<InputFrameState> state_;
};

}  // namespace engine
