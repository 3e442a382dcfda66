#pragma once
// Bookkeeping shared by the physics sources; not part of the public interface.
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

/// The basis of a turn, with the arithmetic of btMatrix3x3::setRotation (the scalar form this
/// build of the library uses), but each row put together in a register and stored whole: the
/// library's version writes the basis float by float and the pose copy after it reads it back
/// 16 bytes at a time, which cannot be forwarded and stalls every turned body.
inline void SetBasis(btMatrix3x3& basis, const btQuaternion& q) {
#if defined(__SSE2__)
    const btScalar d = q.length2();
    const btScalar s = btScalar(2.0) / d;
    const btScalar xs = q.x() * s, ys = q.y() * s, zs = q.z() * s;
    const btScalar wx = q.w() * xs, wy = q.w() * ys, wz = q.w() * zs;
    const btScalar xx = q.x() * xs, xy = q.x() * ys, xz = q.x() * zs;
    const btScalar yy = q.y() * ys, yz = q.y() * zs, zz = q.z() * zs;
    _mm_storeu_ps(basis[0].m_floats, _mm_setr_ps(btScalar(1.0) - (yy + zz), xy - wz, xz + wy, 0.0f));
    _mm_storeu_ps(basis[1].m_floats, _mm_setr_ps(xy + wz, btScalar(1.0) - (xx + zz), yz - wx, 0.0f));
    _mm_storeu_ps(basis[2].m_floats, _mm_setr_ps(xz - wy, yz + wx, btScalar(1.0) - (xx + yy), 0.0f));
#else
    basis.setRotation(q);
#endif
}

/// The rotation of a basis, operation for operation as Bullet's btMatrix3x3::getRotation (its
/// scalar form, the one this platform builds), so with the same bits. Inline with each case
/// spelled out: the write-back takes one per body after every step, and Bullet's own form is
/// an out-of-line call that goes through an indexed array on the stack.
inline Quaternion RotationOf(const btMatrix3x3& m) {
    const float m00 = m[0].x(), m01 = m[0].y(), m02 = m[0].z();
    const float m10 = m[1].x(), m11 = m[1].y(), m12 = m[1].z();
    const float m20 = m[2].x(), m21 = m[2].y(), m22 = m[2].z();
    const float trace = m00 + m11 + m22;
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f);
        const float w = s * 0.5f;
        s = 0.5f / s;
        return {(m21 - m12) * s, (m02 - m20) * s, (m10 - m01) * s, w};
    }
    // The largest diagonal element picks the case: i, then j = i + 1 and k = i + 2 (mod 3).
    const int i = m00 < m11 ? (m11 < m22 ? 2 : 1) : (m00 < m22 ? 2 : 0);
    if (i == 0) {  // j = 1, k = 2
        float s = std::sqrt(m00 - m11 - m22 + 1.0f);
        const float x = s * 0.5f;
        s = 0.5f / s;
        return {x, (m10 + m01) * s, (m20 + m02) * s, (m21 - m12) * s};
    }
    if (i == 1) {  // j = 2, k = 0
        float s = std::sqrt(m11 - m22 - m00 + 1.0f);
        const float y = s * 0.5f;
        s = 0.5f / s;
        return {(m01 + m10) * s, y, (m21 + m12) * s, (m02 - m20) * s};
    }
    // j = 0, k = 1
    float s = std::sqrt(m22 - m00 - m11 + 1.0f);
    const float z = s * 0.5f;
    s = 0.5f / s;
    return {(m02 + m20) * s, (m12 + m21) * s, z, (m10 - m01) * s};
}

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

/// The per-step state of one body, kept in a dense array in the world beside its body list
/// (the same order): every pass over all bodies in a step (the sync, the write-back, the
/// interpolation) walks this array, the Bullet bodies and the transforms, and goes to the
/// record only for the few bodies that need more (moved by code, an offset centre of mass,
/// interpolated poses).
struct BodyHot {
    btRigidBody* bt = nullptr;  // the record's bt (null while it has no Bullet body)
    Transform* transform = nullptr;
    BodyRecord* record = nullptr;
    uint64_t seenStamp = 0;  // the transform's WorldChangeStamp() when it last matched the body
    // The component's damping settings, kept here by its setters: the write-back of every body
    // after each step needs nothing else from the component.
    float drag = 0.0f;
    float angularDrag = 0.0f;
    float maxAngularVelocity = 0.0f;
    bool dirty = true;  // to be rebuilt before the next step
    bool movedThisSync = false;
    bool hasCom = false;     // the record's comOffset is not the identity
    bool kinematic = false;  // as built
    bool interpolated = false;
};

struct BodyRecord {
    btRigidBody* bt = nullptr;  // == body.get(); the hot entry has a copy
    Transform* transform = nullptr;
    bool queued = false;  // in the dirty list
    bool hasCom = false;  // comOffset is not the identity; the hot entry has a copy
    Rigidbody* rb = nullptr;
    PhysicsWorld* world = nullptr;  // the owner: queuing work needs no subsystem lookup
    uint64_t id = 0;
    size_t index = 0;  // slot in the world's body list and its hot array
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

    BodyHot& hot() const { return world->hot_[index]; }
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
