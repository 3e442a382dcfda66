/*
 * Keeps lights listed in the render world while they are enabled, and picks the sun from that list
 * anew on every call.
 */
#include "engine/render/Light.h"

#include "engine/core/Registration.h"
#include "engine/render/RenderWorld.h"

namespace engine {

namespace {
const std::vector<Light*> kNoLights;
}

void Light::OnEnable() { RegisterWith<RenderWorld>(this); }
void Light::OnDisable() { UnregisterFrom<RenderWorld>(this); }

const std::vector<Light*>& Light::allLights() {
    auto* w = RenderWorld::Current();
    return w ? w->lights() : kNoLights;
}

Light* Light::sun() {
    Light* best = nullptr;
    // The strict comparison keeps the earlier listed light when intensities tie.
    for (Light* l : allLights())
        if (l->type == LightType::Directional && l->isActiveAndEnabled() && (!best || l->intensity > best->intensity))
            best = l;
    return best;
}

}  // namespace engine
