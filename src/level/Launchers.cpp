#include "level/Launchers.h"

#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/tween/Tween.h"
#include "flight/MissileSupervisor.h"
#include "level/CombatLinks.h"
#include "level/Hits.h"

namespace korvath {

using namespace engine;
using Orvane::Steerwise::MissileSupervisor;

void RocketShooter::OnTriggerEnter(Collider* other) {
    if (!other || target) return;
    GameObject* o = other->gameObject();
    if (!tags::IsLockable(o->tag)) return;
    auto* sd = o->GetComponent<ShootDown>();
    if (sd && sd->missileIntercepting) return;
    target = o->transform();
    combat::SetTargetMarker(o, true);
}

void RocketShooter::OnTriggerExit(Collider* other) {
    if (!other) return;
    GameObject* o = other->gameObject();
    if (!tags::IsLockable(o->tag) || target.Get() != o->transform()) return;
    combat::SetTargetMarker(o, false);
    target.Reset();
}

void RocketShooter::OnPointerDown(const PointerEventData&) { Fire(); }
void RocketShooter::OnPointerUp(const PointerEventData&) {}

GameObject* RocketShooter::Fire() {
    if (!rocket) return nullptr;
    GameObject* missile = Instantiate(rocket.Get(), transform()->position(), rocket->transform()->rotation());
    combat::ReportMissileFired();
    if (gunCamera) Tween::ShakePosition(gunCamera.Get(), 0.5f, 10.0f, 2, 40.0f, true, true);
    auto* sup = missile->GetComponent<MissileSupervisor>();
    GameObject* chased = nullptr;
    if (Transform* locked = target.Get()) {
        chased = locked->gameObject();
        if (auto* sd = chased->GetComponent<ShootDown>()) sd->missileIntercepting = true;
        if (sup) sup->m_guidanceSettings.m_target = chased;
        // The marker stays on while the missile flies.
        target.Reset();
    } else {
        GameObject* aim = GameObject::Create("Aim Point");
        if (targetPoint) aim->transform()->SetPosition(targetPoint->transform()->position());
        if (sup) sup->m_guidanceSettings.m_target = aim;
        if (auto* md = missile->GetComponent<MissileDestroy>()) md->aimPoint = aim;
    }
    onMissileFired.Invoke(missile, chased);
    return missile;
}

void MisileShooter::OnPointerDown(const PointerEventData&) {
    isPressed = true;
    if (muzzleEffect) muzzleEffect->SetActive(true);
}

void MisileShooter::OnPointerUp(const PointerEventData&) {
    isPressed = false;
    if (muzzleEffect) muzzleEffect->SetActive(false);
}

void MisileShooter::FixedUpdate() {
    if (!isPressed || !bullet) return;
    const float now = Time::time();
    if (now < fireTimerBullet + 0.003f) return;
    fireTimerBullet = now;
    GameObject* b = Instantiate(bullet.Get(), transform()->position(), bullet->transform()->rotation());
    const Vector3 aim =
        targetPoint ? targetPoint->transform()->position() : transform()->position() + transform()->forward();
    b->transform()->LookAt(aim);
    if (auto* rb = b->GetComponent<Rigidbody>()) {
        const float rx = Random::Range(-1.0f, 1.0f);
        const float ry = Random::Range(-1.0f, 1.0f);
        const float rz = Random::Range(-1.0f, 1.0f);
        rb->AddForce((aim + Vector3{rx, ry, rz} - transform()->position()) * 30.0f);
    }
    Destroy(b, 2.5f);
}

}  // namespace korvath
