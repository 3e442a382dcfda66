#pragma once
// The OpenGL 3.3 renderer: sky, instanced lit meshes with fog and shadows, instanced particle
// billboards, post-processing (bloom, vignette, grain, colour grading), then the UI.
// A frame is prepared on the calling (main) thread into a packet of plain values and copies,
// then drawn from the packet: on a render thread when one is given, else right away.
#include <memory>

#include "engine/render/RenderWorld.h"

namespace engine {

class RenderThread;

class GlRenderer final : public RenderBackend {
public:
    /// With a thread, every GL call runs on it; without, on the calling thread (which then
    /// must have the context current).
    explicit GlRenderer(RenderThread* thread = nullptr);
    ~GlRenderer() override;
    void RenderFrame(RenderWorld& world) override;
    /// Waits until the frame handed over last is drawn; its draw calls, triangles and drawing
    /// time then go into `stats` (when given).
    void Sync(RenderStats* stats);
    /// Moves the drawing to another thread (null: the calling one) after the frame in flight.
    void SetThread(RenderThread* thread);
    bool threaded() const;
    /// Off: one draw call per renderer instead of one per mesh and material (the benchmark's
    /// baseline, and a fallback for drivers without instancing).
    static void SetInstancing(bool on);
    static bool instancing();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
