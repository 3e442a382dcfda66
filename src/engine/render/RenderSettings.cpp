/*
 * Static scene settings take their start values from one table of defaults, Reset() copies the
 * same table back, and FogAmount() computes from whatever values are current.
 */
#include "engine/render/RenderSettings.h"

#include <cmath>

#include "engine/core/Engine.h"

namespace engine {

namespace {
// The one place the defaults are written: what a program starts with and what every scene
// unload restores.
struct Defaults {
    Color ambientLight{0.35f, 0.38f, 0.45f, 1};
    bool fog = false;
    FogMode fogMode = FogMode::ExponentialSquared;
    Color fogColor{0.62f, 0.70f, 0.80f, 1};
    float fogDensity = 0.01f;
    float fogStartDistance = 0;
    float fogEndDistance = 300;
    static std::shared_ptr<SkyMaterial> skybox() { return SkyMaterial::Day(); }
};
// Stays above the statics that copy from it, because dynamic initialisation within a file runs in
// order of definition.
const Defaults kDefaults;

// The settings belong to the scene, whether or not anything draws it.
[[maybe_unused]] const bool kResetsWithEveryScene = (Engine::ResetWithEveryScene(&RenderSettings::Reset), true);
}  // namespace

Color RenderSettings::ambientLight = kDefaults.ambientLight;
bool RenderSettings::fog = kDefaults.fog;
FogMode RenderSettings::fogMode = kDefaults.fogMode;
Color RenderSettings::fogColor = kDefaults.fogColor;
float RenderSettings::fogDensity = kDefaults.fogDensity;
float RenderSettings::fogStartDistance = kDefaults.fogStartDistance;
float RenderSettings::fogEndDistance = kDefaults.fogEndDistance;
std::shared_ptr<SkyMaterial> RenderSettings::skybox = Defaults::skybox();

float RenderSettings::FogAmount(float distance) {
    if (!fog || distance <= 0) return 0;
    switch (fogMode) {
        case FogMode::Linear: {
            float span = fogEndDistance - fogStartDistance;
            // An empty or reversed range gives no usable ramp, so it becomes a hard step at the
            // end distance; from 0 to 300, distance 150 gives 0.5.
            return span <= 0 ? (distance >= fogEndDistance ? 1.0f : 0.0f)
                             : Mathf::Clamp01((distance - fogStartDistance) / span);
        }
        case FogMode::Exponential:
            return 1 - std::exp(-fogDensity * distance);
        case FogMode::ExponentialSquared: {
            // Density 0.01 at distance 100 gives d = 1 and a factor of about 0.63; at 50 it is
            // about 0.22.
            float d = fogDensity * distance;
            return 1 - std::exp(-d * d);
        }
    }
    return 0;
}

// A new setting needs a line here too, or its value carries over into the next scene.
void RenderSettings::Reset() {
    ambientLight = kDefaults.ambientLight;
    fog = kDefaults.fog;
    fogMode = kDefaults.fogMode;
    fogColor = kDefaults.fogColor;
    fogDensity = kDefaults.fogDensity;
    fogStartDistance = kDefaults.fogStartDistance;
    fogEndDistance = kDefaults.fogEndDistance;
    skybox = Defaults::skybox();
}

}  // namespace engine
