#pragma once
// Base of the widgets a player presses: the interactable flag and the face colours.
#include <memory>

#include "engine/render/Material.h"
#include "engine/ui/UIElement.h"

namespace engine {

class Selectable : public UIElement {
public:
    /// A widget that is not interactable ignores presses from the player and from code.
    bool interactable = true;
    Color normalColor{0.22f, 0.24f, 0.28f, 0.92f};
    Color pressedColor{0.40f, 0.45f, 0.52f, 1.0f};
    Color disabledColor{0.22f, 0.24f, 0.28f, 0.45f};
    /// Face drawn inside the rectangle (null: the colours above).
    std::shared_ptr<Texture> sprite;
    /// Interactable, active and enabled.
    bool IsInteractable() const { return interactable && isActiveAndEnabled(); }
    bool isPressed() const { return pressed_; }

    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;

protected:
    bool pressed_ = false;
};

}  // namespace engine
