#pragma once
// Application services: identity, platform, quitting, opening addresses, screen and frame rate.
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class RuntimePlatform { LinuxPlayer, WindowsPlayer, OSXPlayer, Android, IPhonePlayer };
enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };
enum class DeviceType { Desktop, Handheld, Console, Unknown };

class Application {
public:
    /// The application identifier (a deployment setting).
    static std::string identifier();
    static std::string version();
    /// The platform the game runs as: the build's own unless SetPlatform chose another.
    static RuntimePlatform platform();
    /// Runs the game as `p` (tests, and --platform, reach the phone-only paths this way).
    static void SetPlatform(RuntimePlatform p);
    /// Back to the build's own platform.
    static void ResetPlatform();
    /// The platform named `name` ("linux", "windows", "osx", "android", "ios"); false if unknown.
    static bool ParsePlatform(std::string_view name, RuntimePlatform& out);
    static bool isMobilePlatform();
    /// Asks the running engine to stop after this frame.
    static void Quit();
    /// Opens an http(s) address in the user's browser. The address is passed as a single argument
    /// to the opener program (no shell); anything that is not http:// or https:// is refused.
    /// Returns whether an opener was started; it runs on its own (the call does not wait for it).
    static bool OpenURL(std::string_view url);
    /// Whether `url` is an address OpenURL accepts.
    static bool IsOpenableUrl(std::string_view url);
    /// Replaces how addresses are opened (tests, other platforms). Empty restores the default,
    /// which runs $KORVATH_URL_OPENER or xdg-open.
    static void SetUrlOpener(std::function<bool(const std::string&)> opener);
    /// Frames per second the window loop aims for; -1 = as fast as vsync allows.
    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);
    /// Whether the run was started with --autoplay: scenes add their bot (which plays only through
    /// the inputs a person uses) when this is set. Off by default.
    static bool autoplay();
    static void SetAutoplay(bool on);
};

class Screen {
public:
    static int width();
    static int height();
    /// Set by the window layer when the drawable size changes.
    static void SetSize(int width, int height);
    static ScreenOrientation orientation();
    /// Requests an orientation; on a desktop the window's shape does not change.
    static void SetOrientation(ScreenOrientation o);
    static bool autorotateToPortrait, autorotateToPortraitUpsideDown, autorotateToLandscapeLeft,
        autorotateToLandscapeRight;
    static float dpi();
    static bool fullScreen();
    static void SetFullScreen(bool value);
};

}  // namespace engine
