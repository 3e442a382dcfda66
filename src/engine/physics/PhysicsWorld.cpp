/*
 * Keeps a Bullet world in agreement with the scene's colliders and rigid bodies, steps it, and
 * reports trigger overlaps. Registering or changing a component only queues its record;
 * SyncTransforms later attaches colliders to bodies, builds shapes and rebuilds dirty bodies. A
 * step syncs first, applies queued pushes and moves, simulates, then writes poses back to the
 * transforms, where PostUpdate may smooth them. Transform change stamps tell the world's own
 * writes from moves made by other code. The arrays bodies_ and hot_ run in parallel and must be
 * changed together.
 */
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <chrono>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/physics/detail/PhysicsInternal.h"

namespace engine {

namespace {

// Pairs Bullet should test: not two static objects, not two parts of one body, not layers
// told to ignore each other, nothing without a solid shape.
struct PairFilter final : btOverlapFilterCallback {
    // Used just for the layer table, which is why the filter can be built while the world is still
    // being constructed.
    const PhysicsWorld* world;
    explicit PairFilter(const PhysicsWorld* w) : world(w) {}
    // Bullet asks when two bounding boxes begin to overlap and keeps the pair it admits. A later
    // change of tag or layer therefore needs the object added again or its proxy refreshed.
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* a = static_cast<const ObjectTag*>(static_cast<btCollisionObject*>(p0->m_clientObject)->getUserPointer());
        auto* b = static_cast<const ObjectTag*>(static_cast<btCollisionObject*>(p1->m_clientObject)->getUserPointer());
        // Objects without a tag are not ours to judge, so they are let through.
        if (!a || !b) return true;
        if (!a->solid || !b->solid) return false;
        if (!a->body && !b->body) return false;
        // A body's own tag and the tags of its triggers name the same record, so a body does not
        // meet its own triggers.
        if (a->body == b->body) return false;
        return world->LayersCollide(a->layer, b->layer);
    }
};

// Position and rotation only. Scale is baked into the shapes by BuildShape, so a change of scale
// means a new shape, not a new pose.
btTransform ColliderPose(const Collider* c) {
    const Transform* t = c->transform();
    return ToBt(t->position(), t->rotation());
}

btTransform TransformPose(const Transform* t) { return ToBt(t->position(), t->rotation()); }

// A mirrored object has a negative scale, but sizes must stay positive. With x scale -2, a box of
// width 1 gets half extent 1, while its centre offset uses the signed scale and changes side.
Vector3 AbsScale(const Transform* t) {
    Vector3 s = t->lossyScale();
    return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

// A quaternion and its negative are the same rotation, hence the absolute value of w. The origin
// limit is on the squared length, so it allows an offset below 1e-6.
bool NearIdentity(const btTransform& t) {
    return t.getOrigin().length2() < 1e-12f && std::fabs(std::fabs(t.getRotation().w()) - 1.0f) < 1e-7f;
}

// Keeps the order of the rest, which the lists sorted by id depend on. A value that is not in the
// list changes nothing.
template <class T>
void EraseValue(std::vector<T*>& v, T* x) {
    v.erase(std::remove(v.begin(), v.end(), x), v.end());
}

// The list must already be sorted by id. Inserting a record twice leaves one entry, and the result
// does not depend on the order of insertion, so compounds get their children in a repeatable
// order.
template <class T>
void InsertById(std::vector<T*>& v, T* x) {
    auto it = std::lower_bound(v.begin(), v.end(), x, [](T* a, T* b) { return a->id < b->id; });
    if (it == v.end() || *it != x) v.insert(it, x);
}

// The write-back of the bodies after a step goes in blocks of kBlock: the damping and the
// poses of a whole block first, then its transforms. One body's rotation is a chain of square
// roots and divisions; a block takes them four bodies at a time.
constexpr size_t kBlock = 8;

// Stored component by component, so that four neighbouring floats belong to four bodies and load
// straight into one SSE register. Lanes 0 to n - 1 hold bodies.
struct PoseBlock {
    float m[9][kBlock];  // the bases, row by row, one lane per body
    float q[4][kBlock];  // their rotations (x, y, z, w)
    float u[4][kBlock];  // the same normalised, as a transform keeps them
    // Origins of the transforms, with the centre of mass offset already taken out.
    btVector3 origin[kBlock];
    // These point into hot_, so a block must be written out before bodies are added or removed.
    BodyHot* body[kBlock];
    size_t n = 0;
};

// The first half for one body: damps the velocities the next step starts from and takes its
// basis and origin into the block. Nothing to take from a kinematic body nobody moved.
void TakePose(BodyHot* b, float dt, PoseBlock& block) {
    // This is the body built by RebuildBody; the caller skips entries that have none.
    btRigidBody* body = b->bt;
    if (b->kinematic) {
        if (!b->movedThisSync) return;
        b->movedThisSync = false;  // followed; a sync skipped for want of changes must not see it again
    } else {
        // Drag and the spin limit act on the velocity the next step starts from.
        if (b->drag > 0) body->setLinearVelocity(body->getLinearVelocity() * (1.0f / (1.0f + b->drag * dt)));
        btVector3 w = body->getAngularVelocity();
        bool damped = b->angularDrag > 0;
        // Dividing by 1 + drag * dt slows the spin without reversing it, however large the drag.
        // With a drag of 0.5 and dt of 0.02 the factor is 1 / 1.01, about 0.990.
        if (damped) w *= 1.0f / (1.0f + b->angularDrag * dt);
        const float maxW = b->maxAngularVelocity;
        // Squares are compared first, so the square root is taken only for a spin over the limit.
        // A spin of 10 with a limit of 7 is scaled by 0.7, keeping its axis.
        if (w.length2() > maxW * maxW) w *= maxW / w.length(), damped = true;
        // A spin left as it is is not set again: the setter would only count a revision, in a
        // line of the Bullet body the write-back does not otherwise touch.
        if (damped) body->setAngularVelocity(w);
    }
    const btTransform& wt = body->getWorldTransform();
    const btMatrix3x3& basis = wt.getBasis();
    // Takes the next free lane. A body that returned early above takes none, so lanes and body
    // indices do not match.
    const size_t k = block.n++;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) block.m[r * 3 + c][k] = basis[r][c];
    btVector3 origin = wt.getOrigin();
    // Bullet's origin is the centre of mass. The offset has no rotation, so only the origin needs
    // correcting: with an offset of (0, 1, 0), no rotation and a Bullet origin of (0, 5, 0), the
    // transform belongs at (0, 4, 0).
    if (b->hasCom) origin -= basis * b->record->comOffset.getOrigin();
    block.origin[k] = origin;
    block.body[k] = b;
}

// The rotations of a block's bases and their normalised forms: RotationOf's case of a
// positive trace, then Quaternion::Normalized, with the same operations in the same order (so
// the same bits), four lanes at once where the platform has them. The other cases, and a
// rotation too short to normalise, go through the scalar forms afterwards.
void BlockRotations(PoseBlock& blk) {
    float trace[kBlock], mag[kBlock];
    // Elements 0, 4 and 8 are the diagonal. Filling the spare lanes keeps the wide arithmetic away
    // from uninitialised values and from those of an earlier block.
    for (size_t k = blk.n; k < kBlock; ++k)  // unused lanes: the identity
        for (int e = 0; e < 9; ++e) blk.m[e][k] = (e % 4 == 0) ? 1.0f : 0.0f;
    auto& m = blk.m;
#if defined(__SSE2__)
    // Two rounds of four lanes. The loads and stores are the unaligned kind, since the arrays
    // carry no alignment promise.
    for (size_t k = 0; k < kBlock; k += 4) {
        auto at = [&](int e) { return _mm_loadu_ps(&m[e][k]); };
        const __m128 t = _mm_add_ps(_mm_add_ps(at(0), at(4)), at(8));
        // For a quarter turn about y the trace is 1, so the root is 1.414 and w is 0.707. The
        // factor below becomes 0.354, and y = (1 - (-1)) * 0.354 = 0.707.
        __m128 sq = _mm_sqrt_ps(_mm_add_ps(t, _mm_set1_ps(1.0f)));
        const __m128 w = _mm_mul_ps(sq, _mm_set1_ps(0.5f));
        sq = _mm_div_ps(_mm_set1_ps(0.5f), sq);
        const __m128 x = _mm_mul_ps(_mm_sub_ps(at(7), at(5)), sq);
        const __m128 y = _mm_mul_ps(_mm_sub_ps(at(2), at(6)), sq);
        const __m128 z = _mm_mul_ps(_mm_sub_ps(at(3), at(1)), sq);
        // The sum runs x, y, z, w in this order on purpose: floating point addition gives
        // different last bits in another order.
        const __m128 dot =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)), _mm_mul_ps(w, w));
        const __m128 len = _mm_sqrt_ps(dot);
        _mm_storeu_ps(&trace[k], t);
        _mm_storeu_ps(&mag[k], len);
        _mm_storeu_ps(&blk.q[0][k], x);
        _mm_storeu_ps(&blk.q[1][k], y);
        _mm_storeu_ps(&blk.q[2][k], z);
        _mm_storeu_ps(&blk.q[3][k], w);
        _mm_storeu_ps(&blk.u[0][k], _mm_div_ps(x, len));
        _mm_storeu_ps(&blk.u[1][k], _mm_div_ps(y, len));
        _mm_storeu_ps(&blk.u[2][k], _mm_div_ps(z, len));
        _mm_storeu_ps(&blk.u[3][k], _mm_div_ps(w, len));
    }
