/*
 * Enabled volumes add themselves to the render world's list, and the lookup walks it backwards, so
 * the latest one added that is still active and has a profile wins.
 */
#include "engine/render/PostProcess.h"

#include "engine/core/Registration.h"
#include "engine/render/RenderWorld.h"

namespace engine {

void PostProcessVolume::OnEnable() { RegisterWith<RenderWorld>(this); }
void PostProcessVolume::OnDisable() { UnregisterFrom<RenderWorld>(this); }

PostProcessVolume* PostProcessVolume::active() {
    auto* w = RenderWorld::Current();
    if (!w) return nullptr;
    auto& v = w->volumes();
    for (auto it = v.rbegin(); it != v.rend(); ++it)
        if ((*it)->isActiveAndEnabled() && (*it)->profile) return *it;
    return nullptr;
}

}  // namespace engine
