/*
 * Answers input queries from the frame state that InputSystem fills in BeginFrame, or from an idle
 * state when no engine runs. Queries mostly read flags and values worked out there; the raw
 * movement axes are computed here from the held keys and the stick. Axis and button names are
 * matched exactly and turned into enums before the state is read. Cursor settings live in globals
 * of this file, apart from the frame state.
 */
#include "engine/input/Input.h"

#include "engine/core/Debug.h"
#include "engine/input/InputState.h"
#include "engine/input/InputSystem.h"

namespace engine {

namespace {
InputFrameState& State() {
    static InputFrameState idle;  // read when no engine runs
    InputSystem* s = InputSystem::Get();
    return s ? s->state() : idle;
}
bool gCursorVisible = true;
CursorLockMode gLock = CursorLockMode::None;
constexpr float kMouseAxisScale = 0.1f;
constexpr float kLookStickScale = 2.0f;  // right stick at full tilt ≈ a brisk mouse flick per frame

int K(KeyCode k) { return static_cast<int>(k); }
bool ValidMouse(int b) { return b >= 0 && b < 3; }

enum class AxisId { Horizontal, Vertical, MouseX, MouseY, Fire1, Unknown };
AxisId ParseAxis(std::string_view n) {
    if (n == "Horizontal") return AxisId::Horizontal;
    if (n == "Vertical") return AxisId::Vertical;
    if (n == "Mouse X") return AxisId::MouseX;
    if (n == "Mouse Y") return AxisId::MouseY;
    if (n == "Fire1") return AxisId::Fire1;
    return AxisId::Unknown;
}
// Axes and buttons share one set of logged names, so a name reported as an axis stays silent as a
// button. Without the set, a component polling a misspelt name would log every frame.
void LogUnknown(InputFrameState& s, std::string_view name, const char* what) {
    if (s.unknownAxesLogged.find(name) != s.unknownAxesLogged.end()) return;
    s.unknownAxesLogged.emplace(std::string(name), true);
    Debug::LogErrorFormat("Input {} '{}' is not set up", what, name);
}
}  // namespace

bool Cursor::visible() { return gCursorVisible; }
void Cursor::SetVisible(bool v) { gCursorVisible = v; }
CursorLockMode Cursor::lockState() { return gLock; }
void Cursor::SetLockState(CursorLockMode m) { gLock = m; }

// The range test comes first because the code indexes the array; key 0 reads as not held, and
// KeyChange ignores it too.
bool Input::GetKey(KeyCode k) { return K(k) > 0 && K(k) < InputFrameState::kKeys && State().keyHeld[K(k)]; }
bool Input::GetKeyDown(KeyCode k) { return K(k) > 0 && K(k) < InputFrameState::kKeys && State().keyDown[K(k)]; }
bool Input::GetKeyUp(KeyCode k) { return K(k) > 0 && K(k) < InputFrameState::kKeys && State().keyUp[K(k)]; }
// Gamepad input counts only through button B, which InputSystem also feeds as BackKey. Real
// touches do not count.
bool Input::anyKey() {
    auto& s = State();
    for (bool b : s.keyHeld)
        if (b) return true;
    for (bool b : s.mouseHeld)
        if (b) return true;
    return false;
}
bool Input::anyKeyDown() {
    auto& s = State();
    for (bool b : s.keyDown)
        if (b) return true;
    for (bool b : s.mouseDown)
        if (b) return true;
    return false;
}

bool Input::GetMouseButton(int b) { return ValidMouse(b) && State().mouseHeld[b]; }
bool Input::GetMouseButtonDown(int b) { return ValidMouse(b) && State().mouseDown[b]; }
bool Input::GetMouseButtonUp(int b) { return ValidMouse(b) && State().mouseUp[b]; }
Vector2 Input::mousePosition() { return State().mousePosition; }
Vector2 Input::mouseScrollDelta() { return State().scrollDelta; }

float Input::GetAxis(std::string_view name) {
    auto& s = State();
    switch (ParseAxis(name)) {
        case AxisId::Horizontal:
            return s.horizontal;
        case AxisId::Vertical:
            return s.vertical;
        case AxisId::MouseX:
            // Mouse pixels and stick tilt add up: 15 pixels and half tilt give 1.5 + 1.0 = 2.5.
            // Neither is multiplied by the frame time.
            return s.mouseDelta.x * kMouseAxisScale +
                   (s.gamepad.connected ? s.gamepad.rightStick.x * kLookStickScale : 0);
        case AxisId::MouseY:
            return s.mouseDelta.y * kMouseAxisScale +
                   (s.gamepad.connected ? s.gamepad.rightStick.y * kLookStickScale : 0);
        case AxisId::Fire1:
            return s.fireHeld ? 1.0f : 0.0f;
        case AxisId::Unknown:
            break;
    }
    LogUnknown(s, name, "axis");
    return 0;
}

float Input::GetAxisRaw(std::string_view name) {
    auto& s = State();
    auto key = [&](KeyCode k) { return s.keyHeld[K(k)] ? 1.0f : 0.0f; };
    switch (ParseAxis(name)) {
        case AxisId::Horizontal: {
            // D and the right arrow together make 2, clamped to 1; D and A cancel to 0.
            float v = Mathf::Clamp(
                key(KeyCode::D) + key(KeyCode::RightArrow) - key(KeyCode::A) - key(KeyCode::LeftArrow), -1.0f, 1.0f);
            // Keys win here and the stick fills in only at 0, whereas BeginFrame lets the stick
            // win. The 0.19 dead zone equals kStickDeadZone there, so change both together.
            if (v == 0 && s.gamepad.connected && std::fabs(s.gamepad.leftStick.x) > 0.19f) v = s.gamepad.leftStick.x;
            return v;
        }
        case AxisId::Vertical: {
            float v = Mathf::Clamp(key(KeyCode::W) + key(KeyCode::UpArrow) - key(KeyCode::S) - key(KeyCode::DownArrow),
                                   -1.0f, 1.0f);
            if (v == 0 && s.gamepad.connected && std::fabs(s.gamepad.leftStick.y) > 0.19f) v = s.gamepad.leftStick.y;
            return v;
        }
        default:
            return GetAxis(name);
    }
}

namespace {
enum class ButtonId { Fire1, Back, Jump, Unknown };
ButtonId ParseButton(std::string_view n) {
    if (n == "Fire1") return ButtonId::Fire1;
    if (n == "Cancel" || n == "Back") return ButtonId::Back;
    if (n == "Jump") return ButtonId::Jump;
    return ButtonId::Unknown;
}
}  // namespace

bool Input::GetButton(std::string_view name) {
    auto& s = State();
    switch (ParseButton(name)) {
        case ButtonId::Fire1:
            return s.fireHeld;
        case ButtonId::Back:
            return s.keyHeld[K(BackKey)];
        case ButtonId::Jump:
            // For a Space tap that began and ended between two frames this is false, as the key is
            // already released, while GetButtonDown and GetButtonUp are both true.
            return s.keyHeld[K(KeyCode::Space)];
        case ButtonId::Unknown:
            break;
    }
    LogUnknown(s, name, "button");
    return false;
}
bool Input::GetButtonDown(std::string_view name) {
    auto& s = State();
    switch (ParseButton(name)) {
        case ButtonId::Fire1:
            // Fire1 merges several sources, so its edges come from comparing whole frames:
            // pressing left Ctrl while the mouse button is held is no new press. A tap between two
            // frames goes down in one frame and up in the next.
            return s.fireHeld && !s.firePrevious;
        case ButtonId::Back:
            return s.keyDown[K(BackKey)];
        case ButtonId::Jump:
            return s.keyDown[K(KeyCode::Space)];
        case ButtonId::Unknown:
            break;
    }
    LogUnknown(s, name, "button");
    return false;
}
bool Input::GetButtonUp(std::string_view name) {
    auto& s = State();
    switch (ParseButton(name)) {
        case ButtonId::Fire1:
            return !s.fireHeld && s.firePrevious;
        case ButtonId::Back:
            return s.keyUp[K(BackKey)];
        case ButtonId::Jump:
            return s.keyUp[K(KeyCode::Space)];
        case ButtonId::Unknown:
            break;
    }
    LogUnknown(s, name, "button");
    return false;
}

int Input::touchCount() { return static_cast<int>(State().touches.size()); }
Touch Input::GetTouch(int i) {
    auto& t = State().touches;
    if (i < 0 || i >= static_cast<int>(t.size())) {
        // The error is logged on each bad call, and the result is a default touch with finger 0
        // and phase Began, so bound loops by touchCount().
        Debug::LogErrorFormat("Input.GetTouch: index {} out of range ({} touches)", i, t.size());
        return {};
    }
    return t[i];
}
// The reference is to the live list, which BeginFrame edits; copy it to keep touches past the
// frame.
const std::vector<Touch>& Input::touches() { return State().touches; }
bool Input::touchSupported() { return true; }
bool Input::simulateMouseWithTouches() { return State().simulateMouseWithTouches; }
void Input::SetSimulateMouseWithTouches(bool v) { State().simulateMouseWithTouches = v; }
const GamepadState& Input::gamepad() { return State().gamepad; }
Gyroscope& Input::gyro() { return State().gyro; }
DeviceType Input::deviceType() { return Application::isMobilePlatform() ? DeviceType::Handheld : DeviceType::Desktop; }

}  // namespace engine
