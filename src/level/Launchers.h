#pragma once
// The player's launchers: RocketShooter fires one guided missile per press at the locked enemy
// or at a fresh aim point; MisileShooter is a rapid-fire gun that shoots while its button is held.
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace korvath {

class RocketShooter final : public engine::Component {
    KORVATH_COMPONENT(RocketShooter)
public:
    engine::Ref<engine::GameObject> rocket;       ///< missile template (supervisor, "bullet", trigger)
    engine::Ref<engine::Transform> gunCamera;     ///< shaken at each shot
    engine::Ref<engine::GameObject> targetPoint;  ///< the aim point ahead of the launcher

    /// Raised after each shot with the new missile and the enemy it was sent after (null for an
    /// aim-point shot), for views that follow missiles.
    engine::Event<engine::GameObject*, engine::GameObject*> onMissileFired;

    /// Fires one guided missile (every press fires).
    void OnPointerDown(const engine::PointerEventData& e) override;
    void OnPointerUp(const engine::PointerEventData& e) override;
    void OnTriggerEnter(engine::Collider* other) override;
    void OnTriggerExit(engine::Collider* other) override;

    /// The locked enemy, or null.
    engine::Transform* lockedTarget() const { return target.Get(); }
    /// The same as a press of the fire button; returns the missile (null without a template).
    engine::GameObject* Fire();
    bool ReceivesUpdates() const override { return false; }

private:
    engine::Ref<engine::Transform> target;
};

class MisileShooter final : public engine::Component {
    KORVATH_COMPONENT(MisileShooter)
public:
    engine::Ref<engine::GameObject> bullet;        ///< projectile template with a rigid body
    engine::Ref<engine::GameObject> muzzleEffect;  ///< shown while firing
    engine::Ref<engine::GameObject> targetPoint;

    void OnPointerDown(const engine::PointerEventData& e) override;
    void OnPointerUp(const engine::PointerEventData& e) override;
    void FixedUpdate() override;
    bool pressed() const { return isPressed; }

private:
    bool isPressed = false;
    float fireTimerBullet = 0;
};

}  // namespace korvath
