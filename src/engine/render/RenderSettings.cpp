/*
 * Keeps the scene-wide light, fog and sky values as static data and turns a distance into a fog
 * factor. Reset() repeats the starting values, so a default changed in one place must be changed
 * in the other.
 */
#include "engine/render/RenderSettings.h"

#include <cmath>

namespace engine {

Color RenderSettings::ambientLight{0.35f, 0.38f, 0.45f, 1};
bool RenderSettings::fog = false;
FogMode RenderSettings::fogMode = FogMode::ExponentialSquared;
Color RenderSettings::fogColor{0.62f, 0.70f, 0.80f, 1};
float RenderSettings::fogDensity = 0.01f;
float RenderSettings::fogStartDistance = 0;
float RenderSettings::fogEndDistance = 300;
std::shared_ptr<SkyMaterial> RenderSettings::skybox = SkyMaterial::Day();

float RenderSettings::FogAmount(float distance) {
    if (!fog || distance <= 0) return 0;
    switch (fogMode) {
    case FogMode::Linear: {
        float span = fogEndDistance - fogStartDistance;
        // With start 0 and end 300, distance 75 gives 0.25. A span of zero or less becomes a hard
        // step, avoiding a bad division.
        return span <= 0 ? (distance >= fogEndDistance ? 1.0f : 0.0f) : Mathf::Clamp01((distance - fogStartDistance) / span);
    }
    case FogMode::Exponential: return 1 - std::exp(-fogDensity * distance);
    case FogMode::ExponentialSquared: {
        float d = fogDensity * distance;
        // Density 0.01 at distance 100 gives about 0.63.
        return 1 - std::exp(-d * d);
    }
    }
    return 0;
}

void RenderSettings::Reset() {
    ambientLight = {0.35f, 0.38f, 0.45f, 1};
    fog = false;
    fogMode = FogMode::ExponentialSquared;
    fogColor = {0.62f, 0.70f, 0.80f, 1};
    fogDensity = 0.01f;
    fogStartDistance = 0;
    fogEndDistance = 300;
    skybox = SkyMaterial::Day();
}

}  // namespace engine
