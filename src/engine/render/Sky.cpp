/*
 * Computes the sky colour for a view direction from a vertical gradient and a sun disc, and builds
 * preset materials. Each preset call returns a new object, so editing one leaves the others
 * unchanged.
 */
#include "engine/render/Sky.h"

#include <cmath>

namespace engine {

Color SkyMaterial::Evaluate(Vector3 dir, Vector3 sunDir) const {
    float y = dir.y;
    // The exponent speeds up the blend near the horizon: y = 0.1 is already about 25% top colour.
    // Below it, the ground colour is full from y = -0.25.
    Color c = y >= 0 ? Color::Lerp(horizonColor, topColor, std::pow(Mathf::Clamp01(y), 0.6f))
                     : Color::Lerp(horizonColor, groundColor, Mathf::Clamp01(-y * 4));
    if (sunSize > 0) {
        float d = Vector3::Dot(dir, sunDir * -1.0f);  // sunDir is the light's travel direction
        // For sunSize 0.04 the disc fades in from d = 0.9984 to about 0.9992. The 1e-6 keeps the
        // divisor above zero for tiny sizes.
        float disc = Mathf::Clamp01((d - (1 - sunSize * sunSize)) / (sunSize * sunSize * 0.5f + 1e-6f));
        c = Color::Lerp(c, sunColor, disc);
    }
    return Color(c.r * exposure, c.g * exposure, c.b * exposure, 1);
}

std::shared_ptr<SkyMaterial> SkyMaterial::Day() { return std::make_shared<SkyMaterial>(); }

std::shared_ptr<SkyMaterial> SkyMaterial::Dusk() {
    auto s = std::make_shared<SkyMaterial>();
    s->topColor = {0.18f, 0.22f, 0.45f, 1};
    s->horizonColor = {0.95f, 0.55f, 0.30f, 1};
    s->groundColor = {0.25f, 0.18f, 0.15f, 1};
    s->sunColor = {1.0f, 0.7f, 0.4f, 1};
    s->sunSize = 0.06f;
    return s;
}

std::shared_ptr<SkyMaterial> SkyMaterial::Overcast() {
    auto s = std::make_shared<SkyMaterial>();
    s->topColor = {0.55f, 0.58f, 0.62f, 1};
    s->horizonColor = {0.75f, 0.76f, 0.78f, 1};
    s->groundColor = {0.40f, 0.40f, 0.40f, 1};
    // Evaluate() skips the disc at zero, so sunColor needs no value here.
    s->sunSize = 0;
    return s;
}

std::shared_ptr<SkyMaterial> SkyMaterial::Night() {
    auto s = std::make_shared<SkyMaterial>();
    s->topColor = {0.01f, 0.02f, 0.06f, 1};
    s->horizonColor = {0.06f, 0.08f, 0.15f, 1};
    s->groundColor = {0.02f, 0.02f, 0.03f, 1};
    s->sunColor = {0.8f, 0.85f, 1.0f, 1};
    s->sunSize = 0.02f;
    return s;
}

}  // namespace engine
