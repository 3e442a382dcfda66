#include "engine/window/GlRenderer.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "engine/window/GlGpu.h"
#include "engine/window/GlPrepare.h"
#include "engine/window/RenderThread.h"

namespace engine {

using gldraw::FramePacket;
using gldraw::FrameResult;
using gldraw::GpuState;

namespace {
bool gInstancing = true;
}  // namespace

// Hands packets from the preparing side to the drawing side, at most one frame in flight.
struct GlRenderer::Impl {
    RenderThread* thread = nullptr;  // null: drawn on the calling thread
    std::unique_ptr<GpuState> gpu;
    std::unique_ptr<gldraw::FramePreparer> preparer;
    // Two packets: one is filled while the other may still be drawn.
    FramePacket packets[2];
    FrameResult results[2];
    int slot = 0;
    int inFlight = -1;  // the slot the drawing thread was last handed

    void Publish(const FrameResult& r, RenderStats& stats) {
        if (!r.ready) return;
        stats.drawCalls = r.drawCalls;
        stats.triangles = r.triangles;
        stats.glCpuSeconds = r.cpuSeconds;
    }
    // Waits for the frame in flight and reports its drawing figures.
    void Sync(RenderStats* stats) {
        if (thread) thread->WaitIdle();
        if (inFlight < 0) return;
        if (stats) Publish(results[inFlight], *stats);
        inFlight = -1;
    }
    void Render(RenderWorld& world);
};

void GlRenderer::Impl::Render(RenderWorld& world) {
    auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = gldraw::ThreadCpuSeconds();
    RenderStats& stats = world.stats();
    FramePacket& p = packets[slot];
    // Filled while the drawing side may still be on the previous packet.
    preparer->Prepare(world, p);
    const double prepared = gldraw::ThreadCpuSeconds();
    stats.prepareCpuSeconds = prepared - cpu0;
    const int s = slot;
    slot ^= 1;
    results[s].ready = false;
    if (thread) {
        // At most one frame in flight: hand this one over once the previous one is drawn.
        Sync(&stats);
        thread->Post([this, s] { gpu->Execute(packets[s], results[s]); });
        inFlight = s;
    } else {
        gpu->Execute(p, results[s]);
        Publish(results[s], stats);
        results[s].ready = false;
    }
    stats.cpuSeconds = gldraw::ThreadCpuSeconds() - cpu0;
    if (!thread) stats.glCpuSeconds = std::max(stats.cpuSeconds - stats.prepareCpuSeconds, 0.0);
    stats.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void GlRenderer::SetInstancing(bool on) { gInstancing = on; }
bool GlRenderer::instancing() { return gInstancing; }

GlRenderer::GlRenderer(RenderThread* thread) : impl_(std::make_unique<Impl>()) {
    impl_->thread = thread;
    auto make = [this] { impl_->gpu = std::make_unique<GpuState>(); };
    if (thread)
        thread->Call(make);
    else
        make();
    impl_->preparer = std::make_unique<gldraw::FramePreparer>(impl_->gpu->maxBufferTexels);
}

GlRenderer::~GlRenderer() {
    impl_->Sync(nullptr);
    auto drop = [this] { impl_->gpu.reset(); };
    if (impl_->thread)
        impl_->thread->Call(drop);
    else
        drop();
}

void GlRenderer::RenderFrame(RenderWorld& world) { impl_->Render(world); }

void GlRenderer::Sync(RenderStats* stats) { impl_->Sync(stats); }

void GlRenderer::SetThread(RenderThread* thread) {
    impl_->Sync(nullptr);
    impl_->thread = thread;
}

bool GlRenderer::threaded() const { return impl_->thread != nullptr; }

}  // namespace engine
