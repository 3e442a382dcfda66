#include "app/Runner.h"

#include <algorithm>
#include <cstdio>

#include "engine/app/Application.h"
#include "engine/app/SceneManager.h"
#include "engine/core/Debug.h"
#include "engine/core/Engine.h"
#include "engine/render/QualitySettings.h"
#include "engine/store/SettingsStore.h"
#include "flight/ThrustControl.h"
#include "level/LevelRuns.h"
#include "profile/GameManager.h"
#include "profile/Profile.h"
#include "profile/ProfileKeys.h"
#include "services/DeviceServices.h"
#ifdef KORVATH_HAS_WINDOW
#include <chrono>
#include <thread>

#include "engine/window/Window.h"
#endif

namespace korvath {

// The first preferred name that is registered wins, then the first registered name in sorted
// order. With nothing registered the result is empty, which Run rejects as unknown.
std::string DefaultScene() {
    for (const char* name : {"Lobby", "Showcase", "FlockDemo", "TerrainViewer"})
        if (engine::SceneManager::Exists(name)) return name;
    auto all = engine::SceneManager::RegisteredScenes();
    return all.empty() ? std::string() : all.front();
}

namespace {
std::string SceneList() {
    std::string list;
    for (auto& n : engine::SceneManager::RegisteredScenes()) list += (list.empty() ? "" : ", ") + n;
    return list.empty() ? "(none)" : list;
}

int RunHeadless(const RunOptions& opt, const std::string& scene) {
    engine::EngineOptions eo;
    eo.virtualClock = true;
    eo.headless = true;
    eo.seed = opt.seed;
    engine::Engine eng(eo);
    engine::SceneManager::LoadSceneNow(scene);
    bool bounded = opt.frames > 0 || opt.seconds > 0;
    if (!bounded) engine::Debug::Log("Running headless until the game quits (use --frames or --seconds to stop)");
    while (!eng.quitRequested()) {
        if (opt.frames > 0 && eng.clock().frameCount >= static_cast<uint64_t>(opt.frames)) break;
        if (opt.seconds > 0 && eng.clock().time >= opt.seconds - 1e-9) break;
        eng.Step();
    }
    eng.NotifyQuit();
    return 0;
}

#ifdef KORVATH_HAS_WINDOW
// The window's size and fullscreen state as the player left them (profile keys "WindowWidth",
// "WindowHeight", "WindowFullscreen"); the command line wins. A screenshot run is reproducible:
// it takes only the command line's size, else 1280 x 720.
engine::WindowOptions WindowFor(const RunOptions& opt, const std::string& scene) {
    engine::WindowOptions wo;
    wo.title = "Korvath - " + scene;
    const bool remembered = opt.screenshot.empty();
    if (remembered && engine::Prefs::HasKey("WindowWidth") && engine::Prefs::HasKey("WindowHeight")) {
        wo.width = std::clamp(engine::Prefs::GetInt("WindowWidth"), 320, 16384);
        wo.height = std::clamp(engine::Prefs::GetInt("WindowHeight"), 240, 16384);
    }
    if (opt.width > 0) wo.width = opt.width;
    if (opt.height > 0) wo.height = opt.height;
    wo.fitDesktop = remembered && opt.width <= 0 && opt.height <= 0;
    wo.fullscreen = opt.fullscreen || (remembered && engine::Prefs::GetInt("WindowFullscreen") == 1);
    return wo;
}

int RunWindowed(const RunOptions& opt, const std::string& scene) {
    auto window = engine::Window::Open(WindowFor(opt, scene));
    if (!window) {
        std::fprintf(stderr, "korvath: could not open a window (see the log); use --headless to run without one\n");
        return 1;
    }
    engine::EngineOptions eo;
    // A screenshot run is reproducible: the clock advances by exactly one frame time per frame.
    eo.virtualClock = !opt.screenshot.empty();
    eo.headless = false;
    eo.seed = opt.seed;
    engine::Engine eng(eo);
    window->AttachToEngine();
    // Clipboard, gamepad rumble and desktop notifications for the phone services.
    InstallDesktopDeviceHooks();
    engine::Debug::LogFormat("Window {}x{} on {}", window->width(), window->height(), window->glRenderer());
    engine::SceneManager::LoadSceneNow(scene);
    auto last = std::chrono::steady_clock::now();
    bool shotFailed = false;
    std::string titled = scene;
    while (!eng.quitRequested() && window->PumpEvents()) {
        if (opt.frames > 0 && eng.clock().frameCount >= static_cast<uint64_t>(opt.frames)) break;
        if (opt.seconds > 0 && eng.clock().time >= opt.seconds - 1e-9) break;
        eng.Step();
        // The title names the scene the player is in (the lobby leads to the level and back).
        if (const std::string& shown = eng.activeSceneName(); !shown.empty() && shown != titled) {
            titled = shown;
            window->SetTitle("Korvath - " + titled);
        }
        bool lastFrame = opt.frames > 0 && eng.clock().frameCount >= static_cast<uint64_t>(opt.frames);
        if (lastFrame && !opt.screenshot.empty()) shotFailed = !window->SaveScreenshot(opt.screenshot);
        window->Swap();
        // Pace to the target frame rate when one is set (vsync paces otherwise).
        if (int fps = engine::Application::targetFrameRate(); fps > 0) {
            auto next = last + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(1.0 / fps));
            std::this_thread::sleep_until(next);
        }
        last = std::chrono::steady_clock::now();
    }
    if (!opt.screenshot.empty() && opt.frames <= 0) shotFailed = !window->SaveScreenshot(opt.screenshot);
    if (opt.screenshot.empty()) {
        int w = 0, h = 0;
        window->WindowedSize(w, h);
        engine::Prefs::SetInt("WindowWidth", w);
        engine::Prefs::SetInt("WindowHeight", h);
        engine::Prefs::SetInt("WindowFullscreen", window->fullscreen() ? 1 : 0);
    }
    eng.NotifyQuit();
    if (shotFailed) {
        std::fprintf(stderr, "korvath: the screenshot '%s' could not be written (see the log)\n",
                     opt.screenshot.c_str());
        return 1;
    }
    return 0;
}
#endif
}  // namespace

