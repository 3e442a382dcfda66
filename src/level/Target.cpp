#include "level/Target.h"

#include "engine/core/Transform.h"

using namespace engine;

void Target::Notify(bool show) {
    // Without a marker display in the scene nobody listens, and nothing is raised.
    if (TargetMarkerDisplay::TargetStateChanged.ListenerCount() > 0)
        TargetMarkerDisplay::TargetStateChanged.Invoke(this, show);
}

float Target::GetDistanceFromCamera(Vector3 cameraPosition) const {
    return Vector3::Distance(transform()->position(), cameraPosition);
}

void Target::OnEnable() { Notify(true); }
void Target::OnDisable() { Notify(false); }

void Target::EnableAimed() {
    Notify(false);
    needDistanceText = true;
    needBoxIndicator = true;
    needArrowIndicator = false;
    Notify(true);
}

void Target::DisableAimed() {
    Notify(false);
    needDistanceText = false;
    needBoxIndicator = false;
    needArrowIndicator = true;
    Notify(true);
}
