#pragma once
// A pickup that vanishes with an effect when the player ("Player" tag) touches its trigger.
#include "engine/core/Component.h"

class PowerUp final : public engine::Component {
    KORVATH_COMPONENT(PowerUp)
public:
    /// Template created at the pickup's pose when it is taken.
    engine::Ref<engine::GameObject> pickupEffect;
    void OnTriggerEnter(engine::Collider* other) override;
    bool ReceivesUpdates() const override { return false; }
};
