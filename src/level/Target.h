#pragma once
// Marks a lockable enemy for the target-marker display while the component is enabled.
#include "engine/core/Component.h"
#include "engine/ui/TargetMarker.h"

class Target final : public engine::Component, public engine::MarkerTarget {
    KORVATH_COMPONENT(Target)
public:
    engine::Color targetColor{1, 0, 0, 1};
    bool needBoxIndicator = true;
    bool needArrowIndicator = true;
    bool needDistanceText = true;

    engine::Color TargetColor() const override { return targetColor; }
    bool NeedBoxIndicator() const override { return needBoxIndicator; }
    bool NeedArrowIndicator() const override { return needArrowIndicator; }
    bool NeedDistanceText() const override { return needDistanceText; }
    /// World units from the target to `cameraPosition`.
    float GetDistanceFromCamera(engine::Vector3 cameraPosition) const override;
    const engine::Component* MarkerComponent() const override { return this; }

    /// Re-registers as the aimed-at target: box and distance, no edge arrow.
    void EnableAimed();
    /// Re-registers as a target not aimed at: edge arrow only.
    void DisableAimed();

    void OnEnable() override;
    void OnDisable() override;
    bool ReceivesUpdates() const override { return false; }

private:
    void Notify(bool show);
};
