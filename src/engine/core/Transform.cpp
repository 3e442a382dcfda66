/*
 * World poses are composed on demand from the local pose and the chain of parents, with nothing
 * cached, so a moved parent needs no pass over its children. World setters convert into the
 * parent's space and store through the local ones. Pose changes take a number from one shared
 * counter, which lets other systems compare stamps instead of poses. Re-parenting edits the
 * child's parent_ and the child lists of both parents together.
 */
#include "engine/core/Transform.h"

#include <algorithm>
#include <atomic>

#include "engine/core/GameObject.h"

namespace engine {

namespace {
uint64_t gStamp = 0;
}

void Transform::Touch() { stamp_ = ++gStamp; }

uint64_t Transform::LastChangeStamp() { return gStamp; }

// A parent's move changes this world pose but stamps only the parent, so the largest stamp on the
// chain counts: own 5, parent 9, grandparent 7 gives 9.
uint64_t Transform::ChildWorldChangeStamp() const {
    uint64_t s = stamp_;
    for (const Transform* p = parent_; p; p = p->parent_) s = std::max(s, *p->stamp_);
    return s;
}

void Transform::SetLocalPosition(Vector3 p) {
    localPosition_ = p;
    Touch();
}
void Transform::SetLocalRotation(Quaternion q) {
    localRotation_ = q.Normalized();
    Touch();
}
void Transform::SetLocalScale(Vector3 s) {
    localScale_ = s;
    Touch();
}

Vector3 Transform::ChildPosition() const { return parent_->localToWorldMatrix().MultiplyPoint3x4(localPosition_); }

Quaternion Transform::ChildRotation() const {
    Quaternion q = localRotation_;
    for (const Transform* p = parent_; p; p = p->parent_) q = p->localRotation_ * q;
    return q;
}

Vector3 Transform::lossyScale() const {
    Vector3 s = localScale_;
    for (const Transform* p = parent_; p; p = p->parent_) s = Vector3::Scale(p->localScale_, s);
    return s;
}

// Each parent's matrix goes on the left, so a point passes through this transform first and the
// root last.
Matrix4x4 Transform::localToWorldMatrix() const {
    Matrix4x4 m = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
    for (const Transform* p = parent_; p; p = p->parent_)
        m = Matrix4x4::TRS(p->localPosition_, p->localRotation_, p->localScale_) * m;
    return m;
}

void Transform::SetPosition(Vector3 p) {
    SetLocalPosition(parent_ ? parent_->worldToLocalMatrix().MultiplyPoint3x4(p) : p);
}

void Transform::SetRotation(Quaternion q) {
    SetLocalRotation(parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q);
}

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
    if (!parent_) {
        // A root: both parts at once with one stamp (physics writes every body's pose this way
        // after each step); the same values as SetPosition then SetRotation.
        localPosition_ = p;
        localRotation_ = q.Normalized();
        Touch();
        return;
    }
    SetPosition(p);
    SetRotation(q);
}

void Transform::SetRootPose(Vector3 p, Quaternion unit) {
    if (parent_) {
        SetPositionAndRotation(p, unit);
        return;
    }
    localPosition_ = p;
    localRotation_ = unit;
    Touch();
}

// A Self offset is rotated but not scaled, so its length is in world units even under a scaled
// parent.
void Transform::Translate(Vector3 d, Space space) {
    SetPosition(position() + (space == Space::Self ? TransformDirection(d) : d));
}

void Transform::Rotate(Vector3 e, Space space) {
    Quaternion r = Quaternion::Euler(e);
    // Multiplying on the right turns about the transform's own axes, on the left about the
    // world's.
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * r);
    else
        SetRotation(r * rotation());
}

void Transform::Rotate(Vector3 axis, float angle, Space space) {
    Quaternion r = Quaternion::AngleAxis(angle, axis);
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * r);
    else
        SetRotation(r * rotation());
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float angle) {
    Quaternion r = Quaternion::AngleAxis(angle, axis);
    SetPosition(point + r * (position() - point));
    SetRotation(r * rotation());
}

void Transform::LookAt(Vector3 worldPoint, Vector3 up) {
    Vector3 d = worldPoint - position();
    if (d.Normalized() == Vector3::Zero()) return;
    SetRotation(Quaternion::LookRotation(d, up));
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parent_) t = t->parent_;
    return const_cast<Transform*>(t);
}

Transform* Transform::GetChild(int index) const {
    return index >= 0 && index < childCount() ? children_[static_cast<size_t>(index)] : nullptr;
}

// Each pass resolves one path segment among the current children; the first match in sibling order
// wins, with no return to a later namesake if the rest of the path fails. An empty path gives
// null.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->gameObject()->name == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return cur == this ? nullptr : const_cast<Transform*>(cur);
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& v = parent_->children_.get();
    return static_cast<int>(std::find(v.begin(), v.end(), this) - v.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& v = parent_->children_.get();
    v.erase(std::find(v.begin(), v.end(), this));
    // Clamped after the erase, so the index counts the other siblings: with three children, 1 <<
    // 30 becomes 2, the last place.
    index = std::clamp(index, 0, static_cast<int>(v.size()));
    v.insert(v.begin() + index, this);
}

// The walk starts at this transform, so it counts as its own child; SetParent relies on that to
// refuse itself as parent.
bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == ancestor) return true;
    return false;
}

void Transform::RemoveChild(Transform* c) {
    children_->erase(std::remove(children_->begin(), children_->end(), c), children_->end());
}

bool Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return true;
    if (newParent && newParent->IsChildOf(this)) return false;
    if (newParent && newParent->gameObject()->IsTemplate() != gameObject()->IsTemplate()) return false;
    // The world pose must be read before parent_ changes, as these getters walk the parent chain.
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();
    if (parent_) parent_->RemoveChild(this);
    parent_ = newParent;
    if (parent_) parent_->children_->push_back(this);
    if (worldPositionStays) {
        SetPosition(wp);
        SetRotation(wr);
        Vector3 ps = parent_ ? parent_->lossyScale() : Vector3::One();
        auto safeDiv = [](float a, float b) { return b != 0.0f ? a / b : a; };
        // World scale 6 under a parent scale of 2 becomes 3 locally; a zero parent axis keeps the
        // world value to avoid dividing by zero.
        localScale_ = {safeDiv(ws.x, ps.x), safeDiv(ws.y, ps.y), safeDiv(ws.z, ps.z)};
    }
    // Needed even if the local pose is kept: without a fresh stamp, leaving a parent stamped 9
    // with an own stamp of 5 would make the world stamp fall.
    Touch();
    gameObject()->HierarchyChanged();
    return true;
}

void Transform::DetachChildren() {
    std::vector<Transform*> copy = children_;  // not auto: copying the RuntimeOnly gives an empty list
    // SetParent erases each child from children_, hence the loop over a copy.
    for (Transform* c : copy) c->SetParent(nullptr, true);
}

}  // namespace engine
