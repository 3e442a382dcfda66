/*
 * Resolves a widget's anchors, offset and size into screen pixels, and keeps enabled widgets
 * registered with UiSystem. ScreenRect calls itself on the nearest widget above, so a rectangle is
 * worked out from the top of the hierarchy down at each call and nothing is cached. Offsets and
 * sizes are multiplied by the canvas scale, while anchors are fractions of the parent.
 */
#include "engine/ui/UIElement.h"

#include "engine/app/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registration.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiSystem.h"

namespace engine {

void UIElement::Stretch(float margin) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    pivot = {0.5f, 0.5f};
    anchoredPosition = {0, 0};
    sizeDelta = {-2 * margin, -2 * margin};
}

Canvas* UIElement::canvas() const { return GetComponentInParent<Canvas>(); }

float UIElement::ScaleFactor() const {
    Canvas* c = canvas();
    return c ? c->scaleFactor() : 1.0f;
}

Rect UIElement::ScreenRect() const {
    // The parent rectangle: the nearest widget above, or the whole screen at the canvas.
    Rect parent{0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    for (Transform* t = transform()->parent(); t; t = t->parent()) {
        if (auto* e = t->gameObject()->GetComponent<UIElement>()) {
            parent = e->ScreenRect();
            break;
        }
        if (t->gameObject()->GetComponent<Canvas>()) break;
    }
    float s = ScaleFactor();
    float ax0 = parent.x + parent.width * anchorMin.x, ax1 = parent.x + parent.width * anchorMax.x;
    float ay0 = parent.y + parent.height * anchorMin.y, ay1 = parent.y + parent.height * anchorMax.y;
    // Equal anchors leave only sizeDelta: a 300x72 widget anchored and pivoted at the centre of a
    // 1280x720 screen, offset (0, 10), at scale 1 gives {490, 334, 300, 72}.
    float w = (ax1 - ax0) + sizeDelta.x * s, h = (ay1 - ay0) + sizeDelta.y * s;
    float px = ax0 + (ax1 - ax0) * pivot.x + anchoredPosition.x * s;
    float py = ay0 + (ay1 - ay0) * pivot.y + anchoredPosition.y * s;
    return {px - w * pivot.x, py - h * pivot.y, w < 0 ? 0 : w, h < 0 ? 0 : h};
}

bool UIElement::IsDrawn() const {
    if (!isActiveAndEnabled() || alphaMultiplier <= 0) return false;
    Canvas* c = canvas();
    return c && c->isActiveAndEnabled();
}

// Overrides must call this base version, or the widget is neither drawn nor hit.
void UIElement::OnEnable() { RegisterWith<UiSystem>(this); }
void UIElement::OnDisable() { UnregisterFrom<UiSystem>(this); }

}  // namespace engine
