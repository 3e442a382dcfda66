// Ray casts and overlap tests against the Bullet world, and the static Physics front.
#include <algorithm>
#include <map>

#include "engine/core/GameObject.h"
#include "engine/physics/detail/PhysicsInternal.h"

namespace engine {

namespace {

// An infinite maxDistance would put the far end of the ray at infinity, and a hit fraction could
// not be turned back into a distance. With the cap such a ray runs 1,000,000 units, so a fraction
// of 0.25 means 250,000.
constexpr float kMaxRayLength = 1e6f;

// The ray and overlap callbacks share this test, so both kinds of query agree on what can be seen.
// It reads only the object's tag, which the world has to keep up to date.
struct QueryFilter {
    int layerMask;
    bool hitTriggers;
    bool Accepts(const btCollisionObject* o) const {
        auto* tag = static_cast<const ObjectTag*>(o->getUserPointer());
        // An object without a tag belongs to no collider. A body with no shapes or with
        // detectCollisions_ off has solid cleared, which hides it from queries as well as from
        // collisions.
        if (!tag || !tag->solid) return false;
        if (tag->trigger && !hitTriggers) return false;
        // Bit n of the mask admits layer n. With mask 5 (binary 101), layer 2 gives 5 >> 2 = 1 and
        // passes, while layer 1 gives 5 >> 1 = 2, whose low bit is 0, and is refused.
        return (layerMask >> (tag->layer & 31)) & 1;
    }
};

// One raw hit as Bullet reports it, before it is known which collider it belongs to. The child is
// -1 unless the object has a compound shape.
struct RayHitRecord {
    const btCollisionObject* object = nullptr;
    float fraction = 1.0f;
    btVector3 normal;
    int child = -1;
};

// Remembers every hit, one per Bullet object and child shape (the nearest).
struct CollectingRay final : btCollisionWorld::RayResultCallback {
    QueryFilter filter;
    bool firstOnly;
    std::vector<RayHitRecord> hits;
    CollectingRay(QueryFilter f, bool first) : filter(f), firstOnly(first) {}
    // Replaces Bullet's own group and mask test, so the filter alone decides whether the ray looks
    // at an object's shape.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.Accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    // Hits do not come sorted by distance. The value returned tells Bullet how far along the ray
    // hits still matter; handing back m_closestHitFraction unchanged keeps the farther ones
    // coming, and RaycastAll picks the nearest per collider later.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        RayHitRecord h;
        h.object = r.m_collisionObject;
        h.fraction = r.m_hitFraction;
        // Bullet may give the normal in the object's own space, so it is turned by the object's
        // rotation when it does.
        h.normal = normalInWorld ? r.m_hitNormalLocal : h.object->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // For a compound, Bullet passes the number of a convex child in m_triangleIndex.
        // ColliderOf needs that number to tell which collider of the body was struck.
        h.child = r.m_localShapeInfo && h.object->getCollisionShape()->isCompound()
                      ? r.m_localShapeInfo->m_triangleIndex
                      : -1;
        m_collisionObject = r.m_collisionObject;
        if (firstOnly) {
            if (hits.empty() || h.fraction < hits[0].fraction) hits.assign(1, h);
            m_closestHitFraction = h.fraction;
            return h.fraction;
        }
        hits.push_back(h);
        return m_closestHitFraction;
    }
};

// Gathers the objects that touch a probe, with the child index on the far side. An object can be
// reported once per contact point, so the caller has to remove duplicates.
struct OverlapCallback final : btCollisionWorld::ContactResultCallback {
    QueryFilter filter;
    const btCollisionObject* probe;
    std::vector<std::pair<const btCollisionObject*, int>> found;
    OverlapCallback(QueryFilter f, const btCollisionObject* p) : filter(f), probe(p) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o != probe && filter.Accepts(o);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
        // A positive distance means the shapes are near but still apart; zero counts as touching.
        if (cp.getDistance() > 0) return 0;
        // Bullet may pass the probe as either of the two objects, so the other one is found by
        // comparison.
        if (w0->getCollisionObject() == probe)
            found.emplace_back(w1->getCollisionObject(), i1);
        else
            found.emplace_back(w0->getCollisionObject(), i0);
        return 0;
    }
};

PhysicsWorld& World() { return Engine::Get().GetSubsystem<PhysicsWorld>(); }

}  // namespace

