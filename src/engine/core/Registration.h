#pragma once
// How components join and leave the services that keep lists of them (the physics world, the
// render world, navigation, UI, audio): joined while enabled, gone when disabled or destroyed.
//
//   void Light::OnEnable() { RegisterWith<RenderWorld>(this); }
//   void Light::OnDisable() { UnregisterFrom<RenderWorld>(this); }
//
// The service takes the component through S::Add(C*) and lets go of it through S::Remove(C*).
#include "engine/core/Engine.h"

namespace engine {

/// The running engine's service S, or null when no engine runs or S was never made.
template <class S>
S* FindService() {
    Engine* e = Engine::TryGet();
    return e ? e->FindSubsystem<S>() : nullptr;
}

/// Adds `c` to the running engine's S, making S on first use.
template <class S, class C>
void RegisterWith(C* c) {
    Engine::Get().GetSubsystem<S>().Add(c);
}

/// Removes `c` from S if S still exists (safe while an engine is torn down, and with no engine).
template <class S, class C>
void UnregisterFrom(C* c) {
    if (S* s = FindService<S>()) s->Remove(c);
}

}  // namespace engine
