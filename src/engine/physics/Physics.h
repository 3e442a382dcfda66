#pragma once
// Scene-wide physics settings and queries (ray casts, overlaps, layer collisions).
#include <vector>

#include "engine/math/Geometry.h"
#include "engine/math/Mathf.h"

namespace engine {

class Collider;
class Rigidbody;
class Transform;

/// Whether a query reports trigger colliders.
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

struct RaycastHit {
    Vector3 point;          ///< world point of impact
    Vector3 normal;         ///< unit surface normal there
    float distance = 0.0f;  ///< from the ray's origin, metres
    Collider* collider = nullptr;
    Rigidbody* rigidbody() const;
    Transform* transform() const;
};

class Physics {
public:
    /// Layer masks: bit n selects layer n. Layer 2 ("Ignore Raycast") is out of the default.
    static constexpr int IgnoreRaycastLayer = 1 << 2;
    static constexpr int DefaultRaycastLayers = ~IgnoreRaycastLayer;
    static constexpr int AllLayers = ~0;

    /// World gravity in m/s². Default (0, -9.81, 0).
    static Vector3 gravity();
    static void SetGravity(Vector3 g);
    /// Whether queries with QueryTriggerInteraction::UseGlobal report triggers. Default true.
    static bool queriesHitTriggers();
    static void SetQueriesHitTriggers(bool value);

    /// The first collider along the ray within maxDistance on the masked layers.
    /// `direction` need not be unit length; a zero direction hits nothing.
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = Mathf::Infinity,
                        int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Mathf::Infinity,
                        int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    /// Whether anything is hit (no details).
    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = Mathf::Infinity,
                        int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    /// Every collider along the ray, nearest first (one hit per collider).
    static std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = Mathf::Infinity,
                                              int layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = Mathf::Infinity,
                                              int layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    /// Colliders whose shape overlaps the sphere, in a stable order (by creation).
    static std::vector<Collider*> OverlapSphere(Vector3 center, float radius, int layerMask = AllLayers,
                                                QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);

    /// Stops (or restores) collisions and trigger reports between two layers (0..31).
    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);
    /// Pushes transforms moved by code into the simulation now (queries do this themselves).
    static void SyncTransforms();
};

}  // namespace engine
