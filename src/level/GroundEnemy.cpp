/*
 * Sends a ground enemy to its destination and retires it on arrival.
 */
#include "level/GroundEnemy.h"

#include "engine/core/Core.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "level/CombatLinks.h"
#include "level/Hits.h"

namespace korvath {

using namespace engine;

void PlayerNavMesh::Awake() { navMeshAgent = GetComponent<NavMeshAgent>(); }

void PlayerNavMesh::Start() {
    target = GameObject::Find(tags::EnemyDestination);
    // The destination is taken once, where it stands now.
    if (target && navMeshAgent) navMeshAgent->SetDestination(target->transform()->position());
}

void PlayerNavMesh::OnTriggerEnter(Collider* other) {
    if (!enabled() || !other || !other->gameObject()->CompareTag(tags::EnemyDestination)) return;
    // Disabling comes first so that further contacts during the last second fail the check above
    // and a tank is counted once. ShootDown disables this component too, so a destroyed tank never
    // counts as passed.
    SetEnabled(false);
    if (navMeshAgent) navMeshAgent->SetEnabled(false);
    if (gameObject()->CompareTag(tags::EnemyTank)) combat::ReportEnemyPassed();
    Destroy(gameObject(), 1.0f);
}

}  // namespace korvath
