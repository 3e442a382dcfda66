#pragma once
// What a hit does: an enemy is destroyed by the first player projectile (tag "bullet") that
// touches it, by its own tag's row; a guided missile that touches the ground or the level
// border explodes there.
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace korvath {

/// The tags the game tells objects apart by (compared exactly, case-sensitive).
namespace tags {
inline constexpr std::string_view Bullet = "bullet";
inline constexpr std::string_view Died = "died";
inline constexpr std::string_view EnemyTank = "EnemyTank";
inline constexpr std::string_view EnemyVehicle = "EnemyVehicle";
inline constexpr std::string_view EnemyArmored = "EnemyArmored";
inline constexpr std::string_view EnemyHelicopter = "enemy_helicopter";
inline constexpr std::string_view EnemyJet = "enemy_jet";
inline constexpr std::string_view EnemyBullet = "enemy_bullet";
inline constexpr std::string_view Player = "Player";
inline constexpr std::string_view Ground = "ground";
inline constexpr std::string_view Border = "Border";
inline constexpr std::string_view EnemyDestination = "EnemyDestination";
/// The five tags a launcher can lock onto.
bool IsLockable(std::string_view tag);
}  // namespace tags

/// On every destroyable enemy's root object, beside its collider.
class ShootDown final : public engine::Component {
    KORVATH_COMPONENT(ShootDown)
public:
    engine::Ref<engine::GameObject> blastEffect;  ///< template: explosion
    engine::Ref<engine::GameObject> firedEffect;  ///< template: burning wreck
    /// Set by the launcher when a guided missile is sent after this enemy; never cleared.
    bool missileIntercepting = false;

    void OnTriggerEnter(engine::Collider* other) override;
    bool isDead() const { return died; }
    bool ReceivesUpdates() const override { return false; }

private:
    void CommonEnding(engine::GameObject* bullet);
    void JetBreakUp(engine::GameObject* bullet);
    engine::GameObject* Spawn(const engine::Ref<engine::GameObject>& effect, engine::Transform* parent);
    bool died = false;
};

/// Blows a destroyed tank's turret off.
class TankBehaviour final : public engine::Component {
    KORVATH_COMPONENT(TankBehaviour)
public:
    engine::Ref<engine::Transform> turret;
    /// Gives the turret a convex collider and a rigid body, then pushes it up by 350..449 and
    /// sideways (its right) by -100..99 units of force, once.
    void DestroyTank();
    bool ReceivesUpdates() const override { return false; }
};

/// A helicopter's break-up: every part under its first child falls free.
class SimpleMovement final : public engine::Component {
    KORVATH_COMPONENT(SimpleMovement)
public:
    void StopMovement();
    bool ReceivesUpdates() const override { return false; }
};

/// On the player's guided missile: the trail and wobble after start-up, the ground blast, and
/// the end of the missile (and of the aim point it homed on) when its flight ends.
class MissileDestroy final : public engine::Component {
    KORVATH_COMPONENT(MissileDestroy)
public:
    engine::Ref<engine::GameObject> blastGround;  ///< template: ground explosion
    engine::Ref<engine::Transform> missileBody;   ///< the visible body, wobbled in flight
    /// The aim-point object made for an unlocked shot; removed with the missile.
    engine::Ref<engine::GameObject> aimPoint;
    /// Trees within this distance of a ground blast fall (on a generated landscape).
    float treeBlastRadius = 12.0f;
    /// While it flies the missile is a collider agent of the landscape: trees and placed objects
    /// within these distances are solid.
    float treeColliderDistance = 40.0f;
    float objectColliderDistance = 60.0f;

    void Start() override;
    void FixedUpdate() override;
    void OnTriggerEnter(engine::Collider* other) override;
    void OnDestroy() override;

private:
    engine::Routine StartTrail();
};

}  // namespace korvath
