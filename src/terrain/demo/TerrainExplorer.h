#pragma once
// Small helpers of a terrain scene: a key that fells the trees around its object, and a label
// with the frame time.
#include "engine/core/Component.h"
#include "engine/input/KeyCode.h"

namespace engine {
class Text;
}

namespace Tarnwell {

/// Each press of `key` requests a detach of the trees within `radius` of this object.
class DetachTrees final : public engine::Component {
    KORVATH_COMPONENT(DetachTrees)
public:
    engine::KeyCode key = engine::KeyCode::Space;
    float radius = 10.0f;
    void Update() override;
};

/// Writes the frame time (milliseconds, smoothed) and the frame rate into a text label.
class FrameTimeDisplay final : public engine::Component {
    KORVATH_COMPONENT(FrameTimeDisplay)
public:
    engine::Ref<engine::Text> label;
    float smoothing = 0.1f;  ///< weight of the newest frame
    float smoothedSeconds = 0.0f;
    void Update() override;
};

}  // namespace Tarnwell
