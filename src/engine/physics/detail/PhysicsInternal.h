#pragma once
// Bookkeeping shared by the physics sources; not part of the public interface.
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "engine/physics/PhysicsWorld.h"

namespace engine {

/// What a Bullet collision object stands for; reachable from its user pointer.
struct ObjectTag {
    ColliderRecord* collider = nullptr;  ///< set for a collider's own object (static or trigger)
    BodyRecord* body = nullptr;          ///< the body it moves with (null: static)
    int layer = 0;
    bool trigger = false;
    bool solid = true;  ///< false for a body without solid colliders (it collides with nothing)
};

inline btVector3 ToBt(Vector3 v) { return {v.x, v.y, v.z}; }
inline Vector3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
inline Quaternion FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline btTransform ToBt(Vector3 p, Quaternion q) { return btTransform(ToBt(q), ToBt(p)); }

struct ColliderRecord {
    Collider* collider = nullptr;
    uint64_t id = 0;   // the collider's instance id: the deterministic order of everything
    size_t index = 0;  // slot in the world's collider list
    ObjectTag tag;
    BodyRecord* body = nullptr;  // attached body, null for static scenery
    // The shape and whatever it points into (Bullet shapes do not own their data).
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btStridingMeshInterface> meshData;
    std::vector<float> heights;
    btTransform shapeOffset = btTransform::getIdentity();  // shape pose in the collider's frame
    bool builtForDynamic = false;
    Vector3 builtScale{1, 1, 1};
    // Its own collision object: static colliders and every trigger.
    std::unique_ptr<btCollisionObject> object;
    btTransform relToBody = btTransform::getIdentity();  // collider frame in the body's frame
    bool onBodyObject = false;
    int childIndex = -1;  // in the body's compound
    uint64_t seenStamp = 0;
    bool pending = false;
    bool shapeDirty = true;
    bool attachDirty = true;
};

struct BodyRecord {
    // Hot per-step state first.
    btRigidBody* bt = nullptr;  // == body.get()
    Transform* transform = nullptr;
    uint64_t seenStamp = 0;
    bool dirty = true;
    bool queued = false;
    bool movedThisSync = false;
    bool hasCom = false;     // comOffset is not the identity
    bool kinematic = false;  // as built
    bool interpolated = false;
    Rigidbody* rb = nullptr;
    PhysicsWorld* world = nullptr;  // the owner: queuing work needs no subsystem lookup
    uint64_t id = 0;
    size_t index = 0;  // slot in the world's body list
    ObjectTag tag;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btCollisionShape> placeholder;  // for a body without solid colliders
    std::vector<ColliderRecord*> solids;
    std::vector<ColliderRecord*> triggers;
    btTransform comOffset = btTransform::getIdentity();  // Bullet body frame in the transform's frame
    btTransform prevPose = btTransform::getIdentity();   // transform-frame poses for interpolation
    btTransform curPose = btTransform::getIdentity();
    Vector3 scale{1, 1, 1};
};

// Bullet threads a free list through every element of its contact-manifold and
// collision-algorithm pools when the configuration is built, so their default size (4096 each,
// some 4 MB) is written page by page when a world is made: ~3 ms on the main thread of the frame
// that registers a scene's first collider, in fresh memory. Pools of 256 cost a tenth of that;
// beyond them Bullet allocates from the heap, with the same results.
inline btDefaultCollisionConstructionInfo SmallPools() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 256;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
    return info;
}

struct BulletState {
    btDefaultCollisionConfiguration config{SmallPools()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::unique_ptr<btOverlapFilterCallback> filter;
};

}  // namespace engine