// Takes the first entry of RaycastAll's sorted result, so it costs as much as asking for all the
// hits. On a miss the caller's hit keeps its old contents.
bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, RaycastHit* hit, float maxDistance, int layerMask,
                           QueryTriggerInteraction q) {
    auto all = RaycastAll(origin, direction, maxDistance, layerMask, q);
    if (all.empty()) return false;
    if (hit) *hit = all.front();
    return true;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                                                 QueryTriggerInteraction q) {
    std::vector<RaycastHit> out;
    Vector3 dir = direction.Normalized();
    // A zero direction has no ray to cast. The negated comparison also turns away a maxDistance
    // that is not a number, which a plain <= 0 would let through.
    if (dir == Vector3::Zero() || !(maxDistance > 0)) return out;
    // Takes in transforms moved since the last step, so the ray meets objects where the scene has
    // them now.
    SyncTransforms();
    const float length = std::min(maxDistance, kMaxRayLength);
    const bool hitTriggers =
        q == QueryTriggerInteraction::Collide || (q == QueryTriggerInteraction::UseGlobal && queriesHitTriggers);
    CollectingRay cb(QueryFilter{layerMask, hitTriggers}, false);
    const btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
    bt_->world.rayTest(from, to, cb);
    // A collider can be hit in several places, such as two triangles of one mesh. Keying by
    // instance id also fixes the order of equally distant hits.
    std::map<uint64_t, RaycastHit> nearest;  // one hit per collider
    for (const RayHitRecord& h : cb.hits) {
        Collider* c = ColliderOf(h.object, h.child);
        if (!c) continue;
        RaycastHit r;
        // The fraction is measured along the ray as cast: with a length of 20, a fraction of 0.25
        // is a distance of 5.
        r.distance = h.fraction * length;
        r.point = origin + dir * r.distance;
        r.normal = FromBt(h.normal).Normalized();
        r.collider = c;
        auto [it, added] = nearest.emplace(c->InstanceId(), r);
        if (!added && r.distance < it->second.distance) it->second = r;
    }
    // The map yields hits by ascending id, and the stable sort keeps that order among equal
    // distances, so repeated queries give the same list.
    for (auto& [id, r] : nearest) out.push_back(r);
    std::stable_sort(out.begin(), out.end(),
                     [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return out;
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(Vector3 center, float radius, int layerMask,
                                                   QueryTriggerInteraction q) {
    std::vector<Collider*> out;
    // Refuses a negative radius and one that is not a number.
    if (!(radius >= 0)) return out;
    SyncTransforms();
    // A radius of zero still makes a tiny sphere, so the call works as a point test.
    btSphereShape sphere(std::max(radius, 1e-4f));
    // The probe lives on the stack and is not added to the world; contactTest only compares it
    // with what is there.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    const bool hitTriggers =
        q == QueryTriggerInteraction::Collide || (q == QueryTriggerInteraction::UseGlobal && queriesHitTriggers);
    OverlapCallback cb(QueryFilter{layerMask, hitTriggers}, &probe);
    bt_->world.contactTest(&probe, cb);
    for (auto& [obj, child] : cb.found)
        if (Collider* c = ColliderOf(obj, child)) out.push_back(c);
    // Sorting by id puts repeats of one collider side by side, which std::unique needs, and makes
    // the order independent of how Bullet found them.
    std::sort(out.begin(), out.end(), [](Collider* a, Collider* b) { return a->InstanceId() < b->InstanceId(); });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// ---------------------------------------------------------------- Physics

Rigidbody* RaycastHit::rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
// A collider that belongs to a body reports the body's transform, which may be a parent of the
// collider's own.
Transform* RaycastHit::transform() const {
    if (Rigidbody* rb = rigidbody()) return rb->transform();
    return collider ? collider->transform() : nullptr;
}

Vector3 Physics::gravity() { return World().gravity(); }
void Physics::SetGravity(Vector3 g) { World().SetGravity(g); }
// Consulted just for queries that pass UseGlobal; other values of the argument settle the matter
// themselves.
bool Physics::queriesHitTriggers() { return World().queriesHitTriggers; }
void Physics::SetQueriesHitTriggers(bool value) { World().queriesHitTriggers = value; }

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int layerMask,
                      QueryTriggerInteraction q) {
    return World().Raycast(origin, direction, &hit, maxDistance, layerMask, q);
}
bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask, QueryTriggerInteraction q) {
    return World().Raycast(ray.origin, ray.direction, &hit, maxDistance, layerMask, q);
}
// Passing a null hit asks for the yes or no alone.
bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask, QueryTriggerInteraction q) {
    return World().Raycast(origin, direction, nullptr, maxDistance, layerMask, q);
}
std::vector<RaycastHit> Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                                            QueryTriggerInteraction q) {
    return World().RaycastAll(origin, direction, maxDistance, layerMask, q);
}
std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, int layerMask,
                                            QueryTriggerInteraction q) {
    return World().RaycastAll(ray.origin, ray.direction, maxDistance, layerMask, q);
}
std::vector<Collider*> Physics::OverlapSphere(Vector3 center, float radius, int layerMask, QueryTriggerInteraction q) {
    return World().OverlapSphere(center, radius, layerMask, q);
}
void Physics::IgnoreLayerCollision(int a, int b, bool ignore) { World().IgnoreLayerCollision(a, b, ignore); }
bool Physics::GetIgnoreLayerCollision(int a, int b) { return World().GetIgnoreLayerCollision(a, b); }
void Physics::SyncTransforms() { World().SyncTransforms(); }

}  // namespace engine
