// Rendering on this machine's software renderer (Mesa llvmpipe, offscreen) at 1280 × 720:
// frames per second per quality level, draw calls per frame, and the main-thread time to
// prepare and submit a frame. Ours draws on the render thread; the baselines draw on the main
// thread: the frame rates against the same renderer without the thread, the submit time also
// against the scene drawn without instancing.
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
#include "engine/window/GlRenderer.h"
#include "engine/window/Window.h"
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
        o.renderThread = true;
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

enum class Mode { Thread, SameThread, SameThreadNoInstancing };

void Use(Session& s, Mode mode) {
    s.window->SetRenderThread(mode == Mode::Thread);
    GlRenderer::SetInstancing(mode != Mode::SameThreadNoInstancing);
}

// After a frame is submitted: on the main thread the driver finishes it before it is presented;
// with the render thread that thread finishes and presents it while the main thread goes on
// (the next frame's submit waits for it), so every frame's whole work is still in the figures.
void EndFrame(Session& s) {
    if (s.window->renderThread())
        s.window->Finish(false);
    else
        glFinish();
    s.window->Swap();
}

bool Ready(benchmark::State& state, const char* scene) {
    if (!SceneManager::Exists(scene)) korvath::RegisterAllScenes();
    if (SceneManager::Exists(scene)) return true;
    state.SkipWithError("scene not registered in this build");
    return false;
}

// One whole frame: simulate, draw, wait for the GPU (software) to finish, present.
void Frames(benchmark::State& state, const char* scene, int quality, Mode mode) {
    if (!Ready(state, scene)) return;
    Session& s = Open(scene);
    QualitySettings::SetQualityLevel(quality);
    Use(s, mode);
    RenderWorld& w = s.eng->GetSubsystem<RenderWorld>();
    double cpu = 0, draws = 0;
    int n = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        s.window->PumpEvents();
        s.eng->Step();
        EndFrame(s);
        cpu += w.stats().cpuSeconds;
        draws += w.stats().drawCalls;
        ++n;
    }
    s.window->Finish();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Use(s, Mode::Thread);
    state.counters["fps"] = wall > 0 ? n / wall : 0;
    state.counters["draw_calls"] = n ? draws / n : 0;
    state.counters["submit_ms"] = n ? cpu / n * 1e3 : 0;
}

// Frames per second with and without the render thread, interleaved: blocks of frames in one
// mode then the other, so that the load of a shared machine falls on both alike.
void FramesInterleaved(benchmark::State& state, const char* scene, int quality) {
    if (!Ready(state, scene)) return;
    Session& s = Open(scene);
    QualitySettings::SetQualityLevel(quality);
    constexpr int kBlock = 8;
    double seconds[2] = {0, 0};
    int frames[2] = {0, 0};
    for (auto _ : state)
        for (int m = 0; m < 2; ++m) {
            Use(s, m == 0 ? Mode::Thread : Mode::SameThread);
            s.eng->Step();  // the first frame after a switch is not counted
            EndFrame(s);
            s.window->Finish();
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kBlock; ++i) {
                s.window->PumpEvents();
                s.eng->Step();
                EndFrame(s);
            }
            s.window->Finish();
            seconds[m] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            frames[m] += kBlock;
        }
    Use(s, Mode::Thread);
    state.counters["ours_ns"] = frames[0] ? seconds[0] / frames[0] * 1e9 : 0;
    state.counters["baseline_ns"] = frames[1] ? seconds[1] / frames[1] * 1e9 : 0;
    state.counters["fps_ours"] = seconds[0] > 0 ? frames[0] / seconds[0] : 0;
    state.counters["fps_baseline"] = seconds[1] > 0 ? frames[1] / seconds[1] : 0;
}

