#pragma once
// The component that flies a guided body from start to end: it points the body at its target,
// launches it, creates the guidance law and the motor stages, drives both once per fixed step,
// reports the closest approach to the target and ends the flight after a time limit.
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/core/RuntimeOnly.h"
#include "engine/math/Color.h"
#include "engine/physics/Rigidbody.h"
#include "flight/FlightEvents.h"
#include "flight/InterceptCheck.h"
#include "flight/KinematicEstimator.h"
#include "flight/MissileGuidance.h"
#include "flight/ThrustControl.h"

namespace engine {
class Rigidbody;
}

namespace Orvane::Steerwise {

class AttitudeBatch;
class ProportionalNavigation;

class MissileSupervisor final : public engine::Component {
    KORVATH_COMPONENT(MissileSupervisor)
public:
    enum class PhaseEnum { PRETRACK = 0, TRACKING = 1, FLIGHT = 2, DONE = 3 };
    enum class InterceptEnum { NONE = 0, INRANGE = 1, OUTSIDERANGE = 2 };
    enum class LaunchType { TARGETDIRECTION = 0, CUSTOMDIRECTION = 2, NONE = 4 };

    MissileSupervisor() = default;
    /// Copies the authored fields and listeners; the flight state (guidance, motor, estimator,
    /// phase) starts afresh in the copy.
    MissileSupervisor(const MissileSupervisor&) = default;

private:
    // The flight state a step reads, first (with the authored fields a step reads right after
    // it): with thousands of guided bodies each cache line less is a miss less per body.
    engine::RuntimeOnly<InterceptEnum> m_interceptStatus;
    engine::RuntimeOnly<PhaseEnum> m_phase;
    engine::RuntimeOnly<engine::Ref<engine::Rigidbody>> m_rb;
    // This object's transform, fixed for the component's life: read in every step, and reaching
    // it through the object is a cache miss per body.
    engine::RuntimeOnly<engine::Transform*> m_transform;
    engine::RuntimeOnly<float> m_launchTime;
    engine::RuntimeOnly<bool> m_hasMoved;
    engine::RuntimeOnly<std::unique_ptr<MissileGuidance>> m_guidance;
    // m_guidance when it is the library's proportional navigation (whose command is final): the
    // step then calls its command without the virtual call.
    engine::RuntimeOnly<ProportionalNavigation*> m_homingLaw;
    // The physics world's batch of turns, found at the first blended step.
    engine::RuntimeOnly<AttitudeBatch*> m_attitudeBatch;
    engine::RuntimeOnly<InterceptTracker> m_intercept;
    // A motor replaced from inside its own end event stays alive until its step returns.
    engine::RuntimeOnly<std::unique_ptr<ThrustControl>> m_retiredMotor;
    // Where the body's life token and the target's transform were when last looked up: only
    // fetched ahead of use (see FixedUpdate), never read through.
    engine::RuntimeOnly<const void*> m_bodyLifeAt;
    engine::RuntimeOnly<const void*> m_targetTransformAt;

public:
    engine::RuntimeOnly<std::unique_ptr<ThrustControl>> m_motor;  ///< the active motor, made at launch
    bool m_stopAtIntercept = false;
    bool m_destroyAtHit = false;
    bool m_limitFlightTime = false;
    float m_interceptRange = 1.0f;  ///< units
    float m_flightTime = 100.0f;    ///< s, from launch
    MissileGuidance::GuidanceSettings m_guidanceSettings;
    bool m_debug = false;
    bool m_autoLaunch = true;
    float m_trackingDelay = 0.0f;  ///< s
    std::vector<ThrustControl::MotorSettings> m_motorStages;
    LaunchType m_launchType = LaunchType::TARGETDIRECTION;
    Vector3 m_launchCustomDir;
    engine::Ref<engine::GameObject> m_launchObject;  ///< authored, read by no operation
    float m_launchSpeed = 0.0f;                      ///< units/s along the nose at launch
    GameObjectEvent m_interceptEvent;
    NormalEvent m_launchEvent;

    /// Starts the launch sequence routine when the phase is PRETRACK.
    void StartLaunchSequence();
    /// Creates the target estimator if needed; PRETRACK becomes TRACKING.
    void TrackTarget();
    /// Launches when the phase is TRACKING.
    void Launch();
    /// With forceLaunch, PRETRACK first becomes TRACKING.
    void Launch(bool forceLaunch);
    /// Switches to motor stage `stage`, clamped to the stage list.
    void SetStageNo(int stage);
    /// Turns `rb` toward a direction (CUSTOMDIRECTION) or a point (TARGETDIRECTION); any other
    /// launch type leaves it. `obj` is not used.
    static void Track(engine::Rigidbody* rb, LaunchType launchType, Vector3 vector, engine::GameObject* obj);
    /// The same; the last three arguments are not used.
    static void Track(engine::Rigidbody* rb, LaunchType launchType, Vector3 vector, engine::GameObject* obj,
                      bool unusedFlag, float unusedValue);

    PhaseEnum phase() const { return m_phase; }
    int currentMotorStage() const { return m_currentMotorStage; }
    engine::Rigidbody* rb() const { return m_rb.get().Get(); }
    InterceptEnum interceptStatus() const { return m_interceptStatus; }
    MissileGuidance* guidance() const { return m_guidance.get().get(); }
    ThrustControl* motor() const { return m_motor.get().get(); }
    /// Clock value (s) at launch.
    float launchTime() const { return m_launchTime; }
    bool hasMoved() const { return m_hasMoved; }
    const InterceptTracker& interceptTracker() const { return m_intercept; }

    /// A line or sphere of the path drawing that editor tooling shows for debugging.
    struct DebugShape {
        bool sphere = false;
        Vector3 from, to;  ///< line ends; a sphere's centre is `from`
        float radius = 0;
        engine::Color color;
    };
    /// The path drawing (only with m_debug on a path): red legs, green drop lines to height 0,
    /// a small green sphere on the last waypoint and, on a loop, the closing red leg.
    void CollectDebugShapes(std::vector<DebugShape>& out);

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;

private:
    engine::Routine LaunchSequence();
    void Track();
    InterceptEnum CheckIntercept(const BodyState& body);
    void SetGuidance();
    void ResetMotor() { SetStageNo(0); }
    void NextStage();
    void SetupBody();
    /// Applies the cycle's attitude step to `rb`.
    void Turn(engine::Rigidbody& rb, const MissileGuidance::AttitudeStep& attitude);

    // The rest of the flight state (the hot part is at the top): every copy (Instantiate)
    // starts it afresh.
    engine::RuntimeOnly<std::unique_ptr<KinematicEstimator>> m_targetState;
    engine::RuntimeOnly<int> m_currentMotorStage;
    engine::RuntimeOnly<engine::Event<>::Id> m_stageListener;
};

}  // namespace Orvane::Steerwise
