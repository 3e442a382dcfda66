// Rendering on this machine's software renderer (Mesa llvmpipe, offscreen) at 1280 × 720:
// frames per second per quality level, draw calls per frame, and the main-thread time to
// prepare and submit a frame, each against the same scene drawn without instancing.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/app/SceneManager.h"
#include "engine/core/Core.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderWorld.h"
#include "engine/render/backend/GlRenderer.h"
#include "engine/render/backend/Window.h"
#include "scenes/Scenes.h"

namespace {

using namespace engine;

struct Session {
    std::unique_ptr<Window> window;
    std::unique_ptr<Engine> eng;
};

Session& Open(const char* scene) {
    static Session s;
    static std::string loaded;
    if (!s.window) {
        WindowOptions o;
        o.width = 1280;
        o.height = 720;
        o.vsync = false;
        o.audio = false;
        o.resizable = false;
        s.window = Window::Open(o);
        if (!s.window) std::abort();
        EngineOptions eo;
        s.eng = std::make_unique<Engine>(eo);
        s.window->AttachToEngine();
        korvath::RegisterAllScenes();
    }
    if (loaded != scene) {
        SceneManager::LoadSceneNow(scene);
        loaded = scene;
        for (int i = 0; i < 30; ++i) s.eng->Step();  // let effects reach their steady state
    }
    return s;
}

// One whole frame: simulate, draw, wait for the GPU (software) to finish, present.
void Frames(benchmark::State& state, const char* scene, int quality, bool instancing) {
    if (!SceneManager::Exists(scene)) {
        korvath::RegisterAllScenes();
        if (!SceneManager::Exists(scene)) {
            state.SkipWithError("scene not registered in this build");
            return;
        }
    }
    Session& s = Open(scene);
    QualitySettings::SetQualityLevel(quality);
    GlRenderer::SetInstancing(instancing);
    RenderWorld& w = s.eng->GetSubsystem<RenderWorld>();
    double cpu = 0, draws = 0;
    int n = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        s.window->PumpEvents();
        s.eng->Step();
        glFinish();
        s.window->Swap();
        cpu += w.stats().cpuSeconds;
        draws += w.stats().drawCalls;
        ++n;
    }
    GlRenderer::SetInstancing(true);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["fps"] = wall > 0 ? n / wall : 0;
    state.counters["draw_calls"] = n ? draws / n : 0;
    state.counters["submit_ms"] = n ? cpu / n * 1e3 : 0;
}

// Main-thread time to prepare and submit one frame (the renderer's own measurement).
void Submit(benchmark::State& state, const char* scene, bool instancing) {
    if (!SceneManager::Exists(scene)) korvath::RegisterAllScenes();
    if (!SceneManager::Exists(scene)) {
        state.SkipWithError("scene not registered in this build");
        return;
    }
    Session& s = Open(scene);
    QualitySettings::SetQualityLevel(2);
    GlRenderer::SetInstancing(instancing);
    RenderWorld& w = s.eng->GetSubsystem<RenderWorld>();
    double draws = 0, prepare = 0, gl = 0;
    int n = 0;
    for (auto _ : state) {
        s.window->PumpEvents();
        s.eng->Step();
        state.SetIterationTime(w.stats().cpuSeconds);
        glFinish();  // the GPU's work is not the main thread's; keep it out of the next frame
        s.window->Swap();
        draws += w.stats().drawCalls;
        prepare += w.stats().prepareCpuSeconds;
        gl += w.stats().glCpuSeconds;
        ++n;
    }
    GlRenderer::SetInstancing(true);
    state.counters["draw_calls"] = n ? draws / n : 0;
    // The split of the submit time: our own preparation, and the time inside the driver's calls.
    state.counters["prepare_ms"] = n ? prepare / n * 1e3 : 0;
    state.counters["gl_ms"] = n ? gl / n * 1e3 : 0;
}

}  // namespace

BENCHMARK_CAPTURE(Submit, Showcase_ours, "Showcase", true)->Name("Submit/ours_Showcase")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(Submit, Showcase_base, "Showcase", false)->Name("Submit/baseline_Showcase")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(Submit, Terrain_ours, "TerrainViewer", true)->Name("Submit/ours_TerrainViewer")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(Submit, Terrain_base, "TerrainViewer", false)->Name("Submit/baseline_TerrainViewer")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    engine::Debug::SetConsoleLevel("warning");
    // Frames per second of each scene at each quality level, ours then the baseline.
    for (const char* scene : {"Showcase", "TerrainViewer"})
        for (int quality = 0; quality <= 2; ++quality)
            for (bool instancing : {true, false})
                benchmark::RegisterBenchmark((std::string(scene) + (instancing ? "/ours_q" : "/baseline_q") +
                                              std::to_string(quality)).c_str(),
                                             Frames, scene, quality, instancing)
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(2.0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
