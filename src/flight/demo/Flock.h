#pragma once
// Releases a group of guided bodies around an origin object, each homing on it by proportional
// navigation from its own random direction and with its own acceleration cap.
#include <vector>

#include "engine/core/Component.h"
#include "flight/MissileSupervisor.h"

namespace Orvane::Steerwise {

class Flock final : public engine::Component {
    KORVATH_COMPONENT(Flock)
public:
    engine::Ref<engine::GameObject> m_origin;
    /// Templates to pick members from (a supervisor on each template's root).
    std::vector<engine::Ref<MissileSupervisor>> m_birdPrefabs;
    int m_flockSize = 0;
    bool m_autoSpawn = true;
    std::vector<engine::Ref<engine::GameObject>> m_flockMembers;

    /// Spawns m_flockSize members around m_origin when it exists.
    void SpawnFlock();
    /// Destroys every member (at the end of the frame) and empties the list.
    void DestroyFlock();
    void SpawnFlock(engine::GameObject* origin, int flockSize);

    void Start() override;
    KORVATH_METHODS(Flock, {"SpawnFlock", &Flock::SpawnFlock}, {"DestroyFlock", &Flock::DestroyFlock})
};

}  // namespace Orvane::Steerwise
