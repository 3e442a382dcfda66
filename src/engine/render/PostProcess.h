#pragma once
// Post-processing: a volume carries a profile of effects, each with an "active" flag. The
// active camera's picture is processed when its usePostProcessing is on and a volume is enabled.
#include <memory>

#include "engine/core/Component.h"
#include "engine/math/Color.h"

namespace engine {

struct PostEffect {
    bool active = false;
};

struct Bloom : PostEffect {
    float intensity = 1.0f;  ///< 0..
    float threshold = 0.9f;  ///< brightness (0..1) above which pixels glow
};

struct Vignette : PostEffect {
    float intensity = 0.45f;  ///< 0..1, darkening at the corners
    Color color = Color::Black();
};

struct Grain : PostEffect {
    float intensity = 0.5f;  ///< 0..1
    float size = 1.0f;       ///< pixels
};

struct ColorGrading : PostEffect {
    float postExposure = 0;  ///< stops
    float saturation = 0;    ///< -100..100
    float contrast = 0;      ///< -100..100
    Color colorFilter = Color::White();
    /// Weights of red, green and blue in the grey that desaturation blends towards (default:
    /// the eye's luminance). A night-vision look weighs like a near-infrared sensor: green
    /// (foliage) bright, blue (the sky) dark.
    Vector3 greyWeights{0.2126f, 0.7152f, 0.0722f};
};

struct PostProcessProfile {
    Bloom bloom;
    Vignette vignette;
    Grain grain;
    ColorGrading colorGrading;
};

class PostProcessVolume final : public Component {
    KORVATH_COMPONENT(PostProcessVolume)
public:
    PostProcessVolume() : profile(std::make_shared<PostProcessProfile>()) {}
    /// Shared between copies, as an authored asset is; effects are edited through it.
    std::shared_ptr<PostProcessProfile> profile;
    bool isGlobal = true;
    float weight = 1.0f;  ///< 0..1

    /// The enabled volume in use (the most recently enabled), or null.
    static PostProcessVolume* active();
    bool ReceivesUpdates() const override { return false; }

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
