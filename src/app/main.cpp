// korvath: the game's command line. Opens a window on a scene, or runs it headless.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "app/OptionChecks.h"
#include "app/Runner.h"
#include "engine/app/SceneManager.h"
#include "engine/core/Debug.h"
#include "scenes/Scenes.h"

// Parses the command line into one RunOptions, sets the log level, registers the scenes and passes
// control to Run, whose result becomes the exit code. CLI11 writes through references to opt's
// fields, so opt must outlive the parse, and an option that is not given keeps its default from
// Runner.h.
int main(int argc, char** argv) {
    korvath::RunOptions opt;
    CLI::App app{"Korvath: man a guided-missile launcher and hold the line."};
    app.add_option("--scene", opt.scene, "Scene to start (default: Lobby)");
    app.add_flag("--headless", opt.headless, "Run without a window, on the virtual clock");
    app.add_flag("--autoplay", opt.autoplay, "A bot aims and fires, so a level plays itself");
    app.add_option("--seconds", opt.seconds, "Stop after this many seconds of game time")
        ->check(korvath::PositiveFiniteNumber());
    app.add_option("--frames", opt.frames, "Stop after this many frames")->check(korvath::PositiveCount());
    app.add_option("--levels", opt.levels, "Stop after this many finished levels")->check(korvath::PositiveCount());
    app.add_option("--seed", opt.seed, "Seed of the shared random generator")->check(korvath::SeedNumber());
    app.add_option("--profile", opt.profile, "Profile database file (default: the user's data folder)");
    app.add_option("--screenshot", opt.screenshot, "Write the last frame to this PNG file");
    // The range applies only to a value the user gives. The default of -1 lies outside it, which
    // is how Run tells "not given" from level 0.
    app.add_option("--quality", opt.quality, "Quality level 0, 1 or 2")->check(CLI::Range(0, 2));
    app.add_option("--map", opt.map, "Map of the level, as chosen in the lobby (0: Valley, 1: Dunes)")
        ->check(CLI::Range(0, 1));
    app.add_option("--width", opt.width, "Window width in pixels (default: as last time, fitted to the desktop)")
        ->check(CLI::Range(160, 16384));
    app.add_option("--height", opt.height, "Window height in pixels (default: as last time, fitted to the desktop)")
        ->check(CLI::Range(120, 16384));
    app.add_flag("--fullscreen", opt.fullscreen, "Start fullscreen (F11 switches)");
    app.add_option("--log-level", opt.logLevel, "debug, info, warning, error or off");
    app.add_option("--platform", opt.platform, "Run as this platform: linux, windows, osx, android or ios");
    // Every command-line mistake exits with 2, as an unknown scene or log level does.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Asking for help also arrives here as a ParseError; app.exit prints the text and returns
        // 0, which is kept. Any other code it returns becomes 2.
        return app.exit(e) == 0 ? 0 : 2;
    }

    if (!engine::Debug::SetConsoleLevel(opt.logLevel)) {
        std::fprintf(stderr, "korvath: unknown log level '%s' (use debug, info, warning, error or off)\n",
                     opt.logLevel.c_str());
        return 2;
    }
    // This has to come before Run, which looks the scene up in the registry and returns 2 when the
    // name is not there.
    korvath::RegisterAllScenes();
    return korvath::Run(opt);
}
