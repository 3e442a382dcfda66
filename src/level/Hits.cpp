/*
 * Handles the end of enemies and of the player's guided missile. A bullet entering an enemy's
 * trigger reaches ShootDown, which latches the death and, for a tag it knows, marks the root as
 * died, switches off what moves the enemy and adds effects, with TankBehaviour or SimpleMovement
 * throwing off the loose pieces. The kill and its sound are then reported through the combat
 * functions. MissileDestroy works separately: it registers the missile with the landscape at start
 * and withdraws it on destruction, whichever way the flight ended.
 */
#include "level/Hits.h"

#include <vector>

#include "engine/core/Core.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshRenderer.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Animator.h"
#include "flight/MissileSupervisor.h"
#include "level/CombatLinks.h"
#include "level/GroundEnemy.h"
#include "terrain/Landweave.h"

namespace korvath {

using namespace engine;
using Orvane::Steerwise::MissileSupervisor;

bool tags::IsLockable(std::string_view tag) {
    return tag == EnemyTank || tag == EnemyVehicle || tag == EnemyArmored || tag == EnemyHelicopter || tag == EnemyJet;
}

GameObject* ShootDown::Spawn(const Ref<GameObject>& effect, Transform* parent) {
    if (!effect) return nullptr;
    // Effects start at the enemy's position without rotation; with a parent they then move along
    // with the falling wreck.
    GameObject* fx = Instantiate(effect.Get(), transform()->position(), Quaternion::Identity());
    if (parent) fx->transform()->SetParent(parent, true);
    return fx;
}

void ShootDown::OnTriggerEnter(Collider* other) {
    GameObject* bullet = other ? other->gameObject() : nullptr;
    if (!bullet || !bullet->CompareTag(tags::Bullet)) return;
    GameObject* root = transform()->root()->gameObject();
    // Two guards are needed. The root's tag stops a second hit anywhere under the same root, while
    // `died` also covers enemies with an unlisted tag, whose root is never retagged.
    if (root->CompareTag(tags::Died) || died) return;
    died = true;

    // The row is chosen by the tag the enemy had when it was hit, before it reads "died".
    const std::string ownTag = gameObject()->tag;
    // Retagging the root also changes this object's own tag when it is the root, which is why the
    // branches below compare the saved copy.
    auto markDead = [&] {
        combat::RemoveTargetMarker(gameObject());
        root->tag = std::string(tags::Died);
    };
    // Both parts are optional. Disabling PlayerNavMesh also keeps a wreck that touches the
    // destination from being reported as passed.
    auto stopDriving = [&] {
        if (auto* nav = GetComponent<PlayerNavMesh>()) nav->SetEnabled(false);
        if (auto* agent = GetComponent<NavMeshAgent>()) agent->SetEnabled(false);
    };

    if (ownTag == tags::EnemyTank) {
        markDead();
        stopDriving();
        if (auto* tank = GetComponent<TankBehaviour>()) {
            tank->DestroyTank();
            tank->SetEnabled(false);
        }
        CommonEnding(bullet);
    } else if (ownTag == tags::EnemyVehicle || ownTag == tags::EnemyArmored) {
        markDead();
        stopDriving();
        CommonEnding(bullet);
    } else if (ownTag == tags::EnemyHelicopter) {
        markDead();
        if (auto* rb = GetComponent<Rigidbody>()) rb->SetUseGravity(true);
        if (auto* move = GetComponent<SimpleMovement>()) move->StopMovement();
        // With gravity on, the supervisor must stop steering or it would work against the fall.
        if (auto* sup = GetComponent<MissileSupervisor>()) sup->SetEnabled(false);
        Spawn(blastEffect, transform());
        Spawn(firedEffect, transform());
        combat::ReportKill();
        for (Animator* a : gameObject()->GetComponentsInChildren<Animator>(true)) a->SetEnabled(false);
        Destroy(bullet);
        combat::PlayShootDownSound();
    } else if (ownTag == tags::EnemyJet) {
        markDead();
        JetBreakUp(bullet);
    }
    // Any other tag: dead for good, nothing more.
}

void ShootDown::CommonEnding(GameObject* bullet) {
    Spawn(blastEffect, transform());
    Spawn(firedEffect, transform());
    combat::ReportKill();
    Destroy(bullet);
    combat::PlayShootDownSound();
}

void ShootDown::JetBreakUp(GameObject* bullet) {
    Transform* self = transform();
    // Destruction is deferred to the end of the frame, so children 2 and 1 keep their indices
    // (and the body stays child 0) for the rest of this hit.
    if (Transform* c2 = self->GetChild(2)) Destroy(c2->gameObject());
    if (Transform* c1 = self->GetChild(1)) Destroy(c1->gameObject());
    if (auto* rb = GetComponent<Rigidbody>()) rb->SetUseGravity(true);
    if (auto* sup = GetComponent<MissileSupervisor>()) Destroy(sup);
    Transform* body = self->GetChild(0);
    // The effects hang on the body's first child, the one part that stays attached below. Without
    // it they are spawned with no parent.
    Transform* anchor = body ? body->GetChild(0) : nullptr;
    Spawn(blastEffect, anchor);
    Spawn(firedEffect, anchor);
    if (body) {
        // Works on a copy of the child list, because detaching parts changes the body's own list.
        const std::vector<Transform*> parts = body->children();
        for (Transform* part : parts)
            if (!part->GetComponent<Rigidbody>()) part->gameObject()->AddComponent<Rigidbody>();
        // Stops at index 1, so part 0 stays on the body and carries the effects; with four parts,
        // 3, 2 and 1 are released.
        for (int i = static_cast<int>(parts.size()) - 1; i >= 1; --i) parts[i]->SetParent(nullptr, true);
    }
    combat::ReportKill();
    if (auto* box = GetComponent<BoxCollider>()) Destroy(box);
    Destroy(bullet);
    combat::PlayShootDownSound();
}

void TankBehaviour::DestroyTank() {
    Transform* t = turret.Get();
    if (!t) return;
    GameObject* go = t->gameObject();
    // Convexity is set in the initialiser, before the mesh is assigned, because a moving rigid
    // body needs a convex shape.
    auto* mc = go->AddComponent<MeshCollider>([](MeshCollider& c) { c.SetConvex(true); });
    if (auto* mf = go->GetComponent<MeshFilter>(); mf && mf->sharedMesh) {
        auto mesh = std::make_shared<CollisionMesh>();
        mesh->vertices = mf->sharedMesh->vertices;
        mesh->indices = mf->sharedMesh->triangles;
        mc->SetSharedMesh(std::move(mesh));
    }
    // A turret that already has a rigid body keeps it and only receives the push.
    auto* rb = go->GetComponent<Rigidbody>();
    if (!rb) rb = go->AddComponent<Rigidbody>();
    const int n = Random::Range(350, 450);
    rb->AddForce(t->up() * static_cast<float>(n));
    const int m = Random::Range(-100, 100);
    rb->AddForce(t->right() * static_cast<float>(m));
}

void SimpleMovement::StopMovement() {
    Transform* first = transform()->GetChild(0);
    if (!first) return;
    // The copy keeps the loop valid while each part leaves the parent it is being read from.
    const std::vector<Transform*> parts = first->children();
    for (Transform* part : parts) {
        if (!part->GetComponent<Rigidbody>()) part->gameObject()->AddComponent<Rigidbody>();
        part->SetParent(nullptr, true);
    }
}

void MissileDestroy::Start() {
    // Paired with RemoveColliderAgent in OnDestroy, so the landscape does not go on tracking a
    // missile that is gone.
    Tarnwell::Landweave::AddColliderAgent(transform(), treeColliderDistance, objectColliderDistance);
    StartCoroutine(StartTrail());
}

Routine MissileDestroy::StartTrail() {
    co_await WaitForSeconds{0.4f};
    // The trail is expected as the first child of the first child; with either level absent, only
    // the body's wobble starts.
    if (Transform* c0 = transform()->GetChild(0))
        if (Transform* trail = c0->GetChild(0)) trail->gameObject()->SetActive(true);
    if (missileBody) Tween::ShakePosition(missileBody.Get(), 15.0f, 3.0f, 1, 90.0f, false, true);
}

void MissileDestroy::FixedUpdate() {
    // A flight that has ended (time limit, intercept stop) leaves nothing steering the missile;
    // it would fly on for ever, so it ends here as if it had burnt out.
    if (auto* sup = GetComponent<MissileSupervisor>(); sup && sup->phase() == MissileSupervisor::PhaseEnum::DONE)
        Destroy(gameObject());
}

void MissileDestroy::OnTriggerEnter(Collider* other) {
    GameObject* o = other ? other->gameObject() : nullptr;
    if (!o || !(o->CompareTag(tags::Ground) || o->CompareTag(tags::Border))) return;
    if (blastGround) {
        GameObject* fx = Instantiate(blastGround.Get(), transform()->position(), Quaternion::Identity());
        // The effect has no parent, so it outlives the missile and needs its own 5 s limit.
        Destroy(fx, 5.0f);
    }
    // A blast in a forest fells the trees around it (nothing happens where there are none).
    Tarnwell::Landweave::DetachTreesFromTerrain(transform()->position(), treeBlastRadius);
    Destroy(gameObject());
}

void MissileDestroy::OnDestroy() {
    Tarnwell::Landweave::RemoveColliderAgent(transform());
    // Done here rather than at impact so that the aim point goes away however the missile ends.
    if (aimPoint) Destroy(aimPoint.Get());
}

}  // namespace korvath
