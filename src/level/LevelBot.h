#pragma once
// The autoplay bot and the run's level report. The bot plays only through what a person uses:
// the aiming joystick (or a swipe), the fire button (or Space for the rapid-fire gun) and the
// end-panel buttons. The recorder prints one line per finished level and ends the run after
// `--levels N` levels.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

class InGameControls;

namespace korvath {

/// On the level controller's object.
class LevelRunRecorder final : public engine::Component {
    KORVATH_COMPONENT(LevelRunRecorder)
public:
    void LateUpdate() override;
    void OnDestroy() override;
    bool reported() const { return reported_; }

private:
    float endTime_ = -1;  // operation time when the level ended
    bool reported_ = false;
};

/// On the level controller's object when the run plays itself.
class LevelBot final : public engine::Component {
    KORVATH_COMPONENT(LevelBot)
public:
    /// Seconds the bot looks at an end panel before pressing its button.
    float panelDelay = 1.5f;
    /// Shortest time between two fire presses, seconds.
    float pressInterval = 0.35f;

    void Update() override;
    void OnDisable() override;

    /// The enemy the bot aims at (null when none is in sight).
    engine::GameObject* aimedAt() const { return aimed_.Get(); }

private:
    void Aim(InGameControls& c);
    void Leave(InGameControls& c);
    engine::Ref<engine::GameObject> aimed_;
    float lastPress_ = -100;
    float finishedAt_ = -1;
    bool holding_ = false;
    bool touching_ = false;
};

}  // namespace korvath
