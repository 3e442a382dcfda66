#pragma once
// Layout of widgets: every widget is a UIElement placed in its parent element's rectangle (or
// the canvas's, i.e. the screen) by anchors, an offset and a size, so layouts follow the window.
#include "engine/core/Component.h"
#include "engine/math/Color.h"
#include "engine/math/Geometry.h"

namespace engine {

class Canvas;

class UIElement : public Component {
public:
    /// Anchor corners as fractions (0..1) of the parent rectangle; equal corners pin a point,
    /// different corners stretch the element with the parent.
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    /// Offset of the pivot from the anchor point, in reference pixels (scaled by the canvas).
    Vector2 anchoredPosition{0, 0};
    /// Size in reference pixels, added to the anchors' span.
    Vector2 sizeDelta{100, 100};
    /// Point of the element that sits at the anchored position, as fractions of its size.
    Vector2 pivot{0.5f, 0.5f};
    /// Whether pointer presses hit this element (and reach OnPointerDown of its object).
    bool raycastTarget = true;

    /// Anchors at one point of the parent: (0,0) bottom-left ... (1,1) top-right.
    void SetAnchor(Vector2 point) { anchorMin = anchorMax = pivot = point; }
    /// Fills the parent with an inset of `margin` reference pixels.
    void Stretch(float margin = 0);
    /// The rectangle in screen pixels (origin bottom-left) for the current window size.
    Rect ScreenRect() const;
    /// The canvas this element is drawn on (nearest in the parents), or null.
    Canvas* canvas() const;
    /// Whether the element would be drawn now: enabled, active, on an enabled canvas, and no
    /// animator has blinked it off.
    bool IsDrawn() const;
    /// Multiplies the drawn alpha (animators blink through this; 1 = fully shown).
    float alphaMultiplier = 1.0f;

    /// Reference pixels → screen pixels for this element's canvas.
    float ScaleFactor() const;
    bool ReceivesUpdates() const override { return false; }

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