// Main-thread time to prepare and hand over (or submit) one frame: the renderer's own
// measurement of the main thread's CPU time. With the thread the drawing of a frame overlaps
// the next frame's simulation and preparation, as in the game.
void Submit(benchmark::State& state, const char* scene, Mode mode) {
    if (!Ready(state, scene)) return;
    Session& s = Open(scene);
    QualitySettings::SetQualityLevel(2);
    Use(s, mode);
    RenderWorld& w = s.eng->GetSubsystem<RenderWorld>();
    double draws = 0, prepare = 0, gl = 0;
    int n = 0;
    for (auto _ : state) {
        s.window->PumpEvents();
        s.eng->Step();
        state.SetIterationTime(w.stats().cpuSeconds);
        EndFrame(s);
        // With the thread these are the previous frame's (published when this one was handed over).
        draws += w.stats().drawCalls;
        prepare += w.stats().prepareCpuSeconds;
        gl += w.stats().glCpuSeconds;
        ++n;
    }
    s.window->Finish();
    Use(s, Mode::Thread);
    state.counters["draw_calls"] = n ? draws / n : 0;
    // The split: our own preparation, and the time of the thread making the GL calls.
    state.counters["prepare_ms"] = n ? prepare / n * 1e3 : 0;
    state.counters["gl_ms"] = n ? gl / n * 1e3 : 0;
}

// The render thread's CPU time per frame (inside and around the GL calls): for information,
// it is no longer the main thread's.
void DrawThread(benchmark::State& state, const char* scene) {
    if (!Ready(state, scene)) return;
    Session& s = Open(scene);
    QualitySettings::SetQualityLevel(2);
    Use(s, Mode::Thread);
    RenderWorld& w = s.eng->GetSubsystem<RenderWorld>();
    s.eng->Step();
    s.window->Finish();
    for (auto _ : state) {
        s.window->PumpEvents();
        s.eng->Step();
        s.window->Finish();  // this frame's figures
        state.SetIterationTime(w.stats().glCpuSeconds);
        s.window->Swap();
    }
}

}  // namespace

// A fixed count of frames: at well under a millisecond of main-thread time per frame, a minimum
// measured time would take thousands of whole frames.
constexpr int kSubmitFrames = 400;

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    engine::Debug::SetConsoleLevel("warning");
    // Main-thread submit time: ours on the render thread, against the existing baseline (main
    // thread, no instancing) and against the same renderer drawing on the main thread; then the
    // render thread's own time.
    for (const char* scene : {"Showcase", "TerrainViewer"}) {
        const std::string s(scene);
        struct Row {
            std::string name;
            Mode mode;
        };
        for (const Row& row :
             {Row{"Submit/ours_", Mode::Thread}, Row{"Submit/baseline_", Mode::SameThreadNoInstancing},
              Row{"SubmitVsSameThread/ours_", Mode::Thread}, Row{"SubmitVsSameThread/baseline_", Mode::SameThread}})
            benchmark::RegisterBenchmark((row.name + s).c_str(), Submit, scene, row.mode)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(kSubmitFrames);
        benchmark::RegisterBenchmark(("RenderThreadGl/" + s).c_str(), DrawThread, scene)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(kSubmitFrames);
    }
    // Frames per second of each scene at each quality level, ours then the baseline (the same
    // renderer drawing on the main thread).
    for (const char* scene : {"Showcase", "TerrainViewer"})
        for (int quality = 0; quality <= 2; ++quality)
            for (Mode mode : {Mode::Thread, Mode::SameThread})
                benchmark::RegisterBenchmark(
                    (std::string(scene) + (mode == Mode::Thread ? "/ours_q" : "/baseline_q") + std::to_string(quality))
                        .c_str(),
                    Frames, scene, quality, mode)
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(2.0);
    for (const char* scene : {"Showcase", "TerrainViewer"})
        for (int quality = 0; quality <= 2; ++quality)
            benchmark::RegisterBenchmark(
                (std::string("FramesInterleaved/") + scene + "_q" + std::to_string(quality)).c_str(), FramesInterleaved,
                scene, quality)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(6);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
