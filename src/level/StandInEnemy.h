#pragma once
// A plain enemy for levels that have no combat templates yet: a ground one drives its
// navigation agent to "EnemyDestination" and, when it is a tank ("EnemyTank"), counts as passed
// on arrival; an air one flies at constant speed to a hover point above the destination.
#include "engine/core/Component.h"

class StandInEnemy final : public engine::Component {
    KORVATH_COMPONENT(StandInEnemy)
public:
    /// Flies instead of driving.
    bool flying = false;
    /// Air: metres per second, and the hover height above the destination.
    float flightSpeed = 25.0f;
    float hoverHeight = 40.0f;
    /// Ground: horizontal metres from the destination that count as arrived.
    float arrivalDistance = 4.0f;
    bool arrived() const { return arrived_; }

    void Start() override;
    void Update() override;

private:
    engine::Ref<engine::GameObject> destination_;
    bool arrived_ = false;
};
