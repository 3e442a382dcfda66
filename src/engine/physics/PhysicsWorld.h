#pragma once
// The simulation behind Rigidbody and Collider: one Bullet world per engine, stepped in the
// fixed step. Game code talks to the components and to Physics; this header is for the
// engine's own use (tests and benchmarks may inspect it).
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"

class btCollisionObject;
class btCollisionShape;
class btCompoundShape;
class btRigidBody;
class btDiscreteDynamicsWorld;
class btTransform;

namespace engine {

struct BodyRecord;
struct BodyHot;
struct ColliderRecord;
struct BulletState;

class PhysicsWorld final : public Subsystem {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;
    FrameOrder Order() const override { return FrameOrder::Physics; }

    void PhysicsStep(float dt) override;
    void AfterPhysicsStep() override;
    void PostUpdate(float dt) override;
    void SceneUnloaded() override;

    // ---- settings and queries (Physics forwards here) ----
    /// World gravity in m/s². Default (0, -9.81, 0).
    Vector3 gravity() const { return gravity_; }
    void SetGravity(Vector3 g);
    /// Whether queries that pass QueryTriggerInteraction::UseGlobal hit triggers. Default true.
    bool queriesHitTriggers = true;
    /// Layers 0..31; both orders of the pair change together. Every pair collides by default.
    void IgnoreLayerCollision(int a, int b, bool ignore);
    bool GetIgnoreLayerCollision(int a, int b) const;
    bool LayersCollide(int a, int b) const { return (layerMask_[a & 31] >> (b & 31)) & 1u; }
    /// Moves the simulation's copies of transforms changed since the last step to where they are now.
    void SyncTransforms();
    /// The nearest hit along `direction` (any length) within maxDistance metres on the layers of layerMask.
    bool Raycast(Vector3 origin, Vector3 direction, RaycastHit* hit, float maxDistance, int layerMask,
                 QueryTriggerInteraction q);
    /// Every collider along the ray, nearest first (one hit per collider).
    std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                                       QueryTriggerInteraction q);
    /// Colliders whose shape overlaps the sphere (centre and radius in metres), by creation.
    std::vector<Collider*> OverlapSphere(Vector3 center, float radius, int layerMask, QueryTriggerInteraction q);

    // ---- inspection ----
    int BodyCount() const { return static_cast<int>(bodies_.size()); }
    int ColliderCount() const { return static_cast<int>(colliders_.size()); }
    /// Trigger overlaps currently known (pairs of colliders).
    int OverlapCount() const { return static_cast<int>(overlaps_.size()); }
    /// The Bullet shape count of a body's compound (0 when it has none): for tests of compounds.
    int BodyShapeCount(const Rigidbody* rb) const;
    /// Time spent in the last AfterPhysicsStep's trigger bookkeeping, nanoseconds.
    int64_t lastTriggerNanoseconds() const { return lastTriggerNs_; }

