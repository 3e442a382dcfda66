/*
 * Stores a body's settings and queued work on the component and passes them to the physics world
 * through record_, which may be null and is tested first. Drag, angular drag and the angular speed
 * limit go straight into the record's hot entry; settings such as mass and constraints go through
 * MarkDirty. Forces, torques and moves wait in the component, and QueueForStep lists it with the
 * world for the next step. Pose and velocity getters read the simulated body if there is one,
 * otherwise the transform or the initial velocities.
 */
#include "engine/physics/Rigidbody.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Debug.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registration.h"
#include "engine/physics/Collider.h"
#include "engine/physics/detail/PhysicsInternal.h"

namespace engine {

namespace {
// The enumerator's value is the slot in pendingAngular_, so Impulse uses slot 2; a fifth mode
// would need a longer array.
int ModeIndex(ForceMode m) { return static_cast<int>(m); }
}  // namespace

// Reads through the getters because the source's initial fields can lag behind its simulated
// motion.
void Rigidbody::CopiedFrom(const Rigidbody& source) {
    initialVelocity_ = source.velocity();
    initialAngularVelocity_ = source.angularVelocity();
}

// Still registered when destroyed: an engine torn down without the component's OnDisable.
Rigidbody::~Rigidbody() {
    if (record_) UnregisterFrom<PhysicsWorld>(this);
}

void Rigidbody::OnEnable() { RegisterWith<PhysicsWorld>(this); }

void Rigidbody::OnDisable() { UnregisterFrom<PhysicsWorld>(this); }

void Rigidbody::MarkDirty() {
    if (record_)
        if (PhysicsWorld* w = FindService<PhysicsWorld>()) w->BodySettingsChanged(this);
}

// Needs a non-null record_; QueueForStep checks that, and queued_, before calling.
void Rigidbody::QueueWithWorld() { record_->world->QueueForStep(this); }

std::optional<Quaternion> Rigidbody::queuedRotation() const {
    if (!hasMoveRotation_) return std::nullopt;
    // A reservation keeps its turn in the world's slot, not in moveRotation_. MoveRotation resets
    // the index to -1, so a later call replaces the reservation.
    if (*reservedTurn_ >= 0 && record_) return record_->world->reservedTurns_[static_cast<size_t>(*reservedTurn_)];
    return *moveRotation_;
}

void Rigidbody::SetMass(float kg) {
    // Written as a negated test so that NaN is caught too; kg <= 0 would let it through.
    if (!(kg > 0.0f)) {
        Debug::LogWarningFormat("Rigidbody on '{}': mass must be positive (got {}); using 1e-7", gameObject()->name,
                                kg);
        kg = 1e-7f;
    }
    // Raises tiny positive masses, such as 1e-9, without a warning.
    mass_ = std::max(kg, 1e-7f);
    MarkDirty();
}

void Rigidbody::SetDensity(float density) {
    if (!(density > 0.0f)) {
        Debug::LogWarningFormat("Rigidbody on '{}': density must be positive (got {}); mass unchanged",
                                gameObject()->name, density);
        return;
    }
    float volume = 0;
    // Colliders below a nested rigid body are attached to that one and must not count here.
    for (Collider* c : gameObject()->GetComponentsInChildren<Collider>(true))
        if (c->enabled() && !c->isTrigger() && c->attachedRigidbody() == this) volume += c->Volume();
    if (volume <= 0) {
        Debug::LogWarningFormat("Rigidbody on '{}' has no collider volume; SetDensity leaves the mass at {}",
                                gameObject()->name, mass_);
        return;
    }
    // Volumes of 0.5 and 0.25 at density 1000 give 750 kg. The density is not stored, so later
    // collider changes need another call.
    SetMass(density * volume);
}

void Rigidbody::SetDrag(float d) {
    // Negative values and NaN become 0, as std::max keeps its first argument unless the second
    // compares greater.
    drag_ = std::max(0.0f, d);
    if (record_) record_->hot().drag = drag_;
}
void Rigidbody::SetAngularDrag(float d) {
    angularDrag_ = std::max(0.0f, d);
    if (record_) record_->hot().angularDrag = angularDrag_;
}
void Rigidbody::SetMaxAngularVelocity(float w) {
    maxAngularVelocity_ = std::max(0.0f, w);
    if (record_) record_->hot().maxAngularVelocity = maxAngularVelocity_;
}

void Rigidbody::SetUseGravity(bool value) {
    if (useGravity_ == value) return;
    useGravity_ = value;
    if (record_ && record_->body && !isKinematic_) {
        PhysicsWorld* w = FindService<PhysicsWorld>();
        // Bullet holds gravity per body, so a zero vector switches it off for this one alone.
        record_->body->setGravity(value && w ? ToBt(w->gravity()) : btVector3(0, 0, 0));
    }
}

void Rigidbody::SetIsKinematic(bool value) {
    if (isKinematic_ == value) return;
    // Matters when the body turns dynamic: its live velocities are saved before MarkDirty. In the
    // other direction the zeroing below overwrites them.
    if (record_ && record_->body) {
        initialVelocity_ = FromBt(record_->body->getLinearVelocity());
        initialAngularVelocity_ = FromBt(record_->body->getAngularVelocity());
    }
    isKinematic_ = value;
    if (value) initialVelocity_ = initialAngularVelocity_ = Vector3::Zero();
    MarkDirty();
}

void Rigidbody::SetInterpolation(RigidbodyInterpolation i) {
    interpolation_ = i;
    // Tests the old hot flag, so it must run before the flag is updated. Switching between
    // Interpolate and Extrapolate keeps the stored poses.
    if (record_ && !record_->hot().interpolated && i != RigidbodyInterpolation::None && record_->bt) {
        // Start blending from where the body is now.
        record_->prevPose = record_->curPose = record_->bt->getWorldTransform() * record_->comOffset.inverse();
    }
    if (record_) record_->hot().interpolated = i != RigidbodyInterpolation::None;
}

void Rigidbody::SetConstraints(RigidbodyConstraints c) {
    constraints_ = c;
    MarkDirty();
}

void Rigidbody::SetFreezeRotation(bool value) {
    // Clears the three rotation bits and keeps the position bits: 0x22 (position X, rotation Y)
    // becomes 0x02, or 0x72 when value is true.
    auto bits = static_cast<uint32_t>(constraints_) & ~static_cast<uint32_t>(RigidbodyConstraints::FreezeRotation);
    if (value) bits |= static_cast<uint32_t>(RigidbodyConstraints::FreezeRotation);
    SetConstraints(static_cast<RigidbodyConstraints>(bits));
}

void Rigidbody::SetCollisionDetectionMode(CollisionDetectionMode m) {
    collisionMode_ = m;
    MarkDirty();
}

void Rigidbody::SetCenterOfMass(Vector3 local) {
    centerOfMass_ = local;
    customCenterOfMass_ = true;
    MarkDirty();
}

// Clears the vector as well as the flag, because worldCenterOfMass uses the vector without
// checking the flag.
void Rigidbody::ResetCenterOfMass() {
    customCenterOfMass_ = false;
    centerOfMass_ = Vector3::Zero();
    MarkDirty();
}

Vector3 Rigidbody::worldCenterOfMass() const { return position() + rotation() * centerOfMass_; }

void Rigidbody::SetDetectCollisions(bool value) {
    detectCollisions_ = value;
    MarkDirty();
}

void Rigidbody::SetVelocity(Vector3 v) {
    // PushVelocity receives only the component, so the field is set before the call.
    initialVelocity_ = v;
    if (PhysicsWorld* w = record_ ? FindService<PhysicsWorld>() : nullptr) w->PushVelocity(this);
}

Vector3 Rigidbody::angularVelocity() const {
    if (record_ && record_->body) return FromBt(record_->body->getAngularVelocity());
    return initialAngularVelocity_;
}

void Rigidbody::SetAngularVelocity(Vector3 w) {
    initialAngularVelocity_ = w;
    if (PhysicsWorld* world = record_ ? FindService<PhysicsWorld>() : nullptr) world->PushVelocity(this);
}

Vector3 Rigidbody::position() const {
    // Bullet's frame sits at comOffset from the transform's frame, so the inverse leads back. With
    // an offset of (0, 1, 0), an unrotated body at (0, 5, 0) reports (0, 4, 0).
    if (record_ && record_->body)
        return FromBt((record_->body->getWorldTransform() * record_->comOffset.inverse()).getOrigin());
    return transform()->position();
}

Quaternion Rigidbody::rotation() const {
    // Ignores comOffset, which therefore has to be a pure translation.
    if (record_ && record_->body) return FromBt(record_->body->getWorldTransform().getRotation());
    return transform()->rotation();
}

void Rigidbody::SetPosition(Vector3 p) {
    if (record_ && record_->body) {
        // Teleport takes a whole pose, so the current rotation is passed along to keep it.
        if (PhysicsWorld* w = FindService<PhysicsWorld>()) w->Teleport(this, p, rotation());
    } else {
        transform()->SetPosition(p);
    }
}

void Rigidbody::SetRotation(Quaternion q) {
    if (record_ && record_->body) {
        if (PhysicsWorld* w = FindService<PhysicsWorld>()) w->Teleport(this, position(), q);
    } else {
        transform()->SetRotation(q);
    }
}

// Converted with the rotation at the time of the call; turning the body afterwards does not
// redirect the queued force.
void Rigidbody::AddRelativeForce(Vector3 force, ForceMode mode) { AddForce(rotation() * force, mode); }

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
    // Torques of one mode add up until the step.
    pendingAngular_[ModeIndex(mode)] += torque;
    hasPending_ = hasPendingAngular_ = true;
    QueueForStep();
}

void Rigidbody::AddRelativeTorque(Vector3 torque, ForceMode mode) { AddTorque(rotation() * torque, mode); }

void Rigidbody::AddForceAtPosition(Vector3 force, Vector3 point, ForceMode mode) {
    AddForce(force, mode);
    // With the centre at the origin, force (0, 0, 10) at (1, 0, 0) adds torque (0, -10, 0).
    AddTorque(Vector3::Cross(point - worldCenterOfMass(), force), mode);
}

void Rigidbody::MovePosition(Vector3 p) {
    // Overwrites an earlier target instead of adding to it; the flag is needed because any vector,
    // zero included, is a valid target.
    movePosition_ = p;
    hasMovePosition_ = true;
    QueueForStep();
}

}  // namespace engine
