#pragma once
// A body moved by the physics simulation. Its colliders are those on its object and on
// descendants that have no rigid body of their own; together they form one compound body.
#include <cmath>
#include <cstdint>
#include <optional>

#include "engine/core/Component.h"
#include "engine/math/Quaternion.h"

namespace engine {

class PhysicsWorld;
struct BodyRecord;

/// How AddForce / AddTorque change the motion during the next fixed step of length dt.
enum class ForceMode {
    Force,           ///< newtons: velocity += F / mass * dt
    Acceleration,    ///< m/s², mass-independent: velocity += a * dt
    Impulse,         ///< newton-seconds, instantaneous: velocity += I / mass
    VelocityChange,  ///< m/s, instantaneous and mass-independent: velocity += dv
};

/// Axes along or about which the simulation may not move the body (bit flags).
enum class RigidbodyConstraints : uint32_t {
    None = 0,
    FreezePositionX = 1u << 1,
    FreezePositionY = 1u << 2,
    FreezePositionZ = 1u << 3,
    FreezeRotationX = 1u << 4,
    FreezeRotationY = 1u << 5,
    FreezeRotationZ = 1u << 6,
    FreezePosition = (1u << 1) | (1u << 2) | (1u << 3),
    FreezeRotation = (1u << 4) | (1u << 5) | (1u << 6),
    FreezeAll = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6),
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
constexpr bool HasFlag(RigidbodyConstraints set, RigidbodyConstraints flag) {
    return (static_cast<uint32_t>(set) & static_cast<uint32_t>(flag)) != 0;
}

/// How the transform follows the body between fixed steps (render smoothing only).
enum class RigidbodyInterpolation {
    None,         ///< the transform jumps to the body's pose after every fixed step
    Interpolate,  ///< the transform blends between the last two fixed-step poses
    Extrapolate,  ///< the transform is predicted from the last pose and velocity
};

enum class CollisionDetectionMode {
    Discrete,
    Continuous,         ///< swept tests against static scenery
    ContinuousDynamic,  ///< swept tests against everything
    ContinuousSpeculative,
};

class Rigidbody final : public Component {
    KORVATH_COMPONENT(Rigidbody)
public:
    Rigidbody() = default;
    /// Copies the authored settings; the simulation body and the queued work are not shared.
    Rigidbody(const Rigidbody& o) = default;
    /// After Instantiate's copy: the copy of a simulated body starts with the source's current velocities.
    void CopiedFrom(const Rigidbody& source);
    ~Rigidbody() override;
    bool ReceivesUpdates() const override { return false; }

    // ---- settings ----
    /// Kilograms, > 0 (smaller values are clamped to 1e-7). Default 1.
    float mass() const { return mass_; }
    void SetMass(float kg);
    /// Sets the mass to density (kg/m³) times the summed volume of the body's colliders.
    void SetDensity(float kgPerCubicMetre);
    /// Linear drag per second, >= 0: after each step the velocity is scaled by 1 / (1 + drag * dt). Default 0.
    float drag() const { return drag_; }
    void SetDrag(float perSecond);
    /// Angular drag per second, >= 0, applied like drag. Default 0.05.
    float angularDrag() const { return angularDrag_; }
    void SetAngularDrag(float perSecond);
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool value);
    /// A kinematic body is moved only by code (MovePosition, its transform) and pushes others.
    bool isKinematic() const { return isKinematic_; }
    void SetIsKinematic(bool value);
    RigidbodyConstraints constraints() const { return constraints_; }
    void SetConstraints(RigidbodyConstraints c);
    /// Convenience for the rotation flags of constraints.
    bool freezeRotation() const { return HasFlag(constraints_, RigidbodyConstraints::FreezeRotation); }
    void SetFreezeRotation(bool value);
    RigidbodyInterpolation interpolation() const { return interpolation_; }
    void SetInterpolation(RigidbodyInterpolation i);
    CollisionDetectionMode collisionDetectionMode() const { return collisionMode_; }
    void SetCollisionDetectionMode(CollisionDetectionMode m);
    /// Centre of mass in the body's local space. Defaults to the transform's origin.
    Vector3 centerOfMass() const { return centerOfMass_; }
    void SetCenterOfMass(Vector3 local);
    void ResetCenterOfMass();
    /// World-space centre of mass.
    Vector3 worldCenterOfMass() const;
    /// Upper bound of the angular speed in radians per second. Default 7.
    float maxAngularVelocity() const { return maxAngularVelocity_; }
    void SetMaxAngularVelocity(float radiansPerSecond);
    /// Whether the body's colliders take part in collisions and triggers at all. Default true.
    bool detectCollisions() const { return detectCollisions_; }
    void SetDetectCollisions(bool value);

