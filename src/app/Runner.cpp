#include "app/Runner.h"

#include <cstdio>

#include "engine/app/SceneManager.h"
#include "engine/core/Debug.h"
#include "engine/core/Engine.h"
#include "engine/store/SettingsStore.h"

namespace korvath {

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
    bool bounded = opt.frames > 0 || opt.seconds > 0 || opt.levels > 0;
    if (!bounded) engine::Debug::Log("Running headless until the game quits (use --frames or --seconds to stop)");
    while (!eng.quitRequested()) {
        if (opt.frames > 0 && eng.clock().frameCount >= static_cast<uint64_t>(opt.frames)) break;
        if (opt.seconds > 0 && eng.clock().time >= opt.seconds - 1e-9) break;
        eng.Step();
    }
    eng.NotifyQuit();
    return 0;
}
}  // namespace

int Run(const RunOptions& opt) {
    std::string scene = opt.scene.empty() ? DefaultScene() : opt.scene;
    if (!engine::SceneManager::Exists(scene)) {
        std::fprintf(stderr, "korvath: unknown scene '%s'. Registered scenes: %s\n", scene.c_str(), SceneList().c_str());
        return 2;
    }
    if (!opt.headless) engine::Debug::Log("This build has no window yet; running headless");
    // The profile is open before the first scene reads it and closed after the last frame.
    engine::Prefs::OpenProfile(opt.profile);
    int rc = RunHeadless(opt, scene);
    engine::Prefs::Close();
    return rc;
}

}  // namespace korvath
