/*
 * Enabling a volume adds it to the render world's list and disabling removes it, so the latest
 * enabled sits at the end.
 */
#include "engine/render/PostProcess.h"

#include "engine/render/RenderWorld.h"

namespace engine {

void PostProcessVolume::OnEnable() { Engine::Get().GetSubsystem<RenderWorld>().Add(this); }
void PostProcessVolume::OnDisable() {
    // The engine may already be gone.
    if (auto* w = RenderWorld::Current()) w->Remove(this);
}

PostProcessVolume* PostProcessVolume::active() {
    auto* w = RenderWorld::Current();
    if (!w) return nullptr;
    auto& v = w->volumes();
    for (auto it = v.rbegin(); it != v.rend(); ++it)
        if ((*it)->isActiveAndEnabled() && (*it)->profile) return *it;
    return nullptr;
}

}  // namespace engine
