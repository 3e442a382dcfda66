#pragma once
// A ground unit driven over the navigation mesh by the crowd simulation (steering, avoidance).
// It moves its transform along the surface, following the ground height, and turns toward
// its motion.
#include "engine/core/Component.h"
#include "engine/math/Quaternion.h"

namespace engine {

class NavSystem;

class NavMeshAgent final : public Component {
    KORVATH_COMPONENT(NavMeshAgent)
public:
    NavMeshAgent() = default;
    /// Copies the settings; the copy has no destination and is not yet on the mesh.
    NavMeshAgent(const NavMeshAgent& o) = default;
    ~NavMeshAgent() override;
    bool ReceivesUpdates() const override { return false; }

    /// Top speed, m/s. Default 3.5.
    float speed() const { return speed_; }
    void SetSpeed(float v);
    /// m/s². Default 8.
    float acceleration() const { return acceleration_; }
    void SetAcceleration(float a);
    /// Turn rate toward the direction of motion, degrees per second. Default 120.
    float angularSpeed() const { return angularSpeed_; }
    void SetAngularSpeed(float degPerSecond) { angularSpeed_ = degPerSecond < 0 ? 0 : degPerSecond; }
    /// The agent stops when it is this close (metres, horizontally) to its destination. Default 0.
    float stoppingDistance() const { return stoppingDistance_; }
    void SetStoppingDistance(float d) { stoppingDistance_ = d < 0 ? 0 : d; }
    /// Metres. Default 0.5.
    float radius() const { return radius_; }
    void SetRadius(float r);
    /// Metres. Default 2.
    float height() const { return height_; }
    void SetHeight(float h);
    /// Height of the transform above the mesh surface, metres. Default 0.
    float baseOffset() const { return baseOffset_; }
    void SetBaseOffset(float o) { baseOffset_ = o; }
    /// Whether the agent writes its position and rotation to the transform. Default true.
    bool updatePosition = true;
    bool updateRotation = true;

    /// Sends the agent toward `target`. A target off the mesh is replaced by the nearest point on
    /// the mesh; if that is unreachable the agent drives to the nearest reachable point. Returns
    /// false (and keeps no destination) when no mesh point is near the target or the agent is not
    /// on the mesh yet, in which case it is kept and used once the agent is placed.
    bool SetDestination(Vector3 target);
    Vector3 destination() const { return destination_; }
    /// A stopped agent brakes and waits, keeping its path; clearing the flag drives on.
    bool isStopped() const { return isStopped_; }
    void SetIsStopped(bool value);
    /// Forgets the destination; the agent brakes to a stop.
    void ResetPath();
    /// Moves the agent to the mesh point nearest `position` (within a few metres) at once.
    bool Warp(Vector3 position);

    bool isOnNavMesh() const { return crowdIndex_ >= 0; }
    bool hasPath() const { return hasPath_; }
    bool pathPending() const { return false; }
    /// Metres left along the path; 0 when there is no path.
    float remainingDistance() const { return remainingDistance_; }
    Vector3 velocity() const { return velocity_; }
    /// The agent's simulated position on the mesh.
    Vector3 nextPosition() const { return nextPosition_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class NavSystem;
    void PushParams();

    float speed_ = 3.5f;
    float acceleration_ = 8.0f;
    float angularSpeed_ = 120.0f;
    float stoppingDistance_ = 0.0f;
    float radius_ = 0.5f;
    float height_ = 2.0f;
    float baseOffset_ = 0.0f;

    // Runtime state.
    RuntimeOnly<int, -1> crowdIndex_;
    RuntimeOnly<bool> registered_;
    RuntimeOnly<bool> wantsDestination_;  // a destination waits for the agent to be placed
    RuntimeOnly<bool> hasPath_;
    bool isStopped_ = false;
    RuntimeOnly<bool> warnedOffMesh_;
    RuntimeOnly<Vector3> destination_;
    RuntimeOnly<Vector3> velocity_;
    RuntimeOnly<Vector3> nextPosition_;
    RuntimeOnly<float> remainingDistance_;
    RuntimeOnly<float, 1e30f> bestFlat_;  // closest approach to the destination so far, for arrival
    RuntimeOnly<float> stallTime_;
    RuntimeOnly<uint64_t> writtenStamp_;
};

}  // namespace engine
