/*
 * Answers one trigger touch by the player with an optional effect.
 */
#include "level/PowerUp.h"

#include "engine/core/Core.h"
#include "engine/physics/Collider.h"

using namespace engine;

void PowerUp::OnTriggerEnter(Collider* other) {
    if (!other || !other->CompareTag("Player")) return;
    // Created before Destroy, while the pickup's pose is at hand.
    if (pickupEffect) Instantiate(pickupEffect.Get(), transform()->position(), transform()->rotation());
    Destroy(gameObject());
}
