#include "level/EnemySpawner.h"

#include <cmath>

#include "engine/core/Core.h"
#include "engine/nav/NavMesh.h"
#include "level/LandscapeNavigation.h"

using namespace engine;

namespace {
// A random template of the list at `at`, unrotated; an empty list (or a dead entry) spawns nothing.
void SpawnOne(const std::vector<Ref<GameObject>>& list, Vector3 at) {
    if (list.empty()) return;
    const Ref<GameObject>& pick = list[Random::Range(0, static_cast<int>(list.size()))];
    if (pick) Instantiate(pick.Get(), at, Quaternion::Identity());
}
}  // namespace

void EnemySpawner::Awake() {
    tankPeriod_ = Random::Range(8.0f, 12.0f);
    soldierPeriod_ = Random::Range(7.0f, 9.0f);
    heliPeriod_ = Random::Range(15.0f, 20.0f);
    if (waitForGround)
        StartCoroutine(WaitForGround());
    else
        StartTimers();
}

Routine EnemySpawner::WaitForGround() {
    // A unit placed before the ground's collider has its heights would fall through it.
    for (;;) {
        const korvath::LandscapeNavigation* ground = korvath::LandscapeNavigation::Active();
        if (ground && ground->Ready()) break;
        co_await NextFrame{};
    }
    StartTimers();
}

void EnemySpawner::StartTimers() {
    started_ = true;
    InvokeRepeating("SpawnTanks", 0.0f, tankPeriod_);
    InvokeRepeating("SpawnSoldiers", 0.0f, soldierPeriod_);
    InvokeRepeating("SpawnHelicopter", 4.0f, heliPeriod_);
}

void EnemySpawner::SpawnTanks() {
    if (spawnPos) SpawnOne(enemyTanks, spawnPos->position());
}

void EnemySpawner::SpawnSoldiers() {
    if (spawnPos) SpawnOne(enemySoldier, spawnPos->position());
}

void EnemySpawner::SpawnHelicopter() {
    if (heliSpawnPos) SpawnOne(enemyHeli, heliSpawnPos->position());
}

void EnemySpawner::SpawnVehicles() {
    SpawnOne(enemyVehicle, RandomPoint(transform()->position(), 150.0f, 300.0f, true));
}

Vector3 EnemySpawner::RandomPoint(Vector3 center, float innerRadius, float outerRadius, bool surface) const {
    float ratio = outerRadius > 0 ? innerRadius / outerRadius : 0.0f;
    float s = Random::Range(ratio * ratio, 1.0f);
    // A direction from the unit disc. A draw at (or within 1e-5 of) the centre has no direction
    // and would put the point at the centre, inside the inner ring: draw again instead.
    Vector2 d{};
    for (;;) {
        Vector2 p = Random::insideUnitCircle();
        float len = std::sqrt(p.x * p.x + p.y * p.y);
        if (len > 1e-5f) {
            d = {p.x / len, p.y / len};
            break;
        }
    }
    float r = std::sqrt(s) * outerRadius;
    float lift = player ? player->position().y : 0.0f;
    Vector3 point{center.x + r * d.x, center.y + lift, center.z + r * d.y};
    if (!surface) return point;
    NavMeshHit hit;
    if (NavMesh::SamplePosition(point, hit, 1200.0f, NavMesh::AllAreas)) return hit.position;
    return Vector3{0, 0, 0};
}
