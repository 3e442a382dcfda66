#pragma once
// The guided-flight library's events: listeners are called in the order added, and adding or
// removing a listener while the event is being raised is safe (engine::Event semantics).
#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace engine {
class GameObject;
}

namespace Orvane {

class NormalEvent : public engine::Event<> {};
class IntEvent : public engine::Event<int> {};
class GameObjectEvent : public engine::Event<engine::GameObject*> {};

/// A holder object for events wired up in a scene; it has no behaviour of its own.
class CustomEvents final : public engine::Component {
    KORVATH_COMPONENT(CustomEvents)
public:
    bool ReceivesUpdates() const override { return false; }
};

}  // namespace Orvane