#else
    // The same formula one lane at a time. A change here has to be made in the SSE branch too, or
    // platforms will drift apart.
    for (size_t k = 0; k < kBlock; ++k) {
        trace[k] = m[0][k] + m[4][k] + m[8][k];
        float sq = std::sqrt(trace[k] + 1.0f);
        const float w = sq * 0.5f;
        sq = 0.5f / sq;
        const Quaternion q{(m[7][k] - m[5][k]) * sq, (m[2][k] - m[6][k]) * sq, (m[3][k] - m[1][k]) * sq, w};
        mag[k] = std::sqrt(Quaternion::Dot(q, q));
        const float qs[4] = {q.x, q.y, q.z, q.w};
        for (int c = 0; c < 4; ++c) {
            blk.q[c][k] = qs[c];
            blk.u[c][k] = qs[c] / mag[k];
        }
    }
#endif
    // Only real bodies are looked at; the spare lanes have no body pointer to follow.
    for (size_t k = 0; k < blk.n; ++k) {
        // The trace is 1 + 2 cos(angle), so turns of 120 degrees or more fail this test; a half
        // turn gives -1. Their lanes may hold the root of a negative number until they are
        // overwritten below.
        if (trace[k] > 0.0f && !(mag[k] < 1e-12f)) continue;
        const Quaternion q = RotationOf(blk.body[k]->bt->getWorldTransform().getBasis());
        const Quaternion u = q.Normalized();
        const float qs[4] = {q.x, q.y, q.z, q.w}, us[4] = {u.x, u.y, u.z, u.w};
        for (int c = 0; c < 4; ++c) {
            blk.q[c][k] = qs[c];
            blk.u[c][k] = us[c];
        }
    }
}

// The second half: the block's poses to their transforms.
void WritePoses(const PoseBlock& blk) {
    for (size_t k = 0; k < blk.n; ++k) {
        BodyHot* b = blk.body[k];
        const Quaternion q{blk.q[0][k], blk.q[1][k], blk.q[2][k], blk.q[3][k]};
        const btVector3& origin = blk.origin[k];
        // Keeps the last two simulated poses for PostUpdate to blend. They are poses of the
        // transform, not of the centre of mass.
        if (b->interpolated) {
            BodyRecord* r = b->record;
            r->prevPose = r->curPose;
            r->curPose = btTransform(ToBt(q), origin);
        }
        // A child goes through the general setter with the plain rotation, while a root takes the
        // form normalised in the block and skips that work.
        Transform* t = b->transform;
        if (t->parent())
            t->SetPositionAndRotation(FromBt(origin), q);
        else
            t->SetRootPose(FromBt(origin), {blk.u[0][k], blk.u[1][k], blk.u[2][k], blk.u[3][k]});
        // Marks the write as seen, so the next sync does not take it for a move by other code and
        // teleport the body to where it already is.
        b->seenStamp = t->WorldChangeStamp();
    }
}

}  // namespace

// With every bit set, all layers collide with one another until told otherwise.
PhysicsWorld::PhysicsWorld() {
    layerMask_.fill(~0u);
    ResetWorld();
}

// Preparations come first because they fill in the reserved turns that TakeReservedTurn copies
// out. The back pointers are cleared so that components outliving the world do not reach freed
// records.
PhysicsWorld::~PhysicsWorld() {
    // Components still registered (an engine torn down without their OnDisable) forget us,
    // keeping their reserved turns as ordinary ones.
    RunPreparations();
    for (auto& r : colliders_) {
        if (r->collider) r->collider->record_ = nullptr;
        // Bullet objects leave the world while it still exists, and before the shapes they refer
        // to are freed.
        DropOwnObject(r.get());
    }
    for (auto& b : bodies_) {
        if (b->rb) TakeReservedTurn(b->rb);
        if (b->rb) b->rb->record_ = nullptr;
        DestroyBullet(b.get());
    }
}

// The settings kept outside Bullet, gravity here and the layer table read by the filter, carry
// over to the new world.
void PhysicsWorld::ResetWorld() {
    bt_ = std::make_unique<BulletState>();
    // The pair cache stores a bare pointer to the filter, so the filter is owned by the same state
    // and goes with it.
    bt_->filter = std::make_unique<PairFilter>(this);
    bt_->world.getPairCache()->setOverlapFilterCallback(bt_->filter.get());
    bt_->world.setGravity(ToBt(gravity_));
    // Static objects are refreshed by hand when they move; skip them in every step.
    bt_->world.setForceUpdateAllAabbs(false);
    // Overlaps of the old world are forgotten without exit messages.
    overlaps_.clear();
}

// The condition matters: records still registered own objects that sit in the current Bullet
// world, and replacing it would leave them outside the new one.
void PhysicsWorld::SceneUnloaded() {
    // A fresh world for a fresh scene keeps runs repeatable (Bullet's caches carry history).
    if (colliders_.empty() && bodies_.empty()) ResetWorld();
}

// ---------------------------------------------------------------- registration

void PhysicsWorld::Add(Collider* c) {
    // Nothing is built here. The record waits in the pending list until the next sync, by which
    // time its parent body may have been registered too. Adding a collider twice has no effect.
    if (c->record_) return;
    auto rec = std::make_unique<ColliderRecord>();
    rec->collider = c;
    rec->id = c->InstanceId();
    c->record_ = rec.get();
    rec->pending = true;
    // Remembering its own position lets Remove take the record out without a search.
    rec->index = colliders_.size();
    pendingColliders_.push_back(rec.get());
    colliders_.push_back(std::move(rec));
}

void PhysicsWorld::Remove(Collider* c) {
    ColliderRecord* r = c->record_;
    if (!r) return;
    const uint64_t id = r->id;
    // A removed collider gets no exit message, nor does its partner, because exits are worked out
    // from this list.
    std::erase_if(overlaps_, [id](const Overlap& o) { return o.a == id || o.b == id; });
    // A solid is part of the body's shape and centre of mass, so its loss calls for a rebuild. A
    // trigger has an object of its own and leaves the body as it is.
    if (BodyRecord* b = r->body) {
        EraseValue(b->solids, r);
        EraseValue(b->triggers, r);
        if (!r->tag.trigger) MarkBodyDirty(b);
    }
    DropOwnObject(r);
    EraseValue(pendingColliders_, r);
    // The watch list holds bare pointers, so it is emptied at once and filled again by the next
    // sync.
    watchedDirty_ = true;
    watched_.clear();
    c->record_ = nullptr;
    // Swap-remove: the order stays a pure function of the add/remove sequence.
    const size_t i = r->index;
    // With five colliders, removing index 1 moves the one at 4 into its place and renumbers it.
    // The move frees r, which is why the index was read beforehand.
    if (i + 1 != colliders_.size()) {
        colliders_[i] = std::move(colliders_.back());
        colliders_[i]->index = i;
    }
    colliders_.pop_back();
}

void PhysicsWorld::ColliderShapeChanged(Collider* c) {
    ColliderRecord* r = c->record_;
    if (!r) return;
    // The shape flag is set even if the record is already waiting; the pending flag just prevents
    // a second entry in the list.
    r->shapeDirty = true;
    if (!r->pending) {
        r->pending = true;
        pendingColliders_.push_back(r);
    }
}

