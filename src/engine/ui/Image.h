#pragma once
// Images: a sprite (texture) or plain colour, optionally filled partly (health bars, cool-downs).
#include <memory>

#include "engine/render/Material.h"
#include "engine/ui/UIElement.h"

namespace engine {

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };

class Image final : public UIElement {
    KORVATH_COMPONENT(Image)
public:
    std::shared_ptr<Texture> sprite;  ///< null: plain colour
    Color color = Color::White();
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    /// Part of the image shown when Filled, kept within 0..1.
    float fillAmount() const { return fillAmount_; }
    void SetFillAmount(float v);

private:
    float fillAmount_ = 1.0f;
};

}  // namespace engine
