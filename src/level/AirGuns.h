#pragma once
// The gunfire of helicopters and jets: bursts of physics projectiles tagged "enemy_bullet",
// thrown at the player with a random spread of up to 2 units on each axis, aimed afresh per shot.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/math/Vector.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace korvath {

/// One shot toward `aim`: a copy of `bullet` at the muzzle, turned to face away from the aim,
/// pushed by (aim + spread - position) × 100, removed 4 s later. Returns the copy (or null).
engine::GameObject* FireEnemyBullet(const engine::GameObject* bullet, const engine::GameObject* muzzle,
                                    engine::Vector3 aim);

/// A burst of 20 shots, 0.05 s apart, at each "Player"-tagged object entering its trigger.
class JetGun final : public engine::Component {
    KORVATH_COMPONENT(JetGun)
public:
    engine::Ref<engine::GameObject> fireBullet;
    engine::Ref<engine::GameObject> muzzle;
    engine::Ref<engine::Transform> mainCamTransform;
    engine::Ref<engine::Transform> lastTarget;

    void Start() override;
    void OnTriggerEnter(engine::Collider* other) override;

private:
    engine::Routine Burst();
    void ShootBullet();
};

/// Endless bursts of 15 shots at the main camera, 0.05 s apart, with a pause of 2..7 s between.
class JetMover final : public engine::Component {
    KORVATH_COMPONENT(JetMover)
public:
    engine::Ref<engine::GameObject> fireBullet;
    engine::Ref<engine::GameObject> muzzle;
    engine::Ref<engine::Transform> mainCamTransform;

    void Start() override;

private:
    engine::Routine Bursts();
    void ShootBullet();
};

}  // namespace korvath
