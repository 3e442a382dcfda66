#pragma once
// Keeps the level supplied with enemies: three repeating timers (tanks, soldiers, helicopters)
// whose periods are drawn once per level, each placing a random template at its spawn point,
// and a navigable-point spawn in a ring around the spawner that the timers do not call.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/core/Transform.h"

class EnemySpawner final : public engine::Component {
    KORVATH_COMPONENT(EnemySpawner)
public:
    std::vector<engine::Ref<engine::GameObject>> enemyTanks;
    std::vector<engine::Ref<engine::GameObject>> enemySoldier;
    std::vector<engine::Ref<engine::GameObject>> enemyHeli;
    std::vector<engine::Ref<engine::GameObject>> enemyVehicle;
    /// Where tanks and soldiers appear.
    engine::Ref<engine::Transform> spawnPos;
    /// Where helicopters appear.
    engine::Ref<engine::Transform> heliSpawnPos;
    /// The player; its height lifts the navigable-point spawn.
    engine::Ref<engine::Transform> player;
    /// On a generated landscape: the timers start only once the scene's landscape navigation
    /// reports its ground and mesh ready (never, in a scene without one).
    bool waitForGround = false;
    /// Whether the timers run (at once without waitForGround).
    bool started() const { return started_; }

    /// Periods drawn on creation, seconds of game time: tanks 8..12, soldiers 7..9, helicopters 15..20.
    float tankPeriod() const { return tankPeriod_; }
    float soldierPeriod() const { return soldierPeriod_; }
    float heliPeriod() const { return heliPeriod_; }

    void SpawnTanks();
    void SpawnSoldiers();
    void SpawnHelicopter();
    /// A vehicle at a navigable point 150..300 units around the spawner.
    void SpawnVehicles();
    /// A point evenly spread over the ring between the radii around `center` (horizontally),
    /// lifted by the player's height; with `surface`, snapped to the nearest navigation-mesh point
    /// within 1200 units (the origin when there is none). 0 <= innerRadius <= outerRadius, outerRadius > 0.
    engine::Vector3 RandomPoint(engine::Vector3 center, float innerRadius, float outerRadius, bool surface) const;

    KORVATH_METHODS(EnemySpawner, {"SpawnTanks", &EnemySpawner::SpawnTanks},
                    {"SpawnSoldiers", &EnemySpawner::SpawnSoldiers},
                    {"SpawnHelicopter", &EnemySpawner::SpawnHelicopter},
                    {"SpawnVehicles", &EnemySpawner::SpawnVehicles})

    void Awake() override;
    bool ReceivesUpdates() const override { return false; }

private:
    engine::Routine WaitForGround();
    void StartTimers();
    bool started_ = false;
    float tankPeriod_ = 0, soldierPeriod_ = 0, heliPeriod_ = 0;
};
