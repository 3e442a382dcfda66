#pragma once
// A panel that shows how far the terrain's update pass has come and how long it has taken, and
// hides itself a few seconds after a pass completes.
#include <string>

#include "engine/core/Component.h"

namespace engine {
class Slider;
class Text;
class Canvas;
}  // namespace engine

namespace Tarnwell {

class ProgressBar final : public engine::Component {
    KORVATH_COMPONENT(ProgressBar)
public:
    engine::Ref<engine::Slider> progressBar;
    engine::Ref<engine::Text> progressText;
    float fadeOutTime = 5.0f;
    float prevTime = 0.0f;
    engine::Ref<engine::Canvas> canvas;

    void OnEnable() override;
    void Update() override;

    /// "{percent, no decimals}% ({seconds, two decimals} s)", the decimal separator that of the
    /// user's locale (the environment's LC_NUMERIC / LC_ALL / LANG).
    static std::string FormatProgress(float percent, float seconds);
    /// The locale's decimal separator (read once).
    static char DecimalSeparator();
};

}  // namespace Tarnwell
