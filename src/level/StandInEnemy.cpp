/*
 * Moves an enemy to the object named EnemyDestination, which Start looks up once. Ground enemies
 * hand the route to their NavMeshAgent and Update only watches for arrival, while flying ones are
 * moved by Update itself. After arrival Update does nothing more.
 */
#include "level/StandInEnemy.h"

#include <cmath>

#include "engine/core/Core.h"
#include "engine/nav/NavMeshAgent.h"
#include "level/InGameControls.h"

using namespace engine;

void StandInEnemy::Start() {
    destination_ = GameObject::Find("EnemyDestination");
    if (!destination_) return;
    if (!flying)
        if (auto* agent = GetComponent<NavMeshAgent>()) agent->SetDestination(destination_->transform()->position());
}

void StandInEnemy::Update() {
    if (arrived_ || !destination_) return;
    Vector3 goal = destination_->transform()->position();
    Vector3 at = transform()->position();
    if (flying) {
        goal.y += hoverHeight;
        Vector3 to = goal - at;
        float step = flightSpeed * Time::deltaTime(), left = to.Magnitude();
        // At 25 m/s a 0.02 s frame moves 0.5 m, so with 0.4 m left it snaps to the goal instead of
        // overshooting. This also catches a distance of zero before the division below.
        if (left <= step) {
            transform()->SetPosition(goal);
            arrived_ = true;  // hovers there
        } else {
            transform()->SetPosition(at + to * (step / left));
        }
        return;
    }
    // Height is ignored: offsets of 3 and 2 give 3.6 m, which is within the default 4.
    float dx = goal.x - at.x, dz = goal.z - at.z;
    if (std::sqrt(dx * dx + dz * dz) > arrivalDistance) return;
    // Set before the delayed Destroy, because Update still runs during that last second and would
    // count the enemy again.
    arrived_ = true;
    if (auto* agent = GetComponent<NavMeshAgent>()) agent->SetEnabled(false);
    if (gameObject()->CompareTag("EnemyTank") && InGameControls::Instance) InGameControls::Instance->EnemyPassed();
    Destroy(gameObject(), 1.0f);
}