    // ---- state ----
    /// World velocity in m/s. Inline: guided bodies read it in every step.
    Vector3 velocity() const {
        return simVelocity_ ? Vector3{simVelocity_[0], simVelocity_[1], simVelocity_[2]} : initialVelocity_;
    }
    void SetVelocity(Vector3 v);
    /// World angular velocity in radians per second.
    Vector3 angularVelocity() const;
    void SetAngularVelocity(Vector3 w);
    /// The body's pose in the simulation (may differ from the interpolated transform).
    Vector3 position() const;
    Quaternion rotation() const;
    /// Teleports the simulated pose now; the transform follows after the next step.
    void SetPosition(Vector3 p);
    void SetRotation(Quaternion q);

    // ---- actions (take effect in the next fixed step) ----
    /// Inline, as MoveRotation: guided bodies queue both in every step.
    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force) {
        pendingLinear_[static_cast<int>(mode)] += force;
        hasPending_ = true;
        QueueForStep();
    }
    /// A force given in the body's local axes.
    void AddRelativeForce(Vector3 force, ForceMode mode = ForceMode::Force);
    /// Torque in world axes; Force mode in N·m, the others as for AddForce.
    void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
    /// A force at a world point: adds the torque (point - centre of mass) × force.
    void AddForceAtPosition(Vector3 force, Vector3 point, ForceMode mode = ForceMode::Force);
    /// Moves the body to `p` during the next step (kinematic bodies sweep and push others).
    void MovePosition(Vector3 p);
    /// Turns the body to `q` during the next step; the transform shows it after that step.
    void MoveRotation(Quaternion q) {
        moveRotation_ = MoveRotationOf(q);
        hasMoveRotation_ = true;
        reservedTurn_ = -1;
        QueueForStep();
    }
    /// The turn MoveRotation(q) applies: q normalised (Quaternion::Normalized with one
    /// reciprocal), the identity for a near-zero q.
    static Quaternion MoveRotationOf(Quaternion q) {
        const float m = std::sqrt(Quaternion::Dot(q, q));
        if (m < 1e-12f) return Quaternion::Identity();
        const float im = 1.0f / m;
        return {q.x * im, q.y * im, q.z * im, q.w * im};
    }
    /// The turn queued for the next step (by MoveRotation or a reservation); nothing when there
    /// is none.
    std::optional<Quaternion> queuedRotation() const;
    /// Bodies never sleep here (simpler, and runs stay repeatable); these keep callers that
    /// manage sleep compiling.
    bool IsSleeping() const { return false; }
    void WakeUp() {}
    void Sleep() {}

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    friend struct BodyRecord;
    void MarkDirty();
    void QueueForStep() {
        if (record_ && !queued_) QueueWithWorld();
    }
    void QueueWithWorld();

    // Settings a step reads first (the centre of mass, read only when the body is built, is
    // kept out of the way).
    float mass_ = 1.0f;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    bool detectCollisions_ = true;
    bool customCenterOfMass_ = false;
    RigidbodyConstraints constraints_ = RigidbodyConstraints::None;
    RigidbodyInterpolation interpolation_ = RigidbodyInterpolation::None;
    CollisionDetectionMode collisionMode_ = CollisionDetectionMode::Discrete;
    float maxAngularVelocity_ = 7.0f;

    // Runtime state, reset in copies. What a step touches for a pushed and turned body (the
    // velocity, the record, the flags, the linear work and the turn) sits in two cache lines.
    RuntimeOnly<const float*> simVelocity_;  // the simulated body's linear velocity while it exists
    RuntimeOnly<BodyRecord*> record_;
    RuntimeOnly<bool> hasPending_;
    RuntimeOnly<bool> hasPendingAngular_;  // some torque among the pending work
    RuntimeOnly<bool> queued_;             // in the world's list of bodies with work for the next step
    RuntimeOnly<bool> hasMovePosition_;
    RuntimeOnly<bool> hasMoveRotation_;
    // What AddForce / AddTorque queued for the next step, one slot per mode (see ForceMode).
    RuntimeOnly<Vector3[4]> pendingLinear_;
    RuntimeOnly<Quaternion> moveRotation_;
    RuntimeOnly<int, -1> reservedTurn_;  // the world's slot that holds the turn instead (PhysicsWorld::ReserveTurn)
    RuntimeOnly<Vector3> movePosition_;
    RuntimeOnly<Vector3[4]> pendingAngular_;
    Vector3 initialVelocity_{};  // velocity set while not simulated
    Vector3 initialAngularVelocity_{};
    Vector3 centerOfMass_{};
};

}  // namespace engine