void PhysicsWorld::Add(Rigidbody* rb) {
    if (rb->record_) return;
    auto rec = std::make_unique<BodyRecord>();
    rec->rb = rb;
    rec->world = this;
    rec->transform = rb->transform();
    rec->id = rb->InstanceId();
    // The same number indexes bodies_ and hot_, so both arrays have to grow here and shrink
    // together in Remove.
    rec->index = bodies_.size();
    rb->record_ = rec.get();
    BodyRecord* b = rec.get();
    // A compact copy of what the step reads for each body, so that walking thousands of them does
    // not touch their records. The Bullet pointer is filled in by RebuildBody.
    BodyHot hot;
    hot.transform = b->transform;
    hot.record = b;
    hot.drag = rb->drag_;
    hot.angularDrag = rb->angularDrag_;
    hot.maxAngularVelocity = rb->maxAngularVelocity_;
    hot_.push_back(hot);
    bodies_.push_back(std::move(rec));
    // Colliders below may have belonged to the scenery or to a body further up.
    for (Collider* c : rb->GetComponentsInChildren<Collider>(true))
        if (c->record_) ColliderShapeChanged(c), c->record_->attachDirty = true;
    // Must follow the two insertions above, since it looks up this body's entry in hot_ by index.
    MarkBodyDirty(b);
}

void PhysicsWorld::Remove(Rigidbody* rb) {
    BodyRecord* b = rb->record_;
    if (!b) return;
    // A turn reserved for this step goes with the body as an ordinary one.
    if (*rb->reservedTurn_ >= 0) {
        RunPreparations();
        TakeReservedTurn(rb);
    }
    if (b->body) {
        // The simulated velocities are handed back to the component. If it is registered again,
        // RebuildBody starts from them and the motion goes on.
        rb->initialVelocity_ = FromBt(b->body->getLinearVelocity());
        rb->initialAngularVelocity_ = FromBt(b->body->getAngularVelocity());
    }
    for (auto* list : {&b->solids, &b->triggers})
        for (ColliderRecord* r : *list) {
            // The colliders outlive the body. Once detached and queued, the next sync finds them a
            // body further up or makes them static objects.
            r->body = nullptr;
            r->tag.body = nullptr;
            r->attachDirty = true;
            if (!r->pending) {
                r->pending = true;
                pendingColliders_.push_back(r);
            }
        }
    // Has to run while the index is still valid, as it clears the body's entry in hot_. The queues
    // below hold bare pointers and must drop the record before it is freed.
    DestroyBullet(b);
    EraseValue(dirtyBodies_, b);
    EraseValue(stepQueue_, b);
    EraseValue(followers_, b);
    rb->queued_ = false;
    rb->record_ = nullptr;
    // The last body takes the free place in both arrays. Its entry in hot_ keeps pointing at its
    // record, which does not move because the array holds owning pointers.
    const size_t i = b->index;
    if (i + 1 != bodies_.size()) {
        bodies_[i] = std::move(bodies_.back());
        bodies_[i]->index = i;
        hot_[i] = hot_.back();
    }
    bodies_.pop_back();
    hot_.pop_back();
}

void PhysicsWorld::TakeReservedTurn(Rigidbody* rb) {
    // The slot is an index into a list that is emptied at the end of the step's queue, so the turn
    // is copied to the component before that. A negative slot means nothing is reserved.
    const int slot = rb->reservedTurn_;
    if (slot < 0) return;
    rb->moveRotation_ = reservedTurns_[static_cast<size_t>(slot)];
    rb->reservedTurn_ = -1;
}

// Any change of settings leads to a full rebuild at the next sync. An unregistered body needs
// nothing, as it is built from its current fields later.
void PhysicsWorld::BodySettingsChanged(Rigidbody* rb) {
    if (rb->record_) MarkBodyDirty(rb->record_);
}

void PhysicsWorld::QueueForStep(Rigidbody* rb) {
    // rb->queued_ tells of a place in the step queue, while the record's own queued flag tells of
    // one in the dirty list.
    if (!rb->record_ || rb->queued_) return;
    rb->queued_ = true;
    stepQueue_.push_back(rb->record_);
}

void PhysicsWorld::MarkBodyDirty(BodyRecord* b) {
    // Two flags with two meanings: dirty says the Bullet body is out of date, queued says the
    // record is in the list. RebuildBody clears the first and SyncTransforms the second.
    hot_[b->index].dirty = true;
    if (!b->queued) {
        b->queued = true;
        dirtyBodies_.push_back(b);
    }
}

void PhysicsWorld::PushVelocity(Rigidbody* rb) {
    BodyRecord* b = rb->record_;
    // Without a Bullet body the values stay in the component, and RebuildBody picks them up. A
    // kinematic body takes its velocity from its movement instead.
    if (!b || !b->body || rb->isKinematic_) return;
    // The factors are 0 on frozen axes, so a velocity of (3, 4, 0) with y frozen becomes (3, 0,
    // 0).
    b->body->setLinearVelocity(ToBt(rb->initialVelocity_) * b->body->getLinearFactor());
    b->body->setAngularVelocity(ToBt(rb->initialAngularVelocity_) * b->body->getAngularFactor());
}

void PhysicsWorld::Teleport(Rigidbody* rb, Vector3 p, Quaternion q) {
    BodyRecord* b = rb->record_;
    if (!b || !b->body) return;
    // The given pose is that of the transform; Bullet wants the centre of mass, so the offset is
    // applied on the right.
    btTransform pose = ToBt(p, q.Normalized()) * b->comOffset;
    b->body->setWorldTransform(pose);
    // A teleport, not a sweep: kinematic bodies gain no velocity from it.
    b->body->setInterpolationWorldTransform(pose);
    // Both remembered poses are set, or interpolation would glide from the old place to the new
    // one. The body's velocities are left as they are.
    b->prevPose = b->curPose = ToBt(p, q.Normalized());
}

// ---------------------------------------------------------------- shapes and objects

