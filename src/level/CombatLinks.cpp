#include "level/CombatLinks.h"

#include <cstring>

#include "engine/core/Core.h"

namespace korvath::combat {

using namespace engine;

namespace {
// The marker component is found by its type name, so the combat code does not depend on how
// the marker draws.
Component* FindTarget(GameObject* enemy) {
    if (!enemy) return nullptr;
    for (auto& c : enemy->Components())
        if (std::strcmp(c->TypeName(), "Target") == 0 && c->IsAlive()) return c.get();
    return nullptr;
}
}  // namespace

void ReportKill() {}
void ReportMissileFired() {}
void ReportEnemyPassed() {}
void ReportDamage() {}
void PlayShootDownSound() {}

bool SetTargetMarker(GameObject* enemy, bool on) {
    Component* t = FindTarget(enemy);
    if (!t) return false;
    t->SetEnabled(on);
    return true;
}

void RemoveTargetMarker(GameObject* enemy) {
    if (Component* t = FindTarget(enemy)) Destroy(t);
}

}  // namespace korvath::combat
