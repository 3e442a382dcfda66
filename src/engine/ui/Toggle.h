#pragma once
// Toggles: an on/off state with a change event; setting it can skip the event.
#include <string>

#include "engine/core/Event.h"
#include "engine/ui/Selectable.h"

namespace engine {

class Toggle final : public Selectable {
    KORVATH_COMPONENT(Toggle)
public:
    Toggle() { sizeDelta = {160, 32}; }
    std::string label;
    int fontSize = 22;
    Color checkColor{0.95f, 0.75f, 0.20f, 1};
    /// Raised with the new state when it changes through SetIsOn or a click.
    Event<bool> onValueChanged;

    bool isOn() const { return isOn_; }
    /// Raises onValueChanged when the state changes.
    void SetIsOn(bool v);
    void SetIsOnWithoutNotify(bool v) { isOn_ = v; }
    /// A click from code, exactly as a player's: flips the state and raises the event.
    /// Does nothing (returns false) when not interactable.
    bool Press();
    void OnPointerUp(const PointerEventData& e) override;

private:
    bool isOn_ = false;
};

}  // namespace engine
