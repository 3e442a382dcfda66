#pragma once
// Sliders: a value kept within a range, with a change event.
#include "engine/core/Event.h"
#include "engine/ui/Selectable.h"

namespace engine {

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider final : public Selectable {
    KORVATH_COMPONENT(Slider)
public:
    Slider() { sizeDelta = {160, 20}; }
    bool wholeNumbers = false;
    SliderDirection direction = SliderDirection::LeftToRight;
    Color fillColor{0.85f, 0.25f, 0.20f, 1};
    Color backgroundColor{0.1f, 0.1f, 0.1f, 0.7f};
    /// Whether the player can drag it (display-only bars such as health set this false).
    bool showHandle = true;
    /// Raised with the new value whenever it changes through SetValue or a drag.
    Event<float> onValueChanged;

    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    void SetMinValue(float v);
    void SetMaxValue(float v);
    float value() const { return value_; }
    /// Clamps to the range (and rounds with wholeNumbers); raises onValueChanged when it changed.
    void SetValue(float v);
    /// As SetValue, without raising the event.
    void SetValueWithoutNotify(float v);
    /// 0..1 position of the value in the range.
    float normalizedValue() const;
    void SetNormalizedValue(float t) { SetValue(min_ + (max_ - min_) * t); }
    /// A player's drag to screen point `p` (used by the UI input and by tests).
    void DragTo(Vector2 p);

    void OnPointerDown(const PointerEventData& e) override;

private:
    void Set(float v, bool notify);
    float min_ = 0, max_ = 1, value_ = 0;
};

}  // namespace engine