void PhysicsWorld::BuildShape(ColliderRecord* r, bool forDynamic) {
    Collider* c = r->collider;
    // The shape goes first because it may point into the mesh data and the heights freed after it.
    // If a branch below returns early, the null shape stands for a collider that touches nothing.
    r->shape.reset();
    r->meshData.reset();
    r->heights.clear();
    r->shapeOffset.setIdentity();
    // Remembered together with the scale, so ResolveAttachment can tell when a change of role or
    // size calls for a new shape.
    r->builtForDynamic = forDynamic;
    Vector3 s = AbsScale(c->transform());
    r->builtScale = s;
    // Uses the signed scale, so the centre of a mirrored collider lands on the mirrored side.
    Vector3 offset = Vector3::Scale(c->center(), c->transform()->lossyScale());
    const float margin = c->contactOffset();

    if (auto* box = dynamic_cast<BoxCollider*>(c)) {
        // Bullet takes half sizes: a size of (2, 1, 4) at scale (1, 3, 1) gives (1, 1.5, 2). The
        // lower bound on the next line keeps a flat box from having no thickness.
        Vector3 h = Vector3::Scale(box->size(), s) * 0.5f;
        h = Vector3::Max(h, Vector3(1e-4f, 1e-4f, 1e-4f));
        auto shape = std::make_unique<btBoxShape>(ToBt(h));
        // Bullet keeps the box shrunk by its margin, so the margin may not eat up the thinnest
        // side. A smallest half size of 0.1 allows at most 0.05.
        shape->setMargin(std::min(margin, 0.5f * std::min({h.x, h.y, h.z})));
        r->shape = std::move(shape);
        r->shapeOffset.setOrigin(ToBt(offset));
    } else if (auto* sph = dynamic_cast<SphereCollider*>(c)) {
        // A sphere cannot be stretched, so the largest scale decides: radius 0.5 at scale (1, 2,
        // 3) becomes 1.5.
        float rad = std::max(1e-4f, sph->radius() * std::max({s.x, s.y, s.z}));
        r->shape = std::make_unique<btSphereShape>(rad);
        r->shapeOffset.setOrigin(ToBt(offset));
    } else if (auto* cap = dynamic_cast<CapsuleCollider*>(c)) {
        int axis = cap->direction();
        float axisScale = s[axis];
        // The two axes across the capsule are found by stepping round modulo 3. The larger one
        // sets the radius, since the cross section must stay round.
        float radScale = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
        float rad = std::max(1e-4f, cap->radius() * radScale);
        // Bullet counts just the straight part, without the round ends. Height 2 and radius 0.5
        // leave 1; height 0.8 would leave -0.2 and is cut to 0, which makes a sphere.
        float cyl = std::max(0.0f, cap->height() * axisScale - 2.0f * rad);
        if (axis == 0)
            r->shape = std::make_unique<btCapsuleShapeX>(rad, cyl);
        else if (axis == 2)
            r->shape = std::make_unique<btCapsuleShapeZ>(rad, cyl);
        else
            r->shape = std::make_unique<btCapsuleShape>(rad, cyl);
        r->shapeOffset.setOrigin(ToBt(offset));
    } else if (auto* mesh = dynamic_cast<MeshCollider*>(c)) {
        const auto& m = mesh->sharedMesh();
        if (!m || m->vertices.empty()) {
            Debug::LogWarningFormat("MeshCollider on '{}' has no mesh; it collides with nothing",
                                    c->gameObject()->name);
            return;
        }
        // Points are scaled with the sign kept, so a mirrored object collides as its mirrored
        // mesh.
        Vector3 signedScale = c->transform()->lossyScale();
        bool convex = mesh->convex();
        if (!convex && forDynamic) {
            Debug::LogWarningFormat(
                "MeshCollider on '{}' is not convex; a moving rigid body needs a convex mesh, using its convex hull",
                c->gameObject()->name);
            convex = true;
        }
        if (convex) {
            auto hull = std::make_unique<btConvexHullShape>();
            // The false puts off updating the bounds, which would otherwise be repeated for each
            // point; one recalculation follows the loop.
            for (const Vector3& v : m->vertices) hull->addPoint(ToBt(Vector3::Scale(v, signedScale)), false);
            hull->recalcLocalAabb();
            hull->setMargin(margin);
            r->shape = std::move(hull);
        } else {
            auto tm = std::make_unique<btTriangleMesh>();
            const auto& idx = m->indices;
            const size_t nv = m->vertices.size();
            int triangles = 0;
            // The bound drops an incomplete triple at the end: 7 indices give two triangles.
            // Triples that point past the vertices are skipped, so a damaged mesh keeps its valid
            // part.
            for (size_t i = 0; i + 2 < idx.size(); i += 3) {
                if (idx[i] >= nv || idx[i + 1] >= nv || idx[i + 2] >= nv) continue;
                tm->addTriangle(ToBt(Vector3::Scale(m->vertices[idx[i]], signedScale)),
                                ToBt(Vector3::Scale(m->vertices[idx[i + 1]], signedScale)),
                                ToBt(Vector3::Scale(m->vertices[idx[i + 2]], signedScale)));
                ++triangles;
            }
            // The tree is not built over an empty list; the collider is left without a shape
            // instead.
            if (triangles == 0) {
                Debug::LogWarningFormat("MeshCollider on '{}' has no valid triangles; it collides with nothing",
                                        c->gameObject()->name);
                return;
            }
            // The shape refers to the triangle list without owning it. Moving the owning pointer
            // on the next line does not move the list, so the reference holds.
            r->shape = std::make_unique<btBvhTriangleMeshShape>(tm.get(), true);
            r->meshData = std::move(tm);
        }
    } else if (auto* hf = dynamic_cast<HeightfieldCollider*>(c)) {
        const auto& d = hf->data();
        // Two samples a side make the smallest cell. The product is worked out in size_t so that a
        // large resolution does not overflow an int.
        if (!d || d->resolution < 2 || d->heights.size() < static_cast<size_t>(d->resolution) * d->resolution) {
            Debug::LogWarningFormat("HeightfieldCollider on '{}' has no valid heights grid; it collides with nothing",
                                    c->gameObject()->name);
            return;
        }
        const int res = d->resolution;
        const float sy = d->size.y * s.y;
        // Bullet reads the heights in place and makes no copy. The record keeps its own scaled
        // array, which must not be resized while the shape exists.
        r->heights.resize(static_cast<size_t>(res) * res);
        float lo = Mathf::Infinity, hi = -Mathf::Infinity;
        for (size_t i = 0; i < r->heights.size(); ++i) {
            float h = d->heights[i] * sy;
            r->heights[i] = h;
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
        if (hi - lo < 1e-3f) hi = lo + 1e-3f;  // Bullet wants a height range
        auto shape = std::make_unique<btHeightfieldTerrainShape>(res, res, r->heights.data(), lo, hi, 1, false);
        // The spacing is the width divided by the number of gaps, not samples: 101 samples over
        // 100 units are 1 apart. The vertical scale stays 1 because the heights were scaled in the
        // loop above.
        const float sx = d->size.x * s.x, sz = d->size.z * s.z;
        shape->setLocalScaling(btVector3(sx / static_cast<float>(res - 1), 1.0f, sz / static_cast<float>(res - 1)));
        // Bullet centres the grid on its bounds; our grid starts at the transform.
        r->shapeOffset.setOrigin(btVector3(sx * 0.5f, (lo + hi) * 0.5f, sz * 0.5f));
        r->shape = std::move(shape);
    }
    // Links the shape back to its record. When several shapes share one body object, this is how
    // ColliderOf finds the collider.
    if (r->shape) r->shape->setUserPointer(r);
}

void PhysicsWorld::PlaceOwnObject(ColliderRecord* r) {
    // With a body, the pose follows the Bullet body and not the transform, after taking out the
    // centre of mass offset. Scenery, and triggers whose body is not built yet, go by their own
    // transform.
    if (!r->object) return;
    btTransform pose;
    if (r->body && r->body->body)
        pose = r->body->body->getWorldTransform() * r->body->comOffset.inverse() * r->relToBody;
    else
        pose = ColliderPose(r->collider) * r->shapeOffset;
    r->object->setWorldTransform(pose);
    // Steps do not refresh the bounds of sleeping objects, so queries and pairs would use the old
    // box without this call.
    bt_->world.updateSingleAabb(r->object.get());
}

void PhysicsWorld::EnsureOwnObject(ColliderRecord* r) {
    // A collider whose shape could not be built has no object. One left from before is removed,
    // not kept with its old shape.
    if (!r->shape) {
        DropOwnObject(r);
        return;
    }
    // Taking the object out and adding it again makes Bullet form its pairs afresh, under the new
    // shape, layer and trigger state.
    if (r->object)
        bt_->world.removeCollisionObject(r->object.get());
    else
        r->object = std::make_unique<btCollisionObject>();
    btCollisionObject* o = r->object.get();
    o->setCollisionShape(r->shape.get());
    o->setUserPointer(&r->tag);
    // Triggers of a body are moved by hand and count as kinematic; objects without a body are
    // static.
    int flags = r->body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    if (r->tag.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    o->setCollisionFlags(flags);
    const auto& mat = r->collider->sharedMaterial();
    o->setFriction(mat ? mat->dynamicFriction : 0.6f);
    o->setRestitution(mat ? mat->bounciness : 0.0f);
    // Objects that follow a body stay awake; static ones sleep and are refreshed when moved.
    o->forceActivationState(r->body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    // Fixes where the trigger sits relative to its body. If the body is not built yet, RebuildBody
    // works this out when it is.
    if (r->body && r->body->body) {
        btTransform bodyPose = r->body->body->getWorldTransform() * r->body->comOffset.inverse();
        r->relToBody = bodyPose.inverse() * ColliderPose(r->collider) * r->shapeOffset;
    }
    bt_->world.addCollisionObject(o);
    PlaceOwnObject(r);
}

void PhysicsWorld::DropOwnObject(ColliderRecord* r) {
    if (!r->object) return;
    // The world stores a bare pointer, so the object has to be taken out before it is destroyed.
    if (bt_) bt_->world.removeCollisionObject(r->object.get());
    r->object.reset();
}

void PhysicsWorld::ResolveAttachment(ColliderRecord* r) {
    Collider* c = r->collider;
    // The old role is read before the tag is overwritten; it decides below whether the previous
    // body lost a solid or merely a trigger.
    const bool wasTrigger = r->tag.trigger;
    const int oldLayer = r->tag.layer;
    BodyRecord* nb = nullptr;
    // Climbs from the collider's own object to the nearest registered body. A heightfield does not
    // take part in this and stays scenery even under a body.
    if (!dynamic_cast<HeightfieldCollider*>(c)) {
        for (Transform* t = c->transform(); t; t = t->parent())
            if (auto* rb = t->gameObject()->GetComponent<Rigidbody>(); rb && rb->record_) {
                nb = rb->record_;
                break;
            }
    }
    const bool trigger = c->isTrigger();
    const int layer = c->gameObject()->layer;
    // attachDirty forces the lists to be set up again even if the answer is the same, for instance
    // null both before and after a body was removed.
    const bool attachChanged = nb != r->body || trigger != wasTrigger || r->attachDirty;
    const bool forDynamic = nb && !nb->rb->isKinematic_;
    // A pose change alone needs no new shape. A change between moving and fixed matters just for
    // meshes, which may have to become hulls; other shapes serve both.
    const bool rebuild = r->shapeDirty || !(AbsScale(c->transform()) == r->builtScale) ||
                         (forDynamic != r->builtForDynamic && dynamic_cast<MeshCollider*>(c));
    if (rebuild) BuildShape(r, forDynamic);
    r->shapeDirty = false;
    r->attachDirty = false;
    r->seenStamp = c->transform()->WorldChangeStamp();

    if (attachChanged) {
        // Losing a solid changes the old body's shape, so it is rebuilt. Losing a trigger does not
        // touch it.
        if (BodyRecord* old = r->body) {
            EraseValue(old->solids, r);
            EraseValue(old->triggers, r);
            if (!wasTrigger) MarkBodyDirty(old);
        }
        r->body = nb;
        if (nb) {
            // A trigger makes its body a follower, one whose triggers are moved by hand before
            // each simulation. A solid becomes part of the body and so asks for a rebuild.
            if (trigger) {
                InsertById(nb->triggers, r);
                InsertById(followers_, nb);
            } else {
                InsertById(nb->solids, r);
                MarkBodyDirty(nb);
            }
        }
    }
    // A collider on the body's own object moves rigidly with it and need not be watched for moves
    // of its own.
    const bool onBodyObject = nb && nb->rb->gameObject() == c->gameObject();
    if (onBodyObject != r->onBodyObject || attachChanged) watchedDirty_ = true;
    r->onBodyObject = onBodyObject;
    // The tag is overwritten in place, so the pointer Bullet holds to it stays good.
    r->tag = ObjectTag{r, nb, layer, trigger, nb ? nb->rb->detectCollisions_ : true};

    if (!nb || trigger) {
        // A new layer also needs the full path, because pairs are admitted by layer at the moment
        // they form.
        if (rebuild || attachChanged || !r->object || layer != oldLayer)
            EnsureOwnObject(r);
        else {
            // Just the pose changed, so the offset from the body is measured again and the object
            // moved without leaving the world.
            if (nb && nb->body) {
                btTransform bodyPose = nb->body->getWorldTransform() * nb->comOffset.inverse();
                r->relToBody = bodyPose.inverse() * ColliderPose(c) * r->shapeOffset;
            }
            PlaceOwnObject(r);
        }
        return;
    }
    // A solid on a body is carried by the body's object. One of its own, left from when it was
    // scenery or a trigger, would collide twice.
    DropOwnObject(r);
    if (rebuild || layer != oldLayer) MarkBodyDirty(nb);
    // The coming rebuild reads the child poses itself, so there is nothing to patch.
    if (nb->hot().dirty) return;
    // Only the pose of a part changed (an animated child): move it inside the compound.
    if (nb->compound && r->childIndex >= 0 && r->childIndex < nb->compound->getNumChildShapes()) {
        // The offset is taken between two transforms. Using the Bullet pose for one side would mix
        // in a move of the body that has not been synced yet.
        btTransform bodyPose = TransformPose(nb->rb->transform());
        btTransform rel = bodyPose.inverse() * ColliderPose(c) * r->shapeOffset;
        // Children are placed relative to the centre of mass, hence the inverse offset. That
        // centre is not worked out again for a moved child.
        nb->compound->updateChildTransform(r->childIndex, nb->comOffset.inverse() * rel, true);
    } else {
        // A body made of one plain shape has no child to move. Once that shape is off the origin
        // it needs a compound, which a rebuild makes.
        MarkBodyDirty(nb);
    }
}

void PhysicsWorld::DestroyBullet(BodyRecord* b) {
    if (b->body) {
        // The body leaves the world first, then goes itself, and only then the compound or
        // placeholder it points to.
        if (bt_) bt_->world.removeRigidBody(b->body.get());
        b->body.reset();
    }
    b->bt = nullptr;
    hot_[b->index].bt = nullptr;
    // The component's velocity getter reads through this pointer into the body's storage, which is
    // now gone.
    if (b->rb) b->rb->simVelocity_ = nullptr;
    b->compound.reset();
    b->placeholder.reset();
    for (ColliderRecord* r : b->solids) r->childIndex = -1;
}

void PhysicsWorld::RebuildBody(BodyRecord* b) {
    Rigidbody* rb = b->rb;
    // The component's values serve for a first build. A body that already exists passes on its
    // simulated velocities, so a rebuild in flight does not stop it.
    btVector3 lin = ToBt(rb->initialVelocity_), ang = ToBt(rb->initialAngularVelocity_);
    if (b->body) {
        lin = b->body->getLinearVelocity();
        ang = b->body->getAngularVelocity();
    }
    DestroyBullet(b);
    const bool dynamic = !rb->isKinematic_;
    Transform* t = rb->transform();
    // The new body starts from the transform, and the seen stamp is taken further down to match.
    const btTransform bodyPose = TransformPose(t);
    const btTransform invBody = bodyPose.inverse();
    b->scale = t->lossyScale();

    struct Part {
        ColliderRecord* r;
        btTransform rel;
    };
    std::vector<Part> parts;
    btVector3 weighted(0, 0, 0);
    float volume = 0;
    for (ColliderRecord* r : b->solids) {
        // A mesh built for a kinematic body may be a bare triangle list. When the body turns
        // dynamic, it has to be built again as a hull.
        if (dynamic && !r->builtForDynamic && dynamic_cast<MeshCollider*>(r->collider)) BuildShape(r, true);
        if (!r->shape) continue;
        btTransform rel = invBody * ColliderPose(r->collider) * r->shapeOffset;
        parts.push_back({r, rel});
        // The lower bound keeps a collider without volume from dividing by zero further down.
        float v = std::max(r->collider->Volume(), 1e-6f);
        btVector3 lo, hi;
        r->shape->getAabb(rel, lo, hi);
        // The centre of mass is estimated from the centres of the parts' bounding boxes, weighted
        // by volume. A volume of 1 at x = 0 and one of 3 at x = 4 give 12 / 4 = 3.
        weighted += (lo + hi) * 0.5f * v;
        volume += v;
    }
    btVector3 com(0, 0, 0);
    if (rb->customCenterOfMass_)
        com = ToBt(rb->centerOfMass_);
    else if (volume > 0)
        com = weighted / volume;
    // Rounding noise is snapped to zero, so a centred body takes the cheaper paths that test
    // hasCom.
    if (com.length2() < 1e-12f) com.setValue(0, 0, 0);
    rb->centerOfMass_ = FromBt(com);
    b->comOffset = btTransform(btQuaternion::getIdentity(), com);
    b->hasCom = !com.isZero();

    btCollisionShape* shape = nullptr;
    // One shape sitting on the origin is used directly, which saves a compound. ColliderOf then
    // reads the collider from that shape and ignores the child index.
    if (parts.size() == 1 && NearIdentity(parts[0].rel) && com.isZero()) {
        shape = parts[0].r->shape.get();
        parts[0].r->childIndex = -1;
    } else if (!parts.empty()) {
        b->compound = std::make_unique<btCompoundShape>(true, static_cast<int>(parts.size()));
        const btTransform invCom = b->comOffset.inverse();
        for (size_t i = 0; i < parts.size(); ++i) {
            // Bullet places children relative to the centre of mass. The child index must equal
            // the order of adding, as ResolveAttachment and ColliderOf rely on it.
            b->compound->addChildShape(invCom * parts[i].rel, parts[i].r->shape.get());
            parts[i].r->childIndex = static_cast<int>(i);
        }
        shape = b->compound.get();
    } else {
        // Bullet needs a shape for the body's inertia even if there is no collider. The tag below
        // is then marked not solid, so this sphere meets nothing.
        b->placeholder = std::make_unique<btSphereShape>(0.5f);
        shape = b->placeholder.get();
    }

    // Bullet reads mass 0 as immovable, which suits a kinematic body. A dynamic one gets a tiny
    // minimum, so its inverse mass stays finite.
    const float mass = dynamic ? std::max(rb->mass_, 1e-7f) : 0.0f;
    btVector3 inertia(0, 0, 0);
    if (dynamic) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape, inertia);
    ci.m_startWorldTransform = bodyPose * b->comOffset;
    // Damping is left to TakePose, so Bullet's own must be off or the velocities would be slowed
    // twice.
    ci.m_linearDamping = 0;
    ci.m_angularDamping = 0;
    // A body has a single friction and bounce. The solids are ordered by id, so the first one with
    // a material decides, the same way on each rebuild.
    const PhysicsMaterial* mat = nullptr;
    for (const Part& p : parts)
        if (p.r->collider->sharedMaterial()) {
            mat = p.r->collider->sharedMaterial().get();
            break;
        }
    ci.m_friction = mat ? mat->dynamicFriction : 0.6f;
    ci.m_restitution = mat ? mat->bounciness : 0.0f;
    b->body = std::make_unique<btRigidBody>(ci);
    btRigidBody* body = b->body.get();
    if (!dynamic) body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    // Bodies are kept from falling asleep, so a push or a changed velocity takes effect without
    // waking them.
    body->forceActivationState(DISABLE_DEACTIVATION);
    b->tag = ObjectTag{nullptr, b, t->gameObject()->layer, false, !parts.empty() && rb->detectCollisions_};
    body->setUserPointer(&b->tag);

    const auto c = rb->constraints_;
    body->setLinearFactor(btVector3(HasFlag(c, RigidbodyConstraints::FreezePositionX) ? 0.f : 1.f,
                                    HasFlag(c, RigidbodyConstraints::FreezePositionY) ? 0.f : 1.f,
                                    HasFlag(c, RigidbodyConstraints::FreezePositionZ) ? 0.f : 1.f));
    body->setAngularFactor(btVector3(HasFlag(c, RigidbodyConstraints::FreezeRotationX) ? 0.f : 1.f,
                                     HasFlag(c, RigidbodyConstraints::FreezeRotationY) ? 0.f : 1.f,
                                     HasFlag(c, RigidbodyConstraints::FreezeRotationZ) ? 0.f : 1.f));
    // Without this flag, addRigidBody would give the body the world's gravity and undo
    // useGravity_. SetGravity has to pass changes on by hand for the same reason.
    body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body->setGravity(dynamic && rb->useGravity_ ? ToBt(gravity_) : btVector3(0, 0, 0));
    if (rb->collisionMode_ != CollisionDetectionMode::Discrete) {
        btVector3 centre;
        btScalar radius = 0;
        shape->getBoundingSphere(centre, radius);
        // Continuous testing starts once a step moves the body by more than half its bounding
        // radius: with a radius of 1, more than 0.5 units.
        body->setCcdMotionThreshold(radius * 0.5f);
        body->setCcdSweptSphereRadius(radius * 0.5f);
    }
    if (dynamic) {
        body->setLinearVelocity(lin * body->getLinearFactor());
        body->setAngularVelocity(ang * body->getAngularFactor());
    }
    bt_->world.addRigidBody(body);
    b->bt = body;
    // Settings copied here must be refreshed on each rebuild, as the step reads this entry and not
    // the component.
    BodyHot& hot = hot_[b->index];
    hot.bt = body;
    hot.hasCom = b->hasCom;
    // The velocity getter reads the simulated velocity without the record (the getter returns
    // a reference to the body's own storage, which lives as long as the body).
    rb->simVelocity_ = body->getLinearVelocity().m_floats;
    hot.kinematic = !dynamic;
    hot.interpolated = rb->interpolation_ != RigidbodyInterpolation::None;
    // Pushes and moves given while there was no body are still held by the component. The sync
    // comes before the step takes its queue, so they are applied in the same step.
    if (rb->hasPending_ || rb->hasMovePosition_ || rb->hasMoveRotation_) QueueForStep(rb);
    // Membership is worked out afresh: a body with triggers is put back in its place by id, one
    // without drops out.
    EraseValue(followers_, b);
    if (!b->triggers.empty()) InsertById(followers_, b);
    b->prevPose = b->curPose = bodyPose;
    hot.seenStamp = t->WorldChangeStamp();
    hot.dirty = false;
    // The triggers kept their objects through the rebuild, but their offsets were measured against
    // the old body and are taken again from the transforms.
    for (ColliderRecord* r : b->triggers) {
        r->tag.body = b;
        r->tag.solid = rb->detectCollisions_;
        r->relToBody = invBody * ColliderPose(r->collider) * r->shapeOffset;
        PlaceOwnObject(r);
    }
}

int PhysicsWorld::BodyShapeCount(const Rigidbody* rb) const {
    const BodyRecord* b = rb->record_;
    // Zero stands for a body that is not built yet as well as for one carrying the placeholder.
    if (!b || !b->body) return 0;
    if (b->compound) return b->compound->getNumChildShapes();
    return b->placeholder ? 0 : 1;
}

// ---------------------------------------------------------------- stepping

void PhysicsWorld::SyncTransforms() {
    // The list is taken out before it is walked, and the loop repeats in case resolving queues
    // more. Sorting by id makes the result independent of the order in which components
    // registered.
    while (!pendingColliders_.empty()) {
        auto pending = std::move(pendingColliders_);
        pendingColliders_.clear();
        std::sort(pending.begin(), pending.end(), [](auto* a, auto* b) { return a->id < b->id; });
        for (ColliderRecord* r : pending) {
            // Cleared before resolving, so a change made during it can queue the record again.
            r->pending = false;
            ResolveAttachment(r);
        }
    }
    // Bodies moved or rescaled by code since the last step. Nothing to look for while no
    // transform anywhere has changed since the last write-back, which left every body's
    // transform as its body has it: with thousands of bodies the look alone costs a pass over
    // all their entries and transforms.
    const bool unchanged = syncedStamp_ != 0 && Transform::LastChangeStamp() == syncedStamp_;
    for (size_t i = 0, count = unchanged ? 0 : hot_.size(); i < count; ++i) {
        BodyHot& h = hot_[i];
        // The flag covers one sync: TakePose reads it to see whether a kinematic body moved, and
        // the collider pass below to see whether code moved the parent.
        h.movedThisSync = false;
        // A body waiting for a rebuild will read its transform then, so moving the old one would
        // be wasted.
        if (!h.bt || h.dirty) continue;
        Transform* t = h.transform;
        uint64_t s = t->WorldChangeStamp();
        if (s == h.seenStamp) continue;
        h.seenStamp = s;
        h.movedThisSync = true;
        BodyRecord* b = h.record;  // the rest goes through the record; h is not used below
        // Scale is baked into the shapes, so they are built again first and the body after them.
        if (!(t->lossyScale() == b->scale)) {
            for (ColliderRecord* r : b->solids) r->shapeDirty = true;
            for (ColliderRecord* r : b->triggers) r->shapeDirty = true;
            // Walks a copy of each list, because ResolveAttachment may take records out of the
            // original.
            for (auto* list : {&b->solids, &b->triggers})
                for (ColliderRecord* r : std::vector<ColliderRecord*>(*list)) ResolveAttachment(r);
            MarkBodyDirty(b);
            continue;
        }
        Teleport(b->rb, t->position(), t->rotation());
    }
    // Colliders moved by code: static scenery, and parts on child objects. Colliders on a
    // body's own object move with it and need no look.
    if (watchedDirty_) {
        watched_.clear();
        for (auto& rp : colliders_)
            if (!rp->onBodyObject) watched_.push_back(rp.get());
        watchedDirty_ = false;
    }
    // The same shortcut as for the bodies: if no transform has changed, no watched collider can
    // have moved.
    for (size_t i = 0, count = unchanged ? 0 : watched_.size(); i < count; ++i) {
        ColliderRecord* r = watched_[i];
        uint64_t s = r->collider->transform()->WorldChangeStamp();
        if (s == r->seenStamp) continue;
        // When the stamp is the one the body got from the write-back, the collider was merely
        // carried along. Its offset is unchanged, and resolving it would be wasted work for each
        // child after each step.
        if (r->body && !r->body->hot().movedThisSync && s == r->body->hot().seenStamp) {
            r->seenStamp = s;
            continue;
        }
        ResolveAttachment(r);
    }
    // Handles what the passes above may have queued, before the bodies are built from the results.
    while (!pendingColliders_.empty()) {
        auto pending = std::move(pendingColliders_);
        pendingColliders_.clear();
        for (ColliderRecord* r : pending) {
            r->pending = false;
            ResolveAttachment(r);
        }
    }
    // Bodies come last, once their colliders have their shapes and lists settled; several changes
    // to one body in a sync then cost one rebuild.
    auto dirty = std::move(dirtyBodies_);
    dirtyBodies_.clear();
    for (BodyRecord* b : dirty) {
        b->queued = false;
        if (b->hot().dirty) RebuildBody(b);
    }
}

void PhysicsWorld::ApplyPending(BodyRecord* b, float dt) {
    Rigidbody* rb = b->rb;
    btRigidBody* body = b->bt;
    const bool dynamic = !rb->isKinematic_;
    if (rb->hasPending_) {
        if (dynamic) {
            const float invMass = body->getInvMass();
            const Vector3* L = rb->pendingLinear_;
            // The four sums differ in what scales them: mass and time, time alone, mass alone, or
            // neither. With mass 2 and dt 0.02, 100 in the first adds 1 to the velocity, 4 in the
            // third adds 2, and the fourth is added as it is.
            Vector3 dv = L[0] * (invMass * dt) + L[1] * dt + L[2] * invMass + L[3];
            body->setLinearVelocity(body->getLinearVelocity() + ToBt(dv) * body->getLinearFactor());
            // Most bodies are only pushed; their spin (and the inertia it needs) stays untouched.
            if (rb->hasPendingAngular_) {
                const Vector3* A = rb->pendingAngular_;
                // The same four kinds for spin, with the inverse inertia in world axes in place of
                // the inverse mass.
                btVector3 dw = body->getInvInertiaTensorWorld() * ToBt(A[0] * dt + A[2]) + ToBt(A[1] * dt + A[3]);
                body->setAngularVelocity(body->getAngularVelocity() + dw * body->getAngularFactor());
            }
        }
        // Cleared for kinematic bodies too, so pushes given to one are dropped and do not act
        // later when it turns dynamic.
        for (int i = 0; i < 4; ++i) rb->pendingLinear_[i] = Vector3::Zero();
        if (rb->hasPendingAngular_)
            for (int i = 0; i < 4; ++i) rb->pendingAngular_[i] = Vector3::Zero();
        rb->hasPending_ = rb->hasPendingAngular_ = false;
    }
    if (rb->hasMovePosition_ || rb->hasMoveRotation_) {
        // The turn is already unit length (MoveRotation normalises it, a preparation fills in
        // a reserved one normalised).
        const int slot = rb->reservedTurn_;
        // A reserved slot outranks the component's own rotation, whose value is filled in just
        // when TakeReservedTurn copies one over.
        const Quaternion turn = slot >= 0 ? reservedTurns_[static_cast<size_t>(slot)] : *rb->moveRotation_;
        rb->reservedTurn_ = -1;
        // Without an offset the transform and the Bullet body share one pose, which saves two
        // multiplications.
        if (!b->hasCom) {
            btTransform pose = body->getWorldTransform();
            if (rb->hasMovePosition_) pose.setOrigin(ToBt(rb->movePosition_));
            if (rb->hasMoveRotation_) SetBasis(pose.getBasis(), ToBt(turn));
            body->setWorldTransform(pose);
            // A dynamic body jumps without a trace. For a kinematic one the old interpolation pose
            // is left in place, and Bullet derives from the difference the velocity with which it
            // pushes others.
            if (dynamic) body->setInterpolationWorldTransform(pose);
        } else {
            // Targets are given for the transform, so the pose is taken back to the transform's
            // origin, changed there, and turned into a centre of mass pose again.
            btTransform pose = body->getWorldTransform() * b->comOffset.inverse();
            if (rb->hasMovePosition_) pose.setOrigin(ToBt(rb->movePosition_));
            if (rb->hasMoveRotation_) SetBasis(pose.getBasis(), ToBt(turn));
            btTransform bodyPose = pose * b->comOffset;
            body->setWorldTransform(bodyPose);
            if (dynamic) body->setInterpolationWorldTransform(bodyPose);
        }
        rb->hasMovePosition_ = rb->hasMoveRotation_ = false;
        hot_[b->index].movedThisSync = true;  // a kinematic body's transform must follow
    }
}

void PhysicsWorld::PhysicsStep(float dt) {
    lastDt_ = dt;
    // Preparations fill in the reserved turns, and the sync builds bodies that the queue below
    // needs. Both must therefore finish before the queue is taken.
    RunPreparations();
    SyncTransforms();
    // Applying may queue bodies again (nothing does today), so work on a swapped-out list;
    // both keep their capacity across steps.
    stepWork_.swap(stepQueue_);
    // With thousands of queued bodies their records and Bullet bodies are far out of cache by
    // now; fetching a few bodies ahead overlaps those misses instead of taking them one by one:
    // the record, then the component's step fields and the Bullet body's pose and velocity.
    constexpr size_t kRecordsAhead = 16, kBodiesAhead = 8;
    const size_t queued = stepWork_.size();
    for (size_t i = 0; i < queued; ++i) {
        if (i + kRecordsAhead < queued) __builtin_prefetch(stepWork_[i + kRecordsAhead]);
        if (i + kBodiesAhead < queued) {
            // Prefetches are hints, so reaching past the end of an object costs time at worst. The
            // distances follow the layout of the component and the Bullet body and change speed,
            // not results.
            const BodyRecord* ahead = stepWork_[i + kBodiesAhead];
            const char* rbBytes = reinterpret_cast<const char*>(ahead->rb);
            __builtin_prefetch(rbBytes + 64, 1);
            __builtin_prefetch(rbBytes + 128, 1);
            __builtin_prefetch(rbBytes + 192, 1);
            if (const char* body = reinterpret_cast<const char*>(ahead->bt)) {
                for (size_t line = 0; line < 3; ++line) __builtin_prefetch(body + line * 64, 1);
                __builtin_prefetch(body + 6 * 64, 1);
                __builtin_prefetch(body + 7 * 64, 1);
            }
        }
        BodyRecord* b = stepWork_[i];
        // Released before the body is handled, so that a push arriving meanwhile can queue it for
        // the next step.
        b->rb->queued_ = false;
        if (b->bt)
            ApplyPending(b, dt);
        else
            TakeReservedTurn(b->rb);  // kept for when the body is built
    }
    stepWork_.clear();
    reservedTurns_.clear();  // every reserved body was in the queue
    for (BodyRecord* b : followers_) {
        if (!b->bt) continue;
        // Runs after the moves were applied and before the simulation, so triggers are tested
        // where their bodies stand now. The step refreshes their bounds itself because they are
        // kept awake.
        const btTransform pose = b->bt->getWorldTransform() * b->comOffset.inverse();
        for (ColliderRecord* r : b->triggers)
            if (r->object) r->object->setWorldTransform(pose * r->relToBody);
    }
    // With zero as the substep limit, Bullet makes one step of exactly dt and keeps no leftover
    // time for the next call.
    bt_->world.stepSimulation(dt, 0, dt);
    // The write-back walks the dense per-body array (pointers, flags, damping, stamp: no record
    // unless a body needs one) and, as in the loop above, fetches a few bodies ahead what it
    // reads of each Bullet body and writes of each transform. The bodies go in blocks (see kBlock).
    PoseBlock block;
    const size_t count = hot_.size();
    for (size_t first = 0; first < count; first += kBlock) {
        // The last block may be short: 20 bodies go as 0 to 7, 8 to 15 and 16 to 19.
        const size_t last = std::min(count, first + kBlock);
        block.n = 0;
        for (size_t i = first; i < last; ++i) {
            if (i + kBodiesAhead < count) {
                const BodyHot& ahead = hot_[i + kBodiesAhead];
                if (const btRigidBody* body = ahead.bt) {
                    // The first and last bytes of the pose and of the spin (each can straddle two
                    // lines); the velocity only when there is drag to apply to it.
                    const char* pose = reinterpret_cast<const char*>(&body->getWorldTransform());
                    __builtin_prefetch(pose);
                    __builtin_prefetch(pose + sizeof(btTransform) - 1);
                    const char* spin = reinterpret_cast<const char*>(&body->getAngularVelocity());
                    __builtin_prefetch(spin, 1);
                    __builtin_prefetch(spin + sizeof(btVector3) - 1, 1);
                    if (ahead.drag > 0) __builtin_prefetch(&body->getLinearVelocity(), 1);
                    ahead.transform->PrefetchPose();  // where the pose and stamp go
                }
            }
            BodyHot* b = &hot_[i];
            // Bodies not built yet are passed over, and TakePose may decline a kinematic one, so a
            // block can end up with fewer lanes than entries.
            if (b->bt) TakePose(b, dt, block);
        }
        if (block.n == 0) continue;
        BlockRotations(block);
        WritePoses(block);
    }
    // Read after the last transform was written. As long as the global stamp stays here, the next
    // sync can skip its searches.
    syncedStamp_ = Transform::LastChangeStamp();
}

void PhysicsWorld::PostUpdate(float /*dt*/) {
    const auto& clock = Engine::Get().clock();
    const float fdt = clock.fixedDeltaTime;
    // Without a positive step length the fraction below would divide by zero.
    if (fdt <= 0) return;
    // The share of a fixed step that has passed since the last one. At time 1.03 with the last
    // step at 1.02 and a step of 0.02 it is 0.5.
    const float alpha = Mathf::Clamp01(static_cast<float>((clock.time - clock.fixedTime) / fdt));
    // The poses written here are the bodies' own (their stamps are taken as seen), so they keep
    // a sync that had nothing to find in that state.
    const bool unchanged = Transform::LastChangeStamp() == syncedStamp_;
    for (BodyHot& h : hot_) {
        // Kinematic bodies go where they are told and are not smoothed; a dirty one has remembered
        // poses that may no longer fit it.
        if (!h.interpolated || h.kinematic || !h.bt || h.dirty) continue;
        Transform* t = h.transform;
        if (t->WorldChangeStamp() != h.seenStamp) continue;  // moved by code: that wins
        const BodyRecord* b = h.record;
        const Rigidbody* rb = b->rb;
        btTransform pose;
        if (rb->interpolation_ == RigidbodyInterpolation::Interpolate) {
            // Blends the last two simulated poses, so what is shown trails the simulation by up to
            // one step but does not overshoot.
            pose.setOrigin(b->prevPose.getOrigin().lerp(b->curPose.getOrigin(), alpha));
            pose.setRotation(b->prevPose.getRotation().slerp(b->curPose.getRotation(), alpha));
        } else {
            pose = b->curPose;
            // Runs ahead of the last pose along the current velocity: at 5 units a second, halfway
            // through a step of 0.02, it adds 0.05. The rotation stays as simulated.
            pose.setOrigin(pose.getOrigin() + b->body->getLinearVelocity() * (alpha * fdt));
        }
        t->SetPositionAndRotation(FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
        // Taking the new stamp keeps the next sync from teleporting the body to a pose meant for
        // display.
        h.seenStamp = t->WorldChangeStamp();
    }
    // If something else had changed before the loop, the old stamp stays, so the next sync still
    // looks for that change.
    if (unchanged) syncedStamp_ = Transform::LastChangeStamp();
}

// ---------------------------------------------------------------- triggers

Collider* PhysicsWorld::ColliderOf(const btCollisionObject* obj, int childIndex) const {
    auto* tag = static_cast<const ObjectTag*>(obj->getUserPointer());
    if (!tag) return nullptr;
    // Scenery and triggers have an object each and name their collider in the tag. A body's tag
    // leaves it empty, since the body may carry several.
    if (tag->collider) return tag->collider->collider;
    const btCollisionShape* shape = obj->getCollisionShape();
    if (shape->isCompound()) {
        auto* comp = static_cast<const btCompoundShape*>(shape);
        // A compound without a usable child index cannot be traced to one collider, so the answer
        // is null.
        if (childIndex < 0 || childIndex >= comp->getNumChildShapes()) return nullptr;
        shape = comp->getChildShape(childIndex);
    }
    // The placeholder sphere carries no user pointer, which yields null for a body without
    // colliders.
    auto* r = static_cast<const ColliderRecord*>(shape->getUserPointer());
    return r ? r->collider : nullptr;
}

void PhysicsWorld::AfterPhysicsStep() {
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<Overlap> current;
    btCollisionDispatcher& d = bt_->dispatcher;
    // Reads the contacts left by the simulation, so it has to run after the step and before
    // another change disturbs them.
    const int n = d.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = d.getManifoldByIndexInternal(i);
        const btCollisionObject* A = m->getBody0();
        const btCollisionObject* B = m->getBody1();
        auto* ta = static_cast<const ObjectTag*>(A->getUserPointer());
        auto* tb = static_cast<const ObjectTag*>(B->getUserPointer());
        // Contacts between two solids are of no interest here; one trigger in the pair is enough.
        if (!ta || !tb || !(ta->trigger || tb->trigger)) continue;
        const int nc = m->getNumContacts();
        for (int k = 0; k < nc; ++k) {
            const btManifoldPoint& p = m->getContactPoint(k);
            // Bullet keeps contact points for shapes that are close but apart. One point at zero
            // or less proves an overlap, after which the rest of the manifold is skipped.
            if (p.getDistance() > 0) continue;
            Collider* ca = ColliderOf(A, p.m_index0);
            Collider* cb = ColliderOf(B, p.m_index1);
            if (!ca || !cb || ca == cb) break;
            // Puts the smaller id first, so that 7 with 3 and 3 with 7 are one pair.
            if (ca->InstanceId() > cb->InstanceId()) std::swap(ca, cb);
            current.push_back(Overlap{ca->InstanceId(), cb->InstanceId(), Ref<Collider>(ca), Ref<Collider>(cb)});
            break;
        }
    }
    // Several manifolds can lead to the same pair of colliders. The set differences below also
    // need both lists sorted.
    std::sort(current.begin(), current.end());
    current.erase(std::unique(current.begin(), current.end(),
                              [](const Overlap& x, const Overlap& y) { return x.a == y.a && x.b == y.b; }),
                  current.end());
    std::vector<Overlap> exits, enters;
    // With (1,2) and (1,5) before and (1,5) and (3,4) now, (1,2) is an exit and (3,4) an enter;
    // the pair found in both gets no message.
    std::set_difference(overlaps_.begin(), overlaps_.end(), current.begin(), current.end(), std::back_inserter(exits));
    std::set_difference(current.begin(), current.end(), overlaps_.begin(), overlaps_.end(), std::back_inserter(enters));
    // Stored before the callbacks run, so a collider removed by one of them is struck from the new
    // list.
    overlaps_ = std::move(current);
    lastTriggerNs_ =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
    if (exits.empty() && enters.empty()) return;
    delivering_ = true;
    // Exits go first, so a handler has been told what it left before it hears what it entered.
    for (const Overlap& o : exits) Deliver(o, false);
    for (const Overlap& o : enters) Deliver(o, true);
    delivering_ = false;
}

void PhysicsWorld::Deliver(const Overlap& o, bool enter) {
    // A collider counts as live if it still exists and is still registered; one disabled by an
    // earlier callback has lost its record.
    auto live = [](const Ref<Collider>& r) {
        Collider* c = r.Get();
        return c && c->record_ ? c : nullptr;
    };
    auto side = [&](const Ref<Collider>& selfRef, const Ref<Collider>& otherRef) {
        Collider* self = live(selfRef);
        if (!self || !live(otherRef)) return;
        // The receivers are collected as references before the first call, because a handler may
        // add or destroy components and so change the lists being walked.
        std::vector<Ref<Component>> targets;
        GameObject* own = self->gameObject();
        for (auto& c : own->Components()) targets.emplace_back(c.get());
        // A collider on a child object also informs the components beside its body. When both are
        // on the same object they are collected once.
        if (BodyRecord* b = self->record_->body; b && b->rb->gameObject() != own)
            for (auto& c : b->rb->gameObject()->Components()) targets.emplace_back(c.get());
        for (auto& ref : targets) {
            Component* c = ref.Get();
            // Checked again before each call, since the previous handler may have removed either
            // collider; the remaining calls of this side are then dropped.
            Collider* other = live(otherRef);
            if (!other || !live(selfRef)) return;
            if (!c || !c->isActiveAndEnabled()) continue;
            if (enter)
                c->OnTriggerEnter(other);
            else
                c->OnTriggerExit(other);
        }
    };
    // Both colliders are told, the one with the smaller id first.
    side(o.ca, o.cb);
    side(o.cb, o.ca);
}

// ---------------------------------------------------------------- settings

void PhysicsWorld::SetGravity(Vector3 g) {
    // The copy is what RebuildBody and ResetWorld read later. Existing bodies opted out of the
    // world's gravity, so each one that uses it is set by hand below.
    gravity_ = g;
    bt_->world.setGravity(ToBt(g));
    for (auto& b : bodies_)
        if (b->body && !b->rb->isKinematic_ && b->rb->useGravity_) b->body->setGravity(ToBt(g));
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
    // The layers serve as array index and shift count, so a value outside the range is refused
    // before it is used.
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        Debug::LogErrorFormat("IgnoreLayerCollision: layers must be 0..31 (got {} and {})", a, b);
        return;
    }
    // The table is kept symmetric: ignoring 3 and 5 clears bit 5 of entry 3 and bit 3 of entry 5,
    // so the order in which a pair arrives does not matter.
    auto set = [&](int x, int y) {
        if (ignore)
            layerMask_[x] &= ~(1u << y);
        else
            layerMask_[x] |= (1u << y);
    };
    set(a, b);
    set(b, a);
    // Existing pairs were admitted under the old rule.
    auto& objects = bt_->world.getCollisionObjectArray();
    // Refreshing an object drops its pairs and lets the filter judge them again. It goes through
    // the whole world, so this is a call for setup and not for each frame.
    for (int i = 0; i < objects.size(); ++i) bt_->world.refreshBroadphaseProxy(objects[i]);
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
    // Layers out of range are reported as not ignored, without a message.
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return !LayersCollide(a, b);
}

}  // namespace engine