int Run(const RunOptions& opt) {
    std::string scene = opt.scene.empty() ? DefaultScene() : opt.scene;
    if (!engine::SceneManager::Exists(scene)) {
        std::fprintf(stderr, "korvath: unknown scene '%s'. Registered scenes: %s\n", scene.c_str(),
                     SceneList().c_str());
        return 2;
    }
    // Levels are played in the level scene ("GameScene"); without it nothing finishes a level,
    // so --levels cannot end the run and --autoplay has nothing to play.
    if ((opt.levels > 0 || opt.autoplay) && !engine::SceneManager::Exists("GameScene"))
        engine::Debug::LogWarning(
            "--autoplay and --levels act in the level scene, which this build does not have yet; "
            "use --frames or --seconds to end the run");
        // A headless run draws nothing, so there is no picture to take.
#ifdef KORVATH_HAS_WINDOW
    const bool headless = opt.headless;
#else
    const bool headless = true;
#endif
    if (!opt.screenshot.empty() && headless) {
        std::fprintf(stderr, "korvath: a headless run cannot take a screenshot (drop --headless or --screenshot)\n");
        return 2;
    }
    if (!opt.platform.empty()) {
        engine::RuntimePlatform p;
        if (!engine::Application::ParsePlatform(opt.platform, p)) {
            std::fprintf(stderr, "korvath: unknown platform '%s' (use linux, windows, osx, android or ios)\n",
                         opt.platform.c_str());
            return 2;
        }
        engine::Application::SetPlatform(p);
    }
    if (opt.quality >= 0) engine::QualitySettings::SetQualityLevel(opt.quality);
    if (opt.map >= 0) GameManager::SetCurrentMap(opt.map);
    engine::Application::SetAutoplay(opt.autoplay);
    LevelRuns::SetLimit(opt.levels);
    // The profile is open before the first scene reads it and closed after the last frame.
    engine::Prefs::OpenProfile(opt.profile);
    // The lobby and the level apply the player's stored quality when they start, so the command
    // line's level is stored as that choice (as if picked in the lobby); otherwise it would last
    // only until the first scene. A new profile gets its first-start values first, which would
    // otherwise overwrite it.
    if (opt.quality >= 0) {
        profile::InitialiseIfNew();
        engine::Prefs::SetInt(ProfileKeys::Quality(), opt.quality);
    }
    // Every guided body's motor flies at the speed the player's level gives.
    Orvane::Steerwise::ThrustControl::SetSpeedRule(&profile::CurrentMotorSpeed);
    int rc = 0;
#ifdef KORVATH_HAS_WINDOW
    if (!opt.headless)
        rc = RunWindowed(opt, scene);
    else
        rc = RunHeadless(opt, scene);
#else
    if (!opt.headless) engine::Debug::Log("This build has no window (KORVATH_BUILD_GAME is off); running headless");
    rc = RunHeadless(opt, scene);
#endif
    engine::Prefs::Close();
    return rc;
}

}  // namespace korvath
