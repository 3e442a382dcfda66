#pragma once
// Position, rotation and scale of a scene object, relative to its parent, and its children.
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Matrix4x4.h"

namespace engine {

enum class Space { World, Self };

class Transform final : public Component {
    KORVATH_COMPONENT(Transform)
public:
    Transform() = default;
    /// Copies the local pose; parent and children belong to the copy's own place in the hierarchy.
    Transform(const Transform& o) = default;
    bool ReceivesUpdates() const override { return false; }

    Vector3 localPosition() const { return localPosition_; }
    Quaternion localRotation() const { return localRotation_; }
    Vector3 localScale() const { return localScale_; }
    void SetLocalPosition(Vector3 p);
    void SetLocalRotation(Quaternion q);
    void SetLocalScale(Vector3 s);
    Vector3 localEulerAngles() const { return localRotation_.EulerAngles(); }
    void SetLocalEulerAngles(Vector3 e) { SetLocalRotation(Quaternion::Euler(e)); }

    /// Inline for a root (the common case, read several times per body and step); a child
    /// composes its parents' poses out of line.
    Vector3 position() const { return parent_ ? ChildPosition() : localPosition_; }
    Quaternion rotation() const { return parent_ ? ChildRotation() : localRotation_; }
    void SetPosition(Vector3 p);
    void SetRotation(Quaternion q);
    void SetPositionAndRotation(Vector3 p, Quaternion q);
    /// As SetPositionAndRotation for a root, with a rotation the caller has already put
    /// through Quaternion::Normalized, kept as it is. A child normalises it once more.
    void SetRootPose(Vector3 p, Quaternion unit);
    Vector3 eulerAngles() const { return rotation().EulerAngles(); }
    void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }
    /// World scale, ignoring rotation-induced skew.
    Vector3 lossyScale() const;

    Vector3 forward() const { return rotation() * Vector3::Forward(); }
    Vector3 right() const { return rotation() * Vector3::Right(); }
    Vector3 up() const { return rotation() * Vector3::Up(); }
    /// Turns so that +z points along `f`.
    void SetForward(Vector3 f) { SetRotation(Quaternion::LookRotation(f)); }

    Matrix4x4 localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().Inverse(); }
    Vector3 TransformPoint(Vector3 p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
    Vector3 InverseTransformPoint(Vector3 p) const { return worldToLocalMatrix().MultiplyPoint3x4(p); }
    Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(Vector3 d) const { return Quaternion::Inverse(rotation()) * d; }
    Vector3 TransformVector(Vector3 v) const { return localToWorldMatrix().MultiplyVector(v); }
    Vector3 InverseTransformVector(Vector3 v) const { return worldToLocalMatrix().MultiplyVector(v); }

    void Translate(Vector3 delta, Space space = Space::Self);
    void Rotate(Vector3 eulers, Space space = Space::Self);
    void Rotate(Vector3 axis, float angle, Space space = Space::Self);
    void RotateAround(Vector3 point, Vector3 axis, float angle);
    void LookAt(Vector3 worldPoint, Vector3 up = Vector3::Up());
    void LookAt(const Transform* target, Vector3 up = Vector3::Up()) { LookAt(target->position(), up); }

    // Hierarchy.
    Transform* parent() const { return parent_; }
    Transform* root() const;
    /// Re-parents; with worldPositionStays the world pose is kept, else the local pose is.
    /// Refuses (returns false) to make an object its own ancestor or to mix templates and live objects.
    bool SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_->size()); }
    /// The child at `index` (0-based), null when out of range.
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& children() const { return children_; }
    /// A descendant by name or slash-separated path ("Turret/Barrel"); null when absent.
    Transform* Find(std::string_view path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
    bool IsChildOf(const Transform* ancestor) const;
    void DetachChildren();

    /// Stamp of the last change of this transform's world pose (own or any ancestor's);
    /// increases on every change, so systems can tell whether to resync.
    /// Inline for a root, as position(): physics reads it for every body after each step.
    uint64_t WorldChangeStamp() const { return parent_ ? ChildWorldChangeStamp() : stamp_.get(); }
    /// The stamp of the latest change of any transform: while it stays the same, no world pose
    /// (and no WorldChangeStamp) anywhere has changed.
    static uint64_t LastChangeStamp();
    /// Starts fetching what setting a root's pose touches (the pose, the parent and the stamp,
    /// one or two cache lines), for a caller about to set the poses of many transforms.
    void PrefetchPose() const {
        __builtin_prefetch(&localPosition_, 1);
        __builtin_prefetch(reinterpret_cast<const char*>(&stamp_) + sizeof(stamp_) - 1, 1);
    }

private:
    friend class GameObject;
    friend class Engine;
    void Touch();
    void RemoveChild(Transform* c);
    Vector3 ChildPosition() const;
    Quaternion ChildRotation() const;
    uint64_t ChildWorldChangeStamp() const;
    // What the physics write-back touches for every body after each step, side by side: the
    // pose, the parent (whether it is a root) and the stamp, in one or two cache lines.
    Vector3 localPosition_{};
    Quaternion localRotation_{};
    RuntimeOnly<Transform*> parent_;
    RuntimeOnly<uint64_t> stamp_;
    Vector3 localScale_{1, 1, 1};
    RuntimeOnly<std::vector<Transform*>> children_;
};

}  // namespace engine
