/*
 * Fires bursts of short-lived enemy bullets from two kinds of jet. JetGun waits for the player to
 * enter its trigger and shoots at that collider, while JetMover starts by itself and keeps
 * shooting at the main camera with random pauses. Both time their shots in coroutines and share
 * one function that spawns, turns, pushes and expires a bullet.
 */
#include "level/AirGuns.h"

#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "level/Hits.h"

namespace korvath {

using namespace engine;

namespace {
Transform* MainCameraTransform() {
    Camera* cam = Camera::main();
    return cam ? cam->transform() : nullptr;
}
}  // namespace

GameObject* FireEnemyBullet(const GameObject* bullet, const GameObject* muzzle, Vector3 aim) {
    if (!bullet || !muzzle) return nullptr;
    GameObject* b = Instantiate(bullet, muzzle->transform()->position(), bullet->transform()->rotation());
    const Vector3 p = b->transform()->position();
    // Looks at the aim point mirrored through the bullet, so its back faces the target: from the
    // origin with aim (0, 0, 10) it looks at (0, 0, -10).
    b->transform()->LookAt(p * 2.0f - aim);
    if (auto* rb = b->GetComponent<Rigidbody>()) {
        const float rx = Random::Range(-2.0f, 2.0f);
        const float ry = Random::Range(-2.0f, 2.0f);
        const float rz = Random::Range(-2.0f, 2.0f);
        // The push scales with distance, as the offset is not normalised: a target 10 units away
        // gives a force of about 1000, one at 50 about 5000. The scatter is up to 2 units per
        // axis.
        rb->AddForce((aim + Vector3{rx, ry, rz} - p) * 100.0f);
    }
    Destroy(b, 4.0f);
    return b;
}

void JetGun::Start() { mainCamTransform = MainCameraTransform(); }

void JetGun::OnTriggerEnter(Collider* other) {
    if (!other || !other->gameObject()->CompareTag(tags::Player)) return;
    lastTarget = other->transform();
    // Every entry starts its own burst, and overlapping bursts all shoot at the latest lastTarget.
    StartCoroutine(Burst());
}

void JetGun::ShootBullet() {
    // The target can disappear during a burst; the remaining shots are then skipped while the
    // count runs on.
    if (!lastTarget) return;
    FireEnemyBullet(fireBullet.Get(), muzzle.Get(), lastTarget->position());
}

Routine JetGun::Burst() {
    for (int shot = 0; shot < 20; ++shot) {
        ShootBullet();
        co_await WaitForSeconds{0.05f};
    }
}

void JetMover::Start() {
    mainCamTransform = MainCameraTransform();
    StartCoroutine(Bursts());
}

void JetMover::ShootBullet() {
    // Looks the camera up again if it was missing at the start or has since gone.
    if (!mainCamTransform) mainCamTransform = MainCameraTransform();
    if (!mainCamTransform) return;
    FireEnemyBullet(fireBullet.Get(), muzzle.Get(), mainCamTransform->position());
}

Routine JetMover::Bursts() {
    for (;;) {
        for (int shot = 0; shot < 15; ++shot) {
            ShootBullet();
            co_await WaitForSeconds{0.05f};
        }
        // Fifteen shots take about 0.75 s, then the jet rests for 2 to 7 s before the next burst.
        co_await WaitForSeconds{Random::Range(2.0f, 7.0f)};
    }
}

}  // namespace korvath
