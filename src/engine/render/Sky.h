#pragma once
// Procedural sky materials: a vertical gradient with a sun disc, drawn behind everything.
#include <memory>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"

namespace engine {

class SkyMaterial {
public:
    Color topColor{0.20f, 0.40f, 0.80f, 1};
    Color horizonColor{0.70f, 0.80f, 0.92f, 1};
    Color groundColor{0.35f, 0.33f, 0.30f, 1};
    /// Angular size of the sun disc (0 hides it); the direction comes from the sun light.
    float sunSize = 0.04f;
    Color sunColor{1.0f, 0.95f, 0.80f, 1};
    float exposure = 1.0f;

    /// The sky's colour seen along world direction `dir` (unit), with the sun along `sunDir`.
    Color Evaluate(Vector3 dir, Vector3 sunDir) const;

    static std::shared_ptr<SkyMaterial> Day();
    static std::shared_ptr<SkyMaterial> Dusk();
    static std::shared_ptr<SkyMaterial> Overcast();
    static std::shared_ptr<SkyMaterial> Night();
};

}  // namespace engine
