#pragma once
// Ground enemies drive over the navigation mesh to the object named "EnemyDestination"; a
// tank that arrives counts as passed.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class NavMeshAgent;
class GameObject;
}  // namespace engine

namespace korvath {

class PlayerNavMesh final : public engine::Component {
    KORVATH_COMPONENT(PlayerNavMesh)
public:
    engine::Ref<engine::NavMeshAgent> navMeshAgent;  ///< the agent on the same object, taken on creation
    engine::Ref<engine::GameObject> target;          ///< the destination, found at start

    void Awake() override;
    void Start() override;
    /// Arrival: an object tagged "EnemyDestination" stops the enemy; a tank counts as passed;
    /// the enemy is removed 1 s later.
    void OnTriggerEnter(engine::Collider* other) override;
};

}  // namespace korvath
