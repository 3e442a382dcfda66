#pragma once
// Buttons: a label face and a click event.
#include <string>

#include "engine/core/Event.h"
#include "engine/ui/Selectable.h"

namespace engine {

class Button final : public Selectable {
    KORVATH_COMPONENT(Button)
public:
    /// Raised on a completed click (press and release over the button) while interactable.
    Event<> onClick;
    /// Text drawn on the face (a child Text label works too).
    std::string label;
    int fontSize = 24;
    Color labelColor = Color::White();
    /// A click from code, exactly as a player's: pointer down and up on the object's components,
    /// then onClick. Does nothing (returns false) when not interactable.
    bool Press();
    void OnPointerUp(const PointerEventData& e) override;
};

}  // namespace engine
