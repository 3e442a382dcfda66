/*
 * Holds process-wide application and screen settings in file-level variables behind static
 * methods, and opens web addresses through an external program. The platform is the compiled one
 * until an override is set, and the mobile check uses the same lookup, so the override reaches it
 * too. An address is checked first, then handed to the installed opener or, with none installed,
 * to a spawned child process. The screen setters only record values and do not touch a window.
 */
#include "engine/app/Application.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/Debug.h"
#include "engine/core/Engine.h"
#include "korvath/DeploymentConfig.h"

extern char** environ;

namespace engine {

namespace {
std::function<bool(const std::string&)> gOpener;
int gTargetFrameRate = -1;
int gWidth = 1280, gHeight = 720;
ScreenOrientation gOrientation = ScreenOrientation::LandscapeLeft;
bool gFullScreen = false;

// Starts the opener as a child process. True means only that the process was started; its exit
// status is collected later and discarded.
bool SpawnOpener(const std::string& url) {
    const char* env = std::getenv("KORVATH_URL_OPENER");
    // An empty variable counts as unset, so both cases fall back to xdg-open.
    std::string program = env && *env ? env : "xdg-open";
    // The argument list must end in a null pointer. Its entries point into program and url, which
    // both live until the spawn call has returned.
    std::vector<char*> argv{program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH for the program and returns the error number itself, so rc is
    // tested rather than errno.
    int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        Debug::LogWarning(fmt::format("Could not start '{}' to open an address", program));
        return false;
    }
    // Openers may take seconds (or stay open as the browser): the frame does not wait. A detached
    // thread reaps the child whenever it ends, so no zombie is left behind.
    std::thread([pid] {
        // The thread outlives this function, so it holds its own copy of pid. A wait interrupted
        // by a signal is retried; any other result ends the loop.
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}
}  // namespace

std::string Application::identifier() { return korvath::deployment::kAppIdentifier; }
std::string Application::version() { return korvath::deployment::kVersion; }

namespace {
// A separate flag is needed because every RuntimePlatform value is a valid choice, leaving none to
// mean "not set". After a reset gPlatform keeps its old value, which platform() then ignores.
bool gPlatformSet = false;
RuntimePlatform gPlatform = RuntimePlatform::LinuxPlayer;
}  // namespace

void Application::SetPlatform(RuntimePlatform p) {
    gPlatformSet = true;
    gPlatform = p;
}
void Application::ResetPlatform() { gPlatformSet = false; }

// Matching is exact and case-sensitive: "ios" is found, "iOS" is not. On failure out is left
// untouched.
bool Application::ParsePlatform(std::string_view name, RuntimePlatform& out) {
    static const std::pair<std::string_view, RuntimePlatform> names[] = {{"linux", RuntimePlatform::LinuxPlayer},
                                                                         {"windows", RuntimePlatform::WindowsPlayer},
                                                                         {"osx", RuntimePlatform::OSXPlayer},
                                                                         {"android", RuntimePlatform::Android},
                                                                         {"ios", RuntimePlatform::IPhonePlayer}};
    for (auto& [n, p] : names)
        if (n == name) {
            out = p;
            return true;
        }
    return false;
}

RuntimePlatform Application::platform() {
    if (gPlatformSet) return gPlatform;
#if defined(__ANDROID__)
    return RuntimePlatform::Android;
#elif defined(_WIN32)
    return RuntimePlatform::WindowsPlayer;
#elif defined(__APPLE__)
    return RuntimePlatform::OSXPlayer;
#else
    return RuntimePlatform::LinuxPlayer;
#endif
}

bool Application::isMobilePlatform() {
    auto p = platform();
    return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}

// Without a running engine this does nothing.
void Application::Quit() {
    if (Engine* e = Engine::TryGet()) e->RequestQuit();
}

bool Application::IsOpenableUrl(std::string_view url) {
    auto starts = [&](std::string_view p) {
        if (url.size() <= p.size()) return false;
        for (size_t i = 0; i < p.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
        return true;
    };
    if (!starts("http://") && !starts("https://")) return false;
    // Rejects control characters, including line breaks and DEL. The cast matters where char is
    // signed: bytes of 0x80 and above would otherwise be negative, compare below 0x20 and be
    // refused.
    for (char c : url)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

bool Application::OpenURL(std::string_view url) {
    if (!IsOpenableUrl(url)) {
        Debug::LogWarning(fmt::format("Refused to open '{}': only http and https addresses are opened", url));
        return false;
    }
    // The check above runs before either opener, so a replaced opener also receives only accepted
    // addresses. The copy supplies the terminating null that a string_view does not guarantee and
    // SpawnOpener's c_str() needs.
    std::string u(url);
    return gOpener ? gOpener(u) : SpawnOpener(u);
}

void Application::SetUrlOpener(std::function<bool(const std::string&)> opener) { gOpener = std::move(opener); }
int Application::targetFrameRate() { return gTargetFrameRate; }
// Zero and all negative rates are stored as -1, so readers see either a positive rate or that one
// value.
void Application::SetTargetFrameRate(int fps) { gTargetFrameRate = fps <= 0 ? -1 : fps; }

namespace {
bool gAutoplay = false;
}
bool Application::autoplay() { return gAutoplay; }
void Application::SetAutoplay(bool on) { gAutoplay = on; }

bool Screen::autorotateToPortrait = false;
bool Screen::autorotateToPortraitUpsideDown = false;
bool Screen::autorotateToLandscapeLeft = true;
bool Screen::autorotateToLandscapeRight = true;

int Screen::width() { return gWidth; }
int Screen::height() { return gHeight; }
// Each side is kept at 1 or more, so a 0 x 0 size is stored as 1 x 1 and a width-to-height ratio
// never divides by zero.
void Screen::SetSize(int w, int h) {
    gWidth = w > 0 ? w : 1;
    gHeight = h > 0 ? h : 1;
}
ScreenOrientation Screen::orientation() { return gOrientation; }
void Screen::SetOrientation(ScreenOrientation o) { gOrientation = o; }
float Screen::dpi() { return 96.0f; }
bool Screen::fullScreen() { return gFullScreen; }
void Screen::SetFullScreen(bool v) { gFullScreen = v; }

}  // namespace engine
