#pragma once
// The root of a widget layout: covers the screen and scales reference pixels to the window.
#include "engine/core/Component.h"
#include "engine/math/Vector.h"

namespace engine {

class Canvas final : public Component {
    KORVATH_COMPONENT(Canvas)
public:
    /// The layout is authored for this screen size; widgets scale with the window height
    /// (or width, by matchWidthOrHeight 0 = width .. 1 = height).
    Vector2 referenceResolution{1280, 720};
    float matchWidthOrHeight = 1.0f;
    /// Never scale past the screen's width over the reference width, so a landscape layout
    /// stays whole (nothing off screen or overlapping) on screens narrower than the
    /// reference's shape, such as 4:3; wider screens (up to 21:9) just get more room at the sides.
    bool shrinkToFitWidth = false;
    /// Canvases with a higher order draw on top and receive pointer presses first.
    int sortingOrder = 0;
    /// Screen pixels per reference pixel now.
    float scaleFactor() const;
    bool ReceivesUpdates() const override { return false; }
};

}  // namespace engine
