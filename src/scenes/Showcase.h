#pragma once
// Components of the "Showcase" scene, public so that the render tests can reach them.
#include <memory>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/PostProcess.h"
#include "engine/ui/GUI.h"
#include "engine/ui/Image.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/TargetMarker.h"
#include "engine/ui/Text.h"

namespace korvath {

void RegisterShowcase();

/// A marked object for the marker display (the game's own target component does the same).
class ShowcaseTarget final : public engine::Component, public engine::MarkerTarget {
    KORVATH_COMPONENT(ShowcaseTarget)
public:
    engine::Color color{1, 0, 0, 1};
    engine::Color TargetColor() const override { return color; }
    bool NeedBoxIndicator() const override { return true; }
    bool NeedArrowIndicator() const override { return true; }
    bool NeedDistanceText() const override { return true; }
    float GetDistanceFromCamera(engine::Vector3 cameraPosition) const override;
    const engine::Component* MarkerComponent() const override { return this; }
    void OnEnable() override;
    void OnDisable() override;
    bool ReceivesUpdates() const override { return false; }
};

/// The frame statistics line, drawn with the immediate-mode label.
class ShowcaseStats final : public engine::Component, public engine::GuiDrawer {
    KORVATH_COMPONENT(ShowcaseStats)
public:
    void OnGUI() override;
    bool ReceivesUpdates() const override { return false; }
};

/// Drives the scene: the health fill, the joystick readout and orbit, the fire button.
class ShowcaseDriver final : public engine::Component {
    KORVATH_COMPONENT(ShowcaseDriver)
public:
    engine::Ref<engine::Image> health;
    engine::Ref<engine::FloatingJoystick> joystick;
    engine::Ref<engine::Text> joystickLabel, shotsLabel;
    engine::Ref<engine::AudioSource> sound;
    std::shared_ptr<engine::AudioClip> boom;
    engine::Ref<engine::ParticleSystem> blast;
    engine::Ref<engine::PostProcessVolume> volume;
    engine::Ref<engine::Camera> camera;
    int shots = 0;
    float yaw = 0;
    void Update() override;
    void Fire();
    void NightVision(bool on);
};

}  // namespace korvath
