/*
 * Looks up the running engine's render subsystem and passes each frame to the installed backend.
 */
#include "engine/render/RenderWorld.h"

#include <chrono>

#include "engine/render/RenderSettings.h"

namespace engine {

RenderWorld* RenderWorld::Current() {
    Engine* e = Engine::TryGet();
    return e ? e->FindSubsystem<RenderWorld>() : nullptr;
}

void RenderWorld::SetBackend(std::unique_ptr<RenderBackend> backend) { backend_ = std::move(backend); }

void RenderWorld::Render() {
    // Counted before the backend check, so headless frames count too.
    ++framesRendered_;
    if (!backend_) return;
    backend_->RenderFrame(*this);
}

}  // namespace engine
