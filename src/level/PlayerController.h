#pragma once
// Rolls its rigid body with the movement axes ("Horizontal", "Vertical").
#include "engine/core/Component.h"

class PlayerController final : public engine::Component {
    KORVATH_COMPONENT(PlayerController)
public:
    float Speed = 10.0f;
    void Update() override;
};