    // ---- work completed before the step ----
    /// Fills in turns reserved with ReserveTurn, so that many bodies' turns
    /// can be computed together once per step instead of one at a time.
    class StepPreparation {
    public:
        virtual ~StepPreparation() = default;
        /// Fills every slot it was handed (FillReservedTurn).
        virtual void Prepare() = 0;
    };
    /// The world's one P, made as P(*this) on first use and kept for the world's life. The
    /// world runs every preparation at the start of each physics step, before it applies the
    /// bodies' queued work, and before a body with a reserved turn leaves it.
    template <class P>
    P& Preparation() {
        for (auto& p : preparations_)
            if (auto* mine = dynamic_cast<P*>(p.get())) return *mine;
        preparations_.push_back(std::make_unique<P>(*this));
        return static_cast<P&>(*preparations_.back());
    }
    /// Runs every preparation now.
    void RunPreparations() {
        for (auto& p : preparations_) p->Prepare();
    }
    /// Stands for a MoveRotation of `rb` whose turn a preparation fills in later in this fixed
    /// step with FillReservedTurn(slot, ...), before the step applies it: like MoveRotation it
    /// replaces an earlier turn of this step, and a MoveRotation after it replaces it. Returns
    /// the slot; -1 when the body is not in this world now (then call MoveRotation). Inline,
    /// and without reading the body's record: preparations reserve for thousands of bodies.
    int ReserveTurn(Rigidbody& rb) {
        if (!rb.record_) return -1;
        // A second reservation in one step replaces the first in the same slot (filled later).
        if (*rb.reservedTurn_ < 0) {
            reservedTurns_.push_back(Quaternion::Identity());
            rb.reservedTurn_ = static_cast<int>(reservedTurns_.size() - 1);
        }
        rb.hasMoveRotation_ = true;
        if (!rb.queued_) {
            rb.queued_ = true;
            stepQueue_.push_back(rb.record_);
        }
        return rb.reservedTurn_;
    }
    /// The turn (unit length, as Rigidbody::MoveRotationOf gives it) for a slot that
    /// ReserveTurn returned in this step.
    void FillReservedTurn(int slot, Quaternion turn) { reservedTurns_[static_cast<size_t>(slot)] = turn; }

private:
    // The components register, unregister and report changes here.
    friend class Collider;
    friend class Rigidbody;
    friend struct BodyRecord;
    template <class S, class C>
    friend void RegisterWith(C* c);
    template <class S, class C>
    friend void UnregisterFrom(C* c);
    void Add(Collider* c);
    void Remove(Collider* c);
    void ColliderShapeChanged(Collider* c);
    void Add(Rigidbody* rb);
    void Remove(Rigidbody* rb);
    void BodySettingsChanged(Rigidbody* rb);
    /// Applies the body's velocity now (when simulated).
    void PushVelocity(Rigidbody* rb);
    void Teleport(Rigidbody* rb, Vector3 p, Quaternion q);
    /// The body has forces or moves for the next step.
    void QueueForStep(Rigidbody* rb);
    /// The body's reserved turn (filled) becomes an ordinary MoveRotation.
    void TakeReservedTurn(Rigidbody* rb);

    struct Overlap {
        uint64_t a, b;  // collider instance ids, a < b
        Ref<Collider> ca, cb;
        bool operator<(const Overlap& o) const { return a != o.a ? a < o.a : b < o.b; }
    };
    void ResolveAttachment(ColliderRecord* r);
    void BuildShape(ColliderRecord* r, bool forDynamic);
    void EnsureOwnObject(ColliderRecord* r);
    void DropOwnObject(ColliderRecord* r);
    void RebuildBody(BodyRecord* b);
    void DestroyBullet(BodyRecord* b);
    void PlaceOwnObject(ColliderRecord* r);
    void ApplyPending(BodyRecord* b, float dt);
    void MarkBodyDirty(BodyRecord* b);
    Collider* ColliderOf(const btCollisionObject* obj, int childIndex) const;
    void Deliver(const Overlap& o, bool enter);
    void ResetWorld();

    std::unique_ptr<BulletState> bt_;
    Vector3 gravity_{0, -9.81f, 0};
    std::array<uint32_t, 32> layerMask_;
    std::vector<std::unique_ptr<ColliderRecord>> colliders_;  // registration order
    std::vector<std::unique_ptr<BodyRecord>> bodies_;         // registration order
    std::vector<BodyHot> hot_;                                // bodies_' per-step state, same order
    std::vector<ColliderRecord*> pendingColliders_;           // attachment or shape to resolve
    std::vector<ColliderRecord*> watched_;  // colliders whose own transform may move them (not on a body's object)
    bool watchedDirty_ = true;
    std::vector<BodyRecord*> dirtyBodies_;
    std::vector<BodyRecord*> stepQueue_;  // bodies with forces or moves for the next step
    std::vector<BodyRecord*> stepWork_;   // the queue being applied; swapped, so neither regrows
    std::vector<BodyRecord*> followers_;  // bodies carrying trigger colliders
    std::vector<Overlap> overlaps_;       // sorted
    bool structureDirty_ = false;
    // Transform::LastChangeStamp() when every body's transform was last known to match its
    // body (after the write-back): while no transform changes, the next sync has nothing to find.
    uint64_t syncedStamp_ = 0;
    float lastDt_ = 0.02f;
    int64_t lastTriggerNs_ = 0;
    bool delivering_ = false;
    std::vector<std::unique_ptr<StepPreparation>> preparations_;
    std::vector<Quaternion> reservedTurns_;  // this step's reserved turns, by slot
};

}  // namespace engine
