/*
 * Keeps the authored shape settings of scene colliders and answers geometric questions about them:
 * bounds, volume and terrain height. A setter stores its value, clamped or checked where needed,
 * and then goes through ShapeChanged, which notifies the physics world only while the collider
 * holds a record there. Enabling registers the collider and disabling unregisters it, so settings
 * made before that are simply stored. World-space results are computed from the current transform
 * on each call, with nothing cached.
 */
#include "engine/physics/Collider.h"

#include <algorithm>

#include "engine/core/Debug.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registration.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

namespace {
// Mirrored objects have negative scale factors; volumes and radii need the magnitudes.
Vector3 Abs(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
}  // namespace

Bounds CollisionMesh::LocalBounds() const {
    if (vertices.empty()) return Bounds();
    // Seeded with the first vertex, not the origin, so a mesh far from its pivot isn't stretched
    // to include it. Vertices that no triangle uses still count.
    Bounds b(vertices[0], Vector3::Zero());
    for (const Vector3& v : vertices) b.Encapsulate(v);
    return b;
}

// Still registered when destroyed: an engine torn down without the component's OnDisable.
Collider::~Collider() {
    if (record_) UnregisterFrom<PhysicsWorld>(this);
}

void Collider::OnEnable() { RegisterWith<PhysicsWorld>(this); }

void Collider::OnDisable() { UnregisterFrom<PhysicsWorld>(this); }

void Collider::ShapeChanged() {
    // The record is tested first, so an unregistered collider skips the service lookup. The world
    // may also be gone during teardown.
    if (record_)
        if (PhysicsWorld* w = FindService<PhysicsWorld>()) w->ColliderShapeChanged(this);
}

void Collider::SetIsTrigger(bool value) {
    // An unchanged value returns early, which spares the world a needless shape update.
    if (isTrigger_ == value) return;
    isTrigger_ = value;
    ShapeChanged();
}

void Collider::SetCenter(Vector3 c) {
    center_ = c;
    ShapeChanged();
}

void Collider::SetContactOffset(float metres) {
    // Keeps the offset above zero, as the getter promises; 0 or a negative value becomes 0.00001.
    contactOffset_ = std::max(1e-5f, metres);
    ShapeChanged();
}

void Collider::SetSharedMaterial(std::shared_ptr<PhysicsMaterial> m) {
    material_ = std::move(m);
    ShapeChanged();
}

Rigidbody* Collider::attachedRigidbody() const {
    // Terrain is always static, so a rigid body on its object or an ancestor is ignored.
    if (dynamic_cast<const HeightfieldCollider*>(this)) return nullptr;
    return GetComponentInParent<Rigidbody>();
}

Bounds Collider::bounds() const {
    Bounds local = LocalBounds();
    Matrix4x4 m = transform()->localToWorldMatrix();
    Vector3 mn = local.Min(), mx = local.Max();
    // All eight corners are transformed because rotation can make any of them extreme. Bits 0, 1
    // and 2 of i pick max over min for x, y and z: i = 5 gives (max, min, max). The result
    // encloses the turned local box, so a unit cube rotated 45 degrees about y measures about 1.41
    // in x and z.
    Bounds world(m.MultiplyPoint3x4(mn), Vector3::Zero());
    for (int i = 1; i < 8; ++i)
        world.Encapsulate(m.MultiplyPoint3x4({(i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z}));
    return world;
}

Vector3 Collider::ClosestPointOnBounds(Vector3 p) const {
    Bounds b = bounds();
    return Vector3::Min(Vector3::Max(p, b.Min()), b.Max());
}

// ---- box ----
void BoxCollider::SetSize(Vector3 s) {
    if (s.x < 0 || s.y < 0 || s.z < 0) {
        Debug::LogWarningFormat("BoxCollider on '{}': negative size; using its absolute value", gameObject()->name);
        s = Abs(s);
    }
    size_ = s;
    ShapeChanged();
}
float BoxCollider::Volume() const {
    Vector3 s = Vector3::Scale(size_, Abs(transform()->lossyScale()));
    return s.x * s.y * s.z;
}

// ---- sphere ----
void SphereCollider::SetRadius(float r) {
    radius_ = std::max(0.0f, r);
    ShapeChanged();
}
float SphereCollider::Volume() const {
    Vector3 s = Abs(transform()->lossyScale());
    // Radius 0.5 at scale (1, 2, 3) gives r = 1.5.
    float r = radius_ * std::max({s.x, s.y, s.z});
    return 4.0f / 3.0f * Mathf::PI * r * r * r;
}
Bounds SphereCollider::LocalBounds() const { return Bounds(center(), Vector3(2 * radius_, 2 * radius_, 2 * radius_)); }

// ---- capsule ----
void CapsuleCollider::SetRadius(float r) {
    radius_ = std::max(0.0f, r);
    ShapeChanged();
}
void CapsuleCollider::SetHeight(float h) {
    height_ = std::max(0.0f, h);
    ShapeChanged();
}
void CapsuleCollider::SetDirection(int axis) {
    // The axis indexes vector components in Volume and LocalBounds, so a value outside 0..2 must
    // never be stored.
    if (axis < 0 || axis > 2) {
        Debug::LogWarningFormat("CapsuleCollider on '{}': direction must be 0, 1 or 2 (got {}); keeping {}",
                                gameObject()->name, axis, direction_);
        return;
    }
    direction_ = axis;
    ShapeChanged();
}
float CapsuleCollider::Volume() const {
    Vector3 s = Abs(transform()->lossyScale());
    // The two axes across the capsule set its radius, the larger scale winning. With direction 1,
    // radius 0.5, height 2 and scale (1, 2, 3), r is 1.5 and the cylinder is 4 - 3 = 1 long.
    float r = radius_ * std::max(s[(direction_ + 1) % 3], s[(direction_ + 2) % 3]);
    float cyl = std::max(0.0f, height_ * s[direction_] - 2 * r);
    return Mathf::PI * r * r * cyl + 4.0f / 3.0f * Mathf::PI * r * r * r;
}
Bounds CapsuleCollider::LocalBounds() const {
    Vector3 size(2 * radius_, 2 * radius_, 2 * radius_);
    // A height below the diameter leaves a sphere: radius 0.5 with height 0.4 still spans 1.
    size[direction_] = std::max(height_, 2 * radius_);
    return Bounds(center(), size);
}

// ---- mesh ----
void MeshCollider::SetConvex(bool value) {
    convex_ = value;
    ShapeChanged();
}
void MeshCollider::SetSharedMesh(std::shared_ptr<const CollisionMesh> mesh) {
    // Null is accepted and leaves the collider shapeless, with zero volume and empty bounds.
    mesh_ = std::move(mesh);
    ShapeChanged();
}
void MeshCollider::SetMesh(std::vector<Vector3> vertices, std::vector<uint32_t> indices) {
    auto m = std::make_shared<CollisionMesh>();
    m->vertices = std::move(vertices);
    m->indices = std::move(indices);
    // A fresh mesh replaces the old one, so other colliders sharing that one are unaffected.
    SetSharedMesh(std::move(m));
}
float MeshCollider::Volume() const {
    if (!convex_ || !mesh_) return 0.0f;
    Vector3 s = Vector3::Scale(mesh_->LocalBounds().Size(), Abs(transform()->lossyScale()));
    return s.x * s.y * s.z;
}
Bounds MeshCollider::LocalBounds() const { return mesh_ ? mesh_->LocalBounds() : Bounds(); }

// ---- heightfield ----
void HeightfieldCollider::SetData(std::shared_ptr<const HeightfieldData> data) {
    data_ = std::move(data);
    ShapeChanged();
}
void HeightfieldCollider::SetHeights(std::vector<float> heights, int resolution, Vector3 size) {
    auto d = std::make_shared<HeightfieldData>();
    d->heights = std::move(heights);
    d->resolution = resolution;
    d->size = size;
    SetData(std::move(d));
}
Bounds HeightfieldCollider::LocalBounds() const {
    if (!data_ || data_->heights.empty()) return Bounds();
    // Scans the whole grid on each call. Heights from 0.2 to 0.5 with size.y = 100 give y from 20
    // to 50.
    auto [lo, hi] = std::minmax_element(data_->heights.begin(), data_->heights.end());
    Bounds b;
    b.SetMinMax({0, *lo * data_->size.y, 0}, {data_->size.x, *hi * data_->size.y, data_->size.z});
    return b;
}
float HeightfieldCollider::SampleHeight(Vector3 world) const {
    Vector3 p = transform()->InverseTransformPoint(world);
    const HeightfieldData* d = data_.get();
    // Interpolation needs at least two samples per side and a full grid. The product is taken in
    // size_t so that a large resolution can't overflow int.
    if (!d || d->resolution < 2 || d->heights.size() < static_cast<size_t>(d->resolution) * d->resolution ||
        d->size.x <= 0 || d->size.z <= 0)
        return transform()->position().y;
    const int res = d->resolution;
    // Local position becomes grid units: with 5 samples over 100 units, x = 30 gives fx = 1.2,
    // hence cell 1 and fraction 0.2.
    float fx = p.x / d->size.x * static_cast<float>(res - 1);
    float fz = p.z / d->size.z * static_cast<float>(res - 1);
    if (fx < 0 || fz < 0 || fx > res - 1 || fz > res - 1) return transform()->position().y;
    // On the far edge fx equals res - 1; capping the cell at res - 2 keeps x0 + 1 inside the grid,
    // and the fraction becomes 1.
    int x0 = std::min(static_cast<int>(fx), res - 2), z0 = std::min(static_cast<int>(fz), res - 2);
    float tx = fx - static_cast<float>(x0), tz = fz - static_cast<float>(z0);
    auto h = [&](int x, int z) { return d->heights[static_cast<size_t>(z) * res + x]; };
    // Blends along x on both rows of the cell, then along z between them.
    float a = Mathf::LerpUnclamped(h(x0, z0), h(x0 + 1, z0), tx);
    float b = Mathf::LerpUnclamped(h(x0, z0 + 1), h(x0 + 1, z0 + 1), tx);
    float local = Mathf::LerpUnclamped(a, b, tz) * d->size.y;
    return transform()->TransformPoint({p.x, local, p.z}).y;
}

}  // namespace engine
