/*
 * Forwards the agent's settings and commands to NavSystem, which holds the crowd and writes the
 * runtime state back. OnEnable and OnDisable register and unregister the agent; in between,
 * commands go straight through, while outside that span the setters just store their value, to be
 * read when the agent is placed.
 */
#include "engine/nav/NavMeshAgent.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registration.h"
#include "engine/nav/NavSystem.h"

namespace engine {

// Still registered when destroyed: an engine torn down without the component's OnDisable.
NavMeshAgent::~NavMeshAgent() {
    // ~NavSystem clears registered_, so an agent that outlives it makes no call here.
    if (registered_) UnregisterFrom<NavSystem>(this);
}

void NavMeshAgent::OnEnable() { RegisterWith<NavSystem>(this); }

void NavMeshAgent::OnDisable() { UnregisterFrom<NavSystem>(this); }

void NavMeshAgent::PushParams() {
    if (registered_)
        if (NavSystem* n = FindService<NavSystem>()) n->AgentParamsChanged(this);
}

void NavMeshAgent::SetSpeed(float v) {
    // Negative and NaN input both end up as 0, since std::max returns its first argument when the
    // comparison fails.
    speed_ = std::max(0.0f, v);
    PushParams();
}
void NavMeshAgent::SetAcceleration(float a) {
    acceleration_ = std::max(0.0f, a);
    PushParams();
}
void NavMeshAgent::SetRadius(float r) {
    radius_ = std::max(0.01f, r);
    PushParams();
}
void NavMeshAgent::SetHeight(float h) {
    height_ = std::max(0.01f, h);
    PushParams();
}

bool NavMeshAgent::SetDestination(Vector3 target) {
    if (!registered_) {
        destination_ = target;
        return false;
    }
    return Engine::Get().GetSubsystem<NavSystem>().SetDestination(this, target);
}

void NavMeshAgent::SetIsStopped(bool value) {
    if (isStopped_ == value) return;
    isStopped_ = value;
    if (registered_)
        if (NavSystem* n = FindService<NavSystem>()) n->Stop(this, value);
}

void NavMeshAgent::ResetPath() {
    if (NavSystem* n = registered_ ? FindService<NavSystem>() : nullptr) n->ResetPath(this);
    // Repeated here for an unregistered agent, which NavSystem is not told about.
    hasPath_ = false;
    wantsDestination_ = false;
    remainingDistance_ = 0;
}

bool NavMeshAgent::Warp(Vector3 position) {
    if (!registered_) {
        transform()->SetPosition(position);
        return false;
    }
    return Engine::Get().GetSubsystem<NavSystem>().Warp(this, position);
}

}  // namespace engine
