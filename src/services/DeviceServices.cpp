/*
 * Carries out rumble, text sharing and toasts for the game, through the input system or the hook
 * table that Devices() hands out. The last request and the current toast sit in file-level
 * variables without a lock, so calls belong on one thread. Until InstallDesktopDeviceHooks fills
 * the table, Share falls back to the log and a toast.
 */
#include "services/DeviceServices.h"

#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <vector>

#include "engine/core/Debug.h"
#include "engine/input/InputSystem.h"

#ifdef KORVATH_SERVICES_HAS_SDL
#include <SDL.h>
#endif

extern char** environ;

namespace korvath {

namespace {
int gVibrations = 0;
int gLastVibration = 0;
std::string gSubject, gShared;
std::string gToast;
float gToastLeft = 0;
}  // namespace

DeviceHooks& Devices() {
    static DeviceHooks hooks;
    return hooks;
}

bool Vibration::Vibrate(int milliseconds, float amplitude) {
    // A zero or negative length is dropped before it is counted, so requests() and
    // lastMilliseconds() keep their values.
    if (milliseconds <= 0) return false;
    ++gVibrations;
    gLastVibration = milliseconds;
    // The gamepad's rumble goes through the input system, whose device side the window installs.
    engine::InputSystem* in = engine::InputSystem::Get();
    // Rumble takes seconds: 250 ms is passed as 0.25. The call is made even with no device
    // installed; rumbleDevice alone decides the result.
    if (in) in->Rumble(std::clamp(amplitude, 0.0f, 1.0f), milliseconds / 1000.0f);
    if (in && in->rumbleDevice) return true;
    engine::Debug::Log(fmt::format("Vibration for {} ms (no gamepad to rumble)", milliseconds));
    return false;
}
int Vibration::requests() { return gVibrations; }
int Vibration::lastMilliseconds() { return gLastVibration; }

bool ShareSheet::Share(const std::string& subject, const std::string& text) {
    gSubject = subject;
    gShared = text;
    auto& clip = Devices().setClipboard;
    if (clip && clip(text)) {
        engine::Debug::Log(fmt::format("Shared \"{}\": the text is on the clipboard", subject));
        ToastQueue::Show("Copied to the clipboard: " + text);
        return true;
    }
    engine::Debug::Log(fmt::format("Share \"{}\": no clipboard here; the text is: {}", subject, text));
    ToastQueue::Show("Share this: " + text);
    return false;
}
const std::string& ShareSheet::lastSubject() { return gSubject; }
const std::string& ShareSheet::lastText() { return gShared; }

void ToastQueue::Show(std::string text, float seconds) {
    gToast = std::move(text);
    // A negative time becomes 0; such a text is cleared by the next Advance.
    gToastLeft = std::max(0.0f, seconds);
}
const std::string& ToastQueue::text() { return gToast; }
float ToastQueue::left() { return gToast.empty() ? 0.0f : gToastLeft; }
void ToastQueue::Advance(float seconds) {
    if (gToast.empty()) return;
    gToastLeft -= seconds;
    if (gToastLeft <= 0) Clear();
}
void ToastQueue::Clear() {
    gToast.clear();
    gToastLeft = 0;
}

namespace {
bool RunNotifySend(const std::string& title, const std::string& text) {
    std::string program = "notify-send";
    std::string appName = "--app-name=Korvath";
    // Title and text travel as separate arguments with no shell between, so spaces and quotes need
    // no escaping. The list must end in a null pointer.
    std::vector<char*> argv{program.data(), appName.data(), const_cast<char*>(title.c_str()),
                            const_cast<char*>(text.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    // Blocks until the program ends, to reap the child and read its exit code. Any result but a
    // normal exit with 0 makes DeliverDue use the log and a toast.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

void InstallDesktopDeviceHooks() {
    auto& d = Devices();
#ifdef KORVATH_SERVICES_HAS_SDL
    d.setClipboard = [](const std::string& text) {
        // Video is checked at each call, so the hook may be installed before SDL starts.
        return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_SetClipboardText(text.c_str()) == 0;
    };
#endif
    d.notify = RunNotifySend;
}

}  // namespace korvath
