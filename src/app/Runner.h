#pragma once
#include <cstdint>
#include <string>

namespace korvath {

struct RunOptions {
    std::string scene;  // empty: the default scene
    bool headless = false;
    bool autoplay = false;
    double seconds = 0;
    int frames = 0;
    int levels = 0;
    uint64_t seed = 12345;
    std::string profile;
    std::string screenshot;
    int quality = -1;
    int map = -1;               // the map a level is played on, as the lobby's choice; -1: the lobby's default
    int width = 0, height = 0;  // 0: the size kept in the profile, else 1280 x 720 fitted to the desktop
    bool fullscreen = false;    // also when the profile says the last run ended fullscreen
    std::string logLevel = "info";
    std::string platform;  // empty: the build's own
};

/// Runs the game with these options; returns the process exit code.
int Run(const RunOptions& options);
/// The scene started when none is named: "Lobby" once it exists.
std::string DefaultScene();

}  // namespace korvath
