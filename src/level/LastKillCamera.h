#pragma once
// The last-kill view: while the missile that can meet the level's kill quota is in flight, a
// camera follows it to its impact, lingers a moment on the blast and cuts back to the launcher.
// A view only: no rule, counter or timing of the level changes.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/math/Vector.h"

namespace engine {
class Camera;
}

namespace korvath {

class RocketShooter;

/// On an object with its own (disabled) camera, drawn above the launcher's.
class LastKillCamera final : public engine::Component {
    KORVATH_COMPONENT(LastKillCamera)
public:
    std::vector<engine::Ref<RocketShooter>> launchers;  ///< whose shots it may follow
    engine::Ref<engine::Camera> view;
    float distance = 9;   ///< metres behind the missile
    float height = 2.5f;  ///< metres above it
    float linger = 1.2f;  ///< seconds on the blast before cutting back

    /// The profile setting "LastKillCamera" (on unless stored as 0).
    static bool Enabled();
    static void SetEnabled(bool on);

    /// The missile being followed (null when the view is off).
    engine::GameObject* following() const { return missile_.Get(); }
    bool showing() const;

    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void OnFired(engine::GameObject* missile, engine::GameObject* chased);
    /// One kill short of the quota: follows the first missile still chasing a live enemy.
    void PickQuotaShot();
    std::vector<std::pair<engine::Ref<RocketShooter>, engine::Event<engine::GameObject*, engine::GameObject*>::Id>>
        listeners_;
    /// Missiles in flight after a locked enemy (pruned as they go).
    std::vector<std::pair<engine::Ref<engine::GameObject>, engine::Ref<engine::GameObject>>> inFlight_;
    engine::Ref<engine::GameObject> missile_;
    engine::Vector3 lastPos_, lastDir_{0, 0, 1};
    float lostAt_ = -1;
};

}  // namespace korvath
