/*
 * Passes combat events on to the level, looking up each receiver at the moment of the call, so no
 * pointer is held between calls.
 */
#include "level/CombatLinks.h"

#include "engine/core/Core.h"
#include "engine/input/InputSystem.h"
#include "level/AudioManager.h"
#include "level/InGameControls.h"
#include "level/Target.h"

namespace korvath::combat {

using namespace engine;

void ReportKill() {
    if (InGameControls* c = InGameControls::Instance.Get()) c->IncreaseScore();
}
void ReportMissileFired() {
    if (InGameControls* c = InGameControls::Instance.Get()) c->IncreaseFiredCounter();
}
void ReportEnemyPassed() {
    if (InGameControls* c = InGameControls::Instance.Get()) c->EnemyPassed();
}
void ReportDamage() {
    // The two effects are independent: the gamepad still rumbles in a scene without a controller.
    if (InGameControls* c = InGameControls::Instance.Get()) c->GetDamage();
    // A hit taken is felt on a gamepad.
    if (InputSystem* in = InputSystem::Get()) in->Rumble(0.6f, 0.2f);
}
void PlayShootDownSound() {
    if (AudioManager* a = AudioManager::Instance.Get()) a->PlayEnemyShootDown();
}

bool SetTargetMarker(GameObject* enemy, bool on) {
    // A null enemy counts as having no marker, so callers may pass an empty lock.
    Target* t = enemy ? enemy->GetComponent<Target>() : nullptr;
    if (!t) return false;
    t->SetEnabled(on);
    return true;
}

void RemoveTargetMarker(GameObject* enemy) {
    if (Target* t = enemy ? enemy->GetComponent<Target>() : nullptr) Destroy(t);
}

}  // namespace korvath::combat
