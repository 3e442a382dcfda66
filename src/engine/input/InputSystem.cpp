/*
 * Collects device and scripted input into the state that Input reads. The feeding methods only
 * queue small functions; BeginFrame, which must run once per frame before components query input,
 * clears the one-frame flags, replays the queue in arrival order, then derives fire and the
 * smoothed axes and calls afterInput. Held flags carry over between frames, while down and up
 * flags and deltas last for one. Rumble skips the queue and goes straight to the device callback.
 */
#include "engine/input/InputSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/input/InputState.h"

namespace engine {

namespace {
constexpr float kAxisSensitivity = 3.0f;  // units per second towards a held key's direction
constexpr float kAxisGravity = 3.0f;      // units per second back to rest
constexpr float kStickDeadZone = 0.19f;

// Going from rest to full takes a third of a second. With value 0.6, raw -1 and dt 0.02 the value
// first drops to 0, then moves by 3 * 0.02 to -0.06. With raw 0 it eases back to rest.
float MoveAxis(float value, float raw, float dt) {
    if (raw != 0) {
        if (raw * value < 0) value = 0;  // reversing snaps through rest
        return Mathf::MoveTowards(value, raw, kAxisSensitivity * dt);
    }
    return Mathf::MoveTowards(value, 0, kAxisGravity * dt);
}
}  // namespace

void InputFrameState::KeyChange(KeyCode k, bool down) {
    int i = static_cast<int>(k);
    if (i <= 0 || i >= kKeys) return;
    // Only a change from released to held counts, so a repeated down event sets no second keyDown.
    if (down && !keyHeld[i]) {
        keyDown[i] = true;
        if (k == KeyCode::LeftControl) fireWentDown = true;
    }
    if (!down && keyHeld[i]) keyUp[i] = true;
    keyHeld[i] = down;
}

void InputFrameState::TouchDown(int id, Vector2 p) {
    for (auto& t : touches)
        if (t.fingerId == id) {
            // Reusing the entry keeps finger ids unique: a finger lifted and pressed again in one
            // batch goes from Ended back to Began.
            t.position = p;
            t.phase = TouchPhase::Began;
            return;
        }
    touches.push_back({id, p, {}, TouchPhase::Began});
}

void InputFrameState::TouchMove(int id, Vector2 p) {
    for (auto& t : touches)
        if (t.fingerId == id && t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) {
            // Moves add up over the frame: x going from 10 to 13 to 18 gives a delta of 8. Began
            // is kept below so that a move does not hide the press.
            t.deltaPosition += p - t.position;
            t.position = p;
            if (t.phase != TouchPhase::Began) t.phase = TouchPhase::Moved;
        }
}

void InputFrameState::TouchUp(int id, Vector2 p) {
    for (auto& t : touches)
        if (t.fingerId == id) {
            if (t.phase == TouchPhase::Began) {
                // Pressed and released between two frames: the press counts this frame, the
                // release the next.
                t.deltaPosition += p - t.position;
                t.position = p;
                deferredTouchUps.push_back({id, p});
                // The touch stays Began for this frame; the next BeginFrame resets it to
                // Stationary before replaying the release, which then takes the Ended path below.
                continue;
            }
            t.deltaPosition += p - t.position;
            t.position = p;
            t.phase = TouchPhase::Ended;
        }
}

bool InputFrameState::FireNow() const {
    return mouseHeld[0] || keyHeld[static_cast<int>(KeyCode::LeftControl)] ||
           (gamepad.connected && (gamepad.rightTrigger > 0.5f || gamepad.buttons[static_cast<int>(GamepadButton::A)]));
}

InputSystem::InputSystem() : state_(std::make_unique<InputFrameState>()) {}
InputSystem::~InputSystem() = default;

InputSystem* InputSystem::Current() {
    Engine* e = Engine::TryGet();
    return e ? e->FindSubsystem<InputSystem>() : nullptr;
}
InputSystem* InputSystem::Get() {
    Engine* e = Engine::TryGet();
    return e ? &e->GetSubsystem<InputSystem>() : nullptr;
}

void InputSystem::BeginFrame() {
    InputFrameState& s = *state_;
    s.keyDown.fill(false);
    s.keyUp.fill(false);
    s.mouseDown.fill(false);
    s.mouseUp.fill(false);
    s.mouseDelta = s.scrollDelta = {};
    // Ended and canceled touches have had their one frame by now. They must go before the loop
    // below, which would turn them Stationary.
    std::erase_if(s.touches,
                  [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    for (auto& t : s.touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }
    s.previousGamepad = s.gamepad;
    // Saved before fireHeld is recomputed, since the Fire1 down and up queries compare the two.
    s.firePrevious = s.fireHeld;
    s.fireWentDown = false;
    auto deferred = std::move(s.deferredTouchUps);
    s.deferredTouchUps.clear();
    // Old releases run before the new events, so a finger pressed again since then ends up Began,
    // not Ended.
    for (auto& [id, p] : deferred) s.TouchUp(id, p);

    while (!queue_.empty()) {
        auto fn = std::move(queue_.front());
        queue_.pop_front();
        fn(s);
    }
    // A fire press released before the frame began still fires once.
    s.fireHeld = s.FireNow() || s.fireWentDown;

    // Unscaled time keeps the axes moving while the game clock is slowed or stopped.
    float dt = Time::unscaledDeltaTime();
    auto key = [&](KeyCode k) { return s.keyHeld[static_cast<int>(k)] ? 1.0f : 0.0f; };
    float rawH = key(KeyCode::D) + key(KeyCode::RightArrow) - key(KeyCode::A) - key(KeyCode::LeftArrow);
    float rawV = key(KeyCode::W) + key(KeyCode::UpArrow) - key(KeyCode::S) - key(KeyCode::DownArrow);
    s.horizontal = MoveAxis(s.horizontal, Mathf::Clamp(rawH, -1.0f, 1.0f), dt);
    s.vertical = MoveAxis(s.vertical, Mathf::Clamp(rawV, -1.0f, 1.0f), dt);
    // The stick overwrites the stored values, so after its release the axes ease back from the
    // last tilt. Each direction is judged on its own.
    if (s.gamepad.connected) {
        // An analog stick past its dead zone wins over the keys' smoothed value.
        if (std::fabs(s.gamepad.leftStick.x) > kStickDeadZone) s.horizontal = s.gamepad.leftStick.x;
        if (std::fabs(s.gamepad.leftStick.y) > kStickDeadZone) s.vertical = s.gamepad.leftStick.y;
    }
    for (auto& fn : afterInput) fn();
}

void InputSystem::KeyDown(KeyCode k) {
    queue_.push_back([k](InputFrameState& s) { s.KeyChange(k, true); });
}
void InputSystem::KeyUp(KeyCode k) {
    queue_.push_back([k](InputFrameState& s) { s.KeyChange(k, false); });
}
void InputSystem::TapKey(KeyCode k) {
    // Both events replay in the same frame, so a key not held before gets keyDown and keyUp
    // together while keyHeld is already false again.
    KeyDown(k);
    KeyUp(k);
}

void InputSystem::MouseButtonDown(int b) {
    queue_.push_back([b](InputFrameState& s) {
        if (b < 0 || b > 2) return;
        if (!s.mouseHeld[b]) {
            s.mouseDown[b] = true;
            if (b == 0) s.fireWentDown = true;
        }
        s.mouseHeld[b] = true;
        // Uses the mouse position at replay, so queue MouseMoveTo before the press to click at a
        // given point.
        if (b == 0 && s.simulateMouseWithTouches) s.TouchDown(0, s.mousePosition);
    });
}
void InputSystem::MouseButtonUp(int b) {
    queue_.push_back([b](InputFrameState& s) {
        if (b < 0 || b > 2) return;
        if (s.mouseHeld[b]) s.mouseUp[b] = true;
        s.mouseHeld[b] = false;
        if (b == 0 && s.simulateMouseWithTouches) s.TouchUp(0, s.mousePosition);
    });
}
void InputSystem::MouseMoveTo(Vector2 p) {
    queue_.push_back([p](InputFrameState& s) {
        s.mouseDelta += p - s.mousePosition;
        s.mousePosition = p;
        if (s.mouseHeld[0] && s.simulateMouseWithTouches) s.TouchMove(0, p);
    });
}
void InputSystem::MouseMoveBy(Vector2 d) {
    queue_.push_back([d](InputFrameState& s) {
        // Relative motion leaves mousePosition and the touch's position alone and only adds to the
        // deltas.
        s.mouseDelta += d;
        if (s.mouseHeld[0] && s.simulateMouseWithTouches)
            for (auto& t : s.touches)
                if (t.fingerId == 0) {
                    t.deltaPosition += d;
                    if (t.phase != TouchPhase::Began) t.phase = TouchPhase::Moved;
                }
    });
}
void InputSystem::MouseScroll(Vector2 d) {
    queue_.push_back([d](InputFrameState& s) { s.scrollDelta += d; });
}
void InputSystem::TouchDown(int id, Vector2 p) {
    queue_.push_back([id, p](InputFrameState& s) { s.TouchDown(id, p); });
}
void InputSystem::TouchMove(int id, Vector2 p) {
    queue_.push_back([id, p](InputFrameState& s) { s.TouchMove(id, p); });
}
void InputSystem::TouchUp(int id, Vector2 p) {
    queue_.push_back([id, p](InputFrameState& s) { s.TouchUp(id, p); });
}
void InputSystem::GamepadConnected(bool c) {
    queue_.push_back([c](InputFrameState& s) {
        if (!c) s.gamepad = GamepadState{};
        s.gamepad.connected = c;
    });
}
void InputSystem::GamepadAxis(int axis, float v) {
    queue_.push_back([axis, v](InputFrameState& s) {
        s.gamepad.connected = true;
        switch (axis) {
            case 0:
                s.gamepad.leftStick.x = Mathf::Clamp(v, -1.0f, 1.0f);
                break;
            case 1:
                s.gamepad.leftStick.y = Mathf::Clamp(v, -1.0f, 1.0f);
                break;
            case 2:
                s.gamepad.rightStick.x = Mathf::Clamp(v, -1.0f, 1.0f);
                break;
            case 3:
                s.gamepad.rightStick.y = Mathf::Clamp(v, -1.0f, 1.0f);
                break;
            case 4:
                s.gamepad.leftTrigger = Mathf::Clamp01(v);
                break;
            case 5:
                // Compared before the new value is stored: 0.4 to 0.7 is a press, 0.7 to 0.9 is
                // not.
                if (s.gamepad.rightTrigger <= 0.5f && v > 0.5f) s.fireWentDown = true;
                s.gamepad.rightTrigger = Mathf::Clamp01(v);
                break;
            default:
                break;
        }
    });
}
void InputSystem::GamepadButtonChange(GamepadButton b, bool down) {
    queue_.push_back([b, down](InputFrameState& s) {
        s.gamepad.connected = true;
        if (b == GamepadButton::A && down && !s.gamepad.buttons[static_cast<int>(b)]) s.fireWentDown = true;
        s.gamepad.buttons[static_cast<int>(b)] = down;
        // B is the back button, as Escape (the back key) on a keyboard.
        if (b == GamepadButton::B) s.KeyChange(BackKey, down);
    });
}
void InputSystem::ReleaseAll() {
    // Queued like the rest, so presses fed earlier are released too. Keys go through KeyChange to
    // get their keyUp; the gamepad state is left as it is.
    queue_.push_back([](InputFrameState& s) {
        for (int i = 1; i < InputFrameState::kKeys; ++i)
            if (s.keyHeld[i]) s.KeyChange(static_cast<KeyCode>(i), false);
        for (int b = 0; b < 3; ++b)
            if (s.mouseHeld[b]) {
                s.mouseHeld[b] = false;
                s.mouseUp[b] = true;
            }
        for (auto& t : s.touches) t.phase = TouchPhase::Canceled;
        s.deferredTouchUps.clear();
    });
}

void InputSystem::Rumble(float strength, float seconds) {
    strength = strength < 0 ? 0 : (strength > 1 ? 1 : strength);
    seconds = seconds < 0 ? 0 : seconds;
    // Stored after clamping, even with no device attached: strength 1.5 for -2 seconds is kept as
    // 1 and 0.
    lastRumble_ = {strength, seconds};
    if (rumbleDevice) rumbleDevice(strength, seconds);
}

}  // namespace engine
