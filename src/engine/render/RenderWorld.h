#pragma once
// The render subsystem: the registry of everything drawable, per-frame statistics, and the
// hook to a drawing backend. Without a backend (headless) nothing is drawn but all state lives.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Engine.h"

namespace engine {

class Camera;
class Renderer;
class Light;
class ParticleSystem;
class PostProcessVolume;
class RenderWorld;

/// A drawing backend (the OpenGL window renderer); installed by the windowed runner.
class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    /// Draws the scene and the UI for this frame.
    virtual void RenderFrame(RenderWorld& world) = 0;
};

struct RenderStats {
    int drawCalls = 0;
    int triangles = 0;
    int visibleRenderers = 0;
    int culledRenderers = 0;
    int particles = 0;
    int grassBlades = 0;
    /// Main-thread CPU seconds spent preparing and submitting the last frame (the thread's own
    /// CPU time: waits for the driver or for the render thread are excluded).
    double cpuSeconds = 0;
    /// Wall-clock seconds of the same work, waits included.
    double wallSeconds = 0;
    /// The part of cpuSeconds spent in the renderer's own preparation (culling, batching,
    /// sorting, instance and particle data, the UI's draw lists).
    double prepareCpuSeconds = 0;
    /// CPU seconds of the thread that made the frame's GL calls, inside them and around them.
    /// With a render thread this is that thread's time (and arrives once the frame is drawn);
    /// without one it is the rest of cpuSeconds.
    double glCpuSeconds = 0;
};

class RenderWorld final : public Subsystem {
public:
    FrameOrder Order() const override { return FrameOrder::Render; }
    void Render() override;

    void SetBackend(std::unique_ptr<RenderBackend> backend);
    RenderBackend* backend() const { return backend_.get(); }
    /// Called after the scene is drawn, before the UI (the UI system hooks in here).
    std::vector<std::function<void()>> overlayHooks;

    const std::vector<Camera*>& cameras() const { return cameras_; }
    const std::vector<Renderer*>& renderers() const { return renderers_; }
    const std::vector<Light*>& lights() const { return lights_; }
    const std::vector<ParticleSystem*>& particleSystems() const { return particles_; }
    const std::vector<PostProcessVolume*>& volumes() const { return volumes_; }

    RenderStats& stats() { return stats_; }
    const RenderStats& stats() const { return stats_; }
    uint64_t framesRendered() const { return framesRendered_; }

    // ---- registration, used by the components ----
    void Add(Camera* c) { Add(cameras_, c); }
    void Remove(Camera* c) { Remove(cameras_, c); }
    void Add(Renderer* r) { Add(renderers_, r); }
    void Remove(Renderer* r) { Remove(renderers_, r); }
    void Add(Light* l) { Add(lights_, l); }
    void Remove(Light* l) { Remove(lights_, l); }
    void Add(ParticleSystem* p) { Add(particles_, p); }
    void Remove(ParticleSystem* p) { Remove(particles_, p); }
    void Add(PostProcessVolume* v) { Add(volumes_, v); }
    void Remove(PostProcessVolume* v) { Remove(volumes_, v); }

    /// The render world of the running engine, or null when there is no engine.
    static RenderWorld* Current();

private:
    template <class T>
    static void Add(std::vector<T*>& v, T* x) {
        for (T* e : v)
            if (e == x) return;
        v.push_back(x);
    }
    template <class T>
    static void Remove(std::vector<T*>& v, T* x) {
        for (auto it = v.begin(); it != v.end(); ++it)
            if (*it == x) {
                v.erase(it);
                return;
            }
    }
    std::unique_ptr<RenderBackend> backend_;
    std::vector<Camera*> cameras_;
    std::vector<Renderer*> renderers_;
    std::vector<Light*> lights_;
    std::vector<ParticleSystem*> particles_;
    std::vector<PostProcessVolume*> volumes_;
    RenderStats stats_;
    uint64_t framesRendered_ = 0;
};

}  // namespace engine
