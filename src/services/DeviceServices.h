#pragma once
// The phone services the game calls that a desktop does differently: vibration rumbles a
// connected gamepad (through the input system), the share sheet copies the text to the clipboard and says so, and local
// notifications are desktop notifications where the system offers them. Where none of that is
// available (headless runs, tests) each says in the log what it would have done, and the last
// request is kept so that tests and the in-game toast can read it.
#include <functional>
#include <string>

namespace korvath {

class Vibration {
public:
    /// The default amplitude of a phone's vibrator, as a fraction of the strongest (0..1).
    static constexpr float kDefaultAmplitude = 0.5f;
    /// Vibrates for `milliseconds` (> 0) at `amplitude` (0..1). Returns whether a device did.
    static bool Vibrate(int milliseconds, float amplitude = kDefaultAmplitude);
    /// Requests made so far (in this process) and the last one's length.
    static int requests();
    static int lastMilliseconds();
};

class ShareSheet {
public:
    /// Shares `text` under `subject`: on the desktop it goes to the clipboard, and a toast says
    /// so. Returns whether the clipboard took it.
    static bool Share(const std::string& subject, const std::string& text);
    static const std::string& lastSubject();
    static const std::string& lastText();
};

/// A short message over the game ("Copied to the clipboard"), drawn by the Toast component.
class ToastQueue {
public:
    /// Shows `text` for `seconds` (replacing what is shown).
    static void Show(std::string text, float seconds = 2.5f);
    static const std::string& text();
    /// Seconds of real time the current text has left; 0 when none.
    static float left();
    static void Advance(float seconds);
    static void Clear();
};

/// The platform hooks behind the services above; the window build installs working ones
/// (clipboard, desktop notifications). Empty hooks mean "not available".
struct DeviceHooks {
    std::function<bool(const std::string& text)> setClipboard;
    std::function<bool(const std::string& title, const std::string& text)> notify;
};
DeviceHooks& Devices();
/// Installs the hooks this build can offer (with a window: SDL's clipboard, and notify-send for
/// notifications when it is on the PATH).
void InstallDesktopDeviceHooks();

}  // namespace korvath
