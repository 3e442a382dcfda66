/*
 * Registers and removes this object with the shared marker display as the component is enabled and
 * disabled. Switching between aimed and not aimed is done by removing the target, changing its
 * flags and adding it again.
 */
#include "level/Target.h"

#include "engine/core/Transform.h"

using namespace engine;

void Target::Notify(bool show) {
    // A marker display made later (or re-enabled) still marks a target shown before it.
    TargetMarkerDisplay::SetTargetState(this, show);
}

float Target::GetDistanceFromCamera(Vector3 cameraPosition) const {
    return Vector3::Distance(transform()->position(), cameraPosition);
}

void Target::OnEnable() { Notify(true); }
void Target::OnDisable() { Notify(false); }

void Target::EnableAimed() {
    // Taken off the display first, so the flags never change while the target is registered.
    Notify(false);
    needDistanceText = true;
    needBoxIndicator = true;
    needArrowIndicator = false;
    Notify(true);
}

void Target::DisableAimed() {
    Notify(false);
    // The mirror image of EnableAimed, in the same order: remove, change the flags, add.
    needDistanceText = false;
    needBoxIndicator = false;
    needArrowIndicator = true;
    Notify(true);
}
