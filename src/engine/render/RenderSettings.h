#pragma once
// Scene-wide lighting and atmosphere: ambient light, distance fog, the sky. Reset when a scene
// unloads.
#include <memory>

#include "engine/math/Color.h"
#include "engine/render/Sky.h"

namespace engine {

enum class FogMode { Linear, Exponential, ExponentialSquared };

struct RenderSettings {
    static Color ambientLight;
    static bool fog;
    static FogMode fogMode;
    static Color fogColor;
    static float fogDensity;        ///< exponential modes
    static float fogStartDistance;  ///< linear mode
    static float fogEndDistance;    ///< linear mode
    /// Null: the active camera clears to its background colour.
    static std::shared_ptr<SkyMaterial> skybox;
    /// Fog factor 0 (clear) .. 1 (fully fogged) at `distance` world units.
    static float FogAmount(float distance);
    static void Reset();
};

}  // namespace engine
