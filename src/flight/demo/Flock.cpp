/*
 * Spawns copies of randomly picked templates around an origin and launches them at it. Each copy
 * is placed and activated, then gets its guidance and launch settings, and is launched last so
 * that the launch sees them. Spawning appends to the member list, so repeated calls enlarge the
 * flock until DestroyFlock empties it.
 */
#include "flight/demo/Flock.h"

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "flight/demo/CollectionTools.h"

namespace Orvane::Steerwise {

void Flock::Start() {
    m_flockMembers.clear();
    if (m_autoSpawn && m_origin) SpawnFlock(m_origin.Get(), m_flockSize);
}

void Flock::SpawnFlock() {
    if (m_origin) SpawnFlock(m_origin.Get(), m_flockSize);
}

void Flock::SpawnFlock(engine::GameObject* origin, int flockSize) {
    if (!origin || m_birdPrefabs.empty() || flockSize <= 0) return;
    for (int i = 0; i < flockSize; ++i) {
        engine::Ref<MissileSupervisor> tmpl = CollectionTools::GetRandomFromList(m_birdPrefabs);
        // The skipped turn is not made up, so the flock can end up smaller than flockSize.
        if (!tmpl) continue;  // a template that is gone cannot be copied
        engine::GameObject* src = tmpl->gameObject();
        Vector3 pos = origin->transform()->position() + engine::Random::insideUnitSphere() * 5.0f;
        engine::GameObject* member = engine::Instantiate(src, pos, src->transform()->rotation());
        member->SetActive(true);
        if (auto* sup = member->GetComponent<MissileSupervisor>()) {
            auto& gs = sup->m_guidanceSettings;
            gs.m_targetType = MissileGuidance::TargetType::TARGET;
            gs.m_target = origin;
            gs.m_guidanceType = MissileGuidance::GuidanceType::PROPORTIONALNAVIGATION;
            // Varies the cap between members: 100 becomes a value from 80 to 125.
            gs.m_maxAcceleration *= engine::Random::Range(0.8f, 1.25f);
            sup->m_launchType = MissileSupervisor::LaunchType::CUSTOMDIRECTION;
            sup->m_launchCustomDir = engine::Random::onUnitSphere();
            sup->m_autoLaunch = false;
            // A copy that has already left PRETRACK is not started a second time.
            if (sup->phase() == MissileSupervisor::PhaseEnum::PRETRACK) sup->StartLaunchSequence();
        }
        m_flockMembers.emplace_back(member);
    }
}

void Flock::DestroyFlock() {
    // Members may have been destroyed since they were spawned, so each reference is tested before
    // use.
    for (auto& m : m_flockMembers)
        if (m) engine::Destroy(m.Get());
    m_flockMembers.clear();
}

}  // namespace Orvane::Steerwise
