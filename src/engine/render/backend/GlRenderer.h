#pragma once
// The OpenGL 3.3 renderer: sky, instanced lit meshes with fog and shadows, instanced particle
// billboards, post-processing (bloom, vignette, grain, colour grading), then the UI.
#include <memory>

#include "engine/render/RenderWorld.h"

namespace engine {

class GlRenderer final : public RenderBackend {
public:
    GlRenderer();
    ~GlRenderer() override;
    void RenderFrame(RenderWorld& world) override;
    /// Off: one draw call per renderer instead of one per mesh and material (the benchmark's
    /// baseline, and a fallback for drivers without instancing).
    static void SetInstancing(bool on);
    static bool instancing();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
