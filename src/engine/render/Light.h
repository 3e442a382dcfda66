#pragma once
// Lights: one directional sun (the brightest enabled directional light) plus ambient light.
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Color.h"

namespace engine {

enum class LightType { Directional, Point };
enum class LightShadows { None, Hard, Soft };

class Light final : public Component {
    KORVATH_COMPONENT(Light)
public:
    LightType type = LightType::Directional;
    Color color{1.0f, 0.96f, 0.88f, 1};
    float intensity = 1.0f;
    /// Point lights only: reach in world units.
    float range = 10.0f;
    LightShadows shadows = LightShadows::Soft;

    /// The light used as the sun: the brightest enabled directional light, or null.
    static Light* sun();
    static const std::vector<Light*>& allLights();
    bool ReceivesUpdates() const override { return false; }

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
