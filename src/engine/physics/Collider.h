#pragma once
// Collision shapes on scene objects. A collider belongs to the nearest rigid body on its object
// or an ancestor; without one it is static scenery. Trigger colliders report overlaps
// (OnTriggerEnter / OnTriggerExit) instead of colliding. Trigger reports need a rigid body on
// at least one side, go to enabled components only, and are found from the poses at the start
// of a fixed step. The physics layer is the object's layer when the collider is enabled (or
// moves to another body); a later change of GameObject::layer needs a disable/enable.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Geometry.h"
#include "engine/math/Quaternion.h"

namespace engine {

class Rigidbody;
class PhysicsWorld;
struct ColliderRecord;

/// Surface properties of a collider (shared between colliders that use the same one).
struct PhysicsMaterial {
    float dynamicFriction = 0.6f;  ///< 0..1
    float staticFriction = 0.6f;   ///< 0..1
    float bounciness = 0.0f;       ///< 0..1
};

/// Triangles for a MeshCollider: plain arrays, so the physics does not depend on the renderer.
struct CollisionMesh {
    std::vector<Vector3> vertices;  ///< in the collider's local space
    std::vector<uint32_t> indices;  ///< three per triangle, into `vertices`
    /// Local bounds of the vertices (empty bounds for no vertices).
    Bounds LocalBounds() const;
};

/// Heights of a terrain collider, shared with whoever fills them (the terrain).
struct HeightfieldData {
    int resolution = 0;          ///< samples per side (resolution × resolution), >= 2
    std::vector<float> heights;  ///< row-major, heights[z * resolution + x], each 0..1
    Vector3 size{1, 1, 1};       ///< world extent: x and z of the grid, y of height 1
};

class Collider : public Component {
public:
    Collider() = default;
    /// Copies the authored shape settings; the simulation state is not shared.
    Collider(const Collider& o) = default;
    ~Collider() override;
    bool ReceivesUpdates() const override { return false; }

    bool isTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool value);
    /// Shape centre in the collider's local space (box, sphere, capsule).
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 c);
    /// Distance at which contacts begin, metres, > 0. Default 0.01.
    float contactOffset() const { return contactOffset_; }
    void SetContactOffset(float metres);
    const std::shared_ptr<PhysicsMaterial>& sharedMaterial() const { return material_; }
    void SetSharedMaterial(std::shared_ptr<PhysicsMaterial> m);
    /// The rigid body this collider moves with: the nearest one on its object or an ancestor.
    Rigidbody* attachedRigidbody() const;
    /// World-space bounding box of the shape (empty at the position for a shapeless collider).
    Bounds bounds() const;
    /// Volume in m³ at the current scale (0 for non-convex shapes); used by Rigidbody::SetDensity.
    virtual float Volume() const = 0;
    /// The nearest point of the shape's bounds to `p` (p itself when inside).
    Vector3 ClosestPointOnBounds(Vector3 p) const;

    void OnEnable() override;
    void OnDisable() override;

protected:
    /// The shape's bounds in the collider's local space (before scale).
    virtual Bounds LocalBounds() const = 0;
    /// A shape parameter changed: rebuild the simulation shape.
    void ShapeChanged();

private:
    friend class PhysicsWorld;
    bool isTrigger_ = false;
    Vector3 center_{};
    float contactOffset_ = 0.01f;
    std::shared_ptr<PhysicsMaterial> material_;
    RuntimeOnly<ColliderRecord*> record_;  // owned by the world
};

class BoxCollider final : public Collider {
    KORVATH_COMPONENT(BoxCollider)
public:
    /// Full edge lengths in local units. Default (1, 1, 1).
    Vector3 size() const { return size_; }
    void SetSize(Vector3 s);
    float Volume() const override;

protected:
    Bounds LocalBounds() const override { return Bounds(center(), size_); }

private:
    Vector3 size_{1, 1, 1};
};

class SphereCollider final : public Collider {
    KORVATH_COMPONENT(SphereCollider)
public:
    /// Local units, scaled by the largest axis of the world scale. Default 0.5.
    float radius() const { return radius_; }
    void SetRadius(float r);
    float Volume() const override;

protected:
    Bounds LocalBounds() const override;

private:
    float radius_ = 0.5f;
};

class CapsuleCollider final : public Collider {
    KORVATH_COMPONENT(CapsuleCollider)
public:
    float radius() const { return radius_; }
    void SetRadius(float r);
    /// Total height including both caps (at least 2 × radius). Default 2.
    float height() const { return height_; }
    void SetHeight(float h);
    /// Axis of the capsule: 0 = x, 1 = y, 2 = z. Default 1.
    int direction() const { return direction_; }
    void SetDirection(int axis);
    float Volume() const override;

protected:
    Bounds LocalBounds() const override;

private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

/// Triangle mesh. Convex (the hull of the vertices) is required on moving bodies; non-convex
/// meshes are for static scenery and kinematic bodies.
class MeshCollider final : public Collider {
    KORVATH_COMPONENT(MeshCollider)
public:
    bool convex() const { return convex_; }
    void SetConvex(bool value);
    const std::shared_ptr<const CollisionMesh>& sharedMesh() const { return mesh_; }
    void SetSharedMesh(std::shared_ptr<const CollisionMesh> mesh);
    /// Convenience: copies the arrays into a new mesh of this collider.
    void SetMesh(std::vector<Vector3> vertices, std::vector<uint32_t> indices);
    /// Convex: volume of the vertices' bounding box (an upper bound); non-convex: 0.
    float Volume() const override;

protected:
    Bounds LocalBounds() const override;

private:
    bool convex_ = false;
    std::shared_ptr<const CollisionMesh> mesh_;
};

/// Terrain collider: a regular height grid whose corner (0, 0, 0) is the transform's position;
/// it spans size.x along x and size.z along z, heights 0..1 scaled by size.y. Always static.
class HeightfieldCollider final : public Collider {
    KORVATH_COMPONENT(HeightfieldCollider)
public:
    const std::shared_ptr<const HeightfieldData>& data() const { return data_; }
    /// Binds a heights grid. Changing the grid later: call SetData again (or Refresh) so the
    /// simulation picks up the new heights.
    void SetData(std::shared_ptr<const HeightfieldData> data);
    /// Convenience: heights row-major (z * resolution + x), values 0..1.
    void SetHeights(std::vector<float> heights, int resolution, Vector3 size);
    /// The heights in the bound grid changed in place.
    void Refresh() { ShapeChanged(); }
    /// World height of the surface at world (x, z), bilinear; the transform's y outside the grid.
    float SampleHeight(Vector3 worldPosition) const;
    float Volume() const override { return 0.0f; }

protected:
    Bounds LocalBounds() const override;

private:
    std::shared_ptr<const HeightfieldData> data_;
};

}  // namespace engine
