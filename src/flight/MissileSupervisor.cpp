#include "flight/MissileSupervisor.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Rigidbody.h"
#include "flight/FlightClock.h"

namespace Orvane::Steerwise {

MissileSupervisor::MissileSupervisor(const MissileSupervisor& o)
    : Component(o),
      m_stopAtIntercept(o.m_stopAtIntercept),
      m_destroyAtHit(o.m_destroyAtHit),
      m_limitFlightTime(o.m_limitFlightTime),
      m_interceptRange(o.m_interceptRange),
      m_flightTime(o.m_flightTime),
      m_guidanceSettings(o.m_guidanceSettings),
      m_debug(o.m_debug),
      m_autoLaunch(o.m_autoLaunch),
      m_trackingDelay(o.m_trackingDelay),
      m_motorStages(o.m_motorStages),
      m_launchType(o.m_launchType),
      m_launchCustomDir(o.m_launchCustomDir),
      m_launchObject(o.m_launchObject),
      m_launchSpeed(o.m_launchSpeed),
      m_interceptEvent(o.m_interceptEvent),
      m_launchEvent(o.m_launchEvent) {}

void MissileSupervisor::SetupBody() {
    engine::Rigidbody* rb = m_rb_.Get();
    if (!rb) return;
    rb->SetAngularDrag(0.0f);
    rb->SetUseGravity(false);
    rb->SetIsKinematic(false);
}

void MissileSupervisor::Awake() {
    m_transform = transform();
    m_rb_ = GetComponent<engine::Rigidbody>();
    SetupBody();
    if (m_guidanceSettings.m_target) m_targetState = KinematicEstimator::Create(m_guidanceSettings.m_target.Get());
}

void MissileSupervisor::Start() {
    if (m_autoLaunch && m_phase_ == PhaseEnum::PRETRACK) StartLaunchSequence();
}

void MissileSupervisor::StartLaunchSequence() {
    if (m_phase_ != PhaseEnum::PRETRACK) return;
    StartCoroutine(LaunchSequence());
}

engine::Routine MissileSupervisor::LaunchSequence() {
    TrackTarget();
    co_await engine::WaitForSeconds{std::max(engine::Time::fixedDeltaTime() + kEpsilon, m_trackingDelay)};
    Launch();
}

void MissileSupervisor::TrackTarget() {
    if (!m_targetState && m_guidanceSettings.m_target)
        m_targetState = KinematicEstimator::Create(m_guidanceSettings.m_target.Get());
    if (m_phase_ == PhaseEnum::PRETRACK) m_phase_ = PhaseEnum::TRACKING;
}

void MissileSupervisor::Track(engine::Rigidbody* rb, LaunchType launchType, Vector3 vector, engine::GameObject* obj) {
    Track(rb, launchType, vector, obj, false, 0.0f);
}

void MissileSupervisor::Track(engine::Rigidbody* rb, LaunchType launchType, Vector3 vector, engine::GameObject*, bool,
                              float) {
    if (!rb) return;
    if (launchType == LaunchType::CUSTOMDIRECTION) {
        rb->MoveRotation(engine::Quaternion::LookRotation(vector, Vector3::Up()));
    } else if (launchType == LaunchType::TARGETDIRECTION) {
        rb->MoveRotation(engine::Quaternion::LookRotation(vector - rb->gameObject()->transform()->position(), Vector3::Up()));
    }
}

void MissileSupervisor::Track() {
    engine::Rigidbody* rb = m_rb_.Get();
    switch (m_launchType) {
        case LaunchType::CUSTOMDIRECTION: Track(rb, m_launchType, m_launchCustomDir, nullptr); break;
        case LaunchType::TARGETDIRECTION:
            if (m_guidanceSettings.m_targetType == MissileGuidance::TargetType::TARGET && m_targetState) {
                // A target that is gone skips the pointing for this step.
                if (auto p = m_targetState->GetPos()) Track(rb, m_launchType, *p, nullptr);
            } else if (m_guidanceSettings.m_targetType == MissileGuidance::TargetType::PATH &&
                       m_guidanceSettings.PathCount() >= 1) {
                if (auto p = m_guidanceSettings.GetPathPos(0)) Track(rb, m_launchType, *p, nullptr);
            }
            break;
        case LaunchType::NONE: break;
    }
}

void MissileSupervisor::SetGuidance() {
    SetupBody();
    m_guidance = MissileGuidance::GetNewInstance(gameObject(), &m_guidanceSettings);
}

void MissileSupervisor::Launch(bool forceLaunch) {
    if (forceLaunch && m_phase_ == PhaseEnum::PRETRACK) m_phase_ = PhaseEnum::TRACKING;
    Launch();
}

void MissileSupervisor::Launch() {
    if (!m_targetState && m_guidanceSettings.m_target)
        m_targetState = KinematicEstimator::Create(m_guidanceSettings.m_target.Get());
    if (m_phase_ != PhaseEnum::TRACKING) return;
    SetGuidance();
    if (!m_guidance) return;
    ResetMotor();
    if (!m_motor) return;
    m_intercept = InterceptTracker{};
    m_hasMoved = false;
    m_interceptStatus = InterceptEnum::NONE;
    m_phase_ = PhaseEnum::FLIGHT;
    m_launchSpeed = std::max(m_launchSpeed, 4.2e-45f);
    if (engine::Rigidbody* rb = m_rb_.Get())
        rb->AddForce((rb->rotation() * Vector3::Forward()) * m_launchSpeed, engine::ForceMode::VelocityChange);
    m_launchTime = FlightNow();
    m_launchEvent.Invoke();
}

void MissileSupervisor::SetStageNo(int stage) {
    const int count = static_cast<int>(m_motorStages.size());
    // The lower bound is tested first, so an empty list (upper bound -1) gives -1 - 1 = -2 and
    // NextStage then adds a default stage.
    int clamped = stage < 0 ? 0 : (stage > count - 1 ? count - 1 : stage);
    m_currentMotorStage_ = clamped - 1;
    NextStage();
}

void MissileSupervisor::NextStage() {
    if (m_motorStages.empty()) m_motorStages.emplace_back();
    const int count = static_cast<int>(m_motorStages.size());
    m_currentMotorStage_ = std::clamp(m_currentMotorStage_ + 1, 0, count - 1);
    if (m_motor) {
        m_motor->m_endFlightTimeEvent.RemoveListener(m_stageListener);
        m_retiredMotor = std::move(m_motor);
    }
    m_motor = ThrustControl::GetNewInstance(gameObject(), &m_motorStages[static_cast<size_t>(m_currentMotorStage_)]);
    m_stageListener = m_motor->m_endFlightTimeEvent.AddListener([this] { NextStage(); });
}

// Inline into the fixed step, its only caller.
inline MissileSupervisor::InterceptEnum MissileSupervisor::CheckIntercept(const FlightStep& step) {
    Vector3 pt, vt;
    if (step.targetSampled) {
        // The law homed on its target in this step: the sample it used is what GetTargetState
        // would return now (the estimator samples once per clock value).
        pt = step.targetPosition;
        vt = step.targetVelocity;
    } else {
        if (!m_guidance || !m_guidance->AimingForTarget()) return m_interceptStatus;
        if (!m_guidance->GetTargetState(pt, vt)) return m_interceptStatus;
    }
    // `step` was read off this object's body in this step (rb is null when there is none).
    Vector3 pm = step.rb ? step.position : transform()->position();
    Vector3 vm = step.rb ? step.velocity : Vector3::Zero();
    auto r = m_intercept.Check(pt, vt, pm, vm, m_phase_ == PhaseEnum::DONE, m_interceptRange);
    if (r.verdict == InterceptVerdict::InRange) {
        if (r.raiseEvent) m_interceptEvent.Invoke(gameObject());
        m_interceptStatus = InterceptEnum::INRANGE;
    } else if (r.verdict == InterceptVerdict::OutsideRange) {
        m_interceptStatus = InterceptEnum::OUTSIDERANGE;
    }
    return m_interceptStatus;
}

void MissileSupervisor::FixedUpdate() {
    // With thousands of bodies the target's transform and life token are out of cache, and
    // reached only through the law and its estimator: start fetching them before the motor runs.
    if (m_guidance) m_guidance->PrefetchTarget();
    if (m_motor) m_motor->PrefetchSettings();
    if (m_phase_ == PhaseEnum::TRACKING) Track();
    // The body's state is read once here for the motor, the law and the intercept test (each
    // would read the same values); it is read again only after listeners may have run.
    const float now = FlightNow();
    engine::Rigidbody* rb = m_rb_.Get();
    if (!m_transform) m_transform = transform();
    if (rb) rb->PrefetchQueuedWork();
    FlightStep step = rb ? FlightStep::Read(rb, m_transform, now) : FlightStep{};
    if (m_phase_ == PhaseEnum::FLIGHT && !m_hasMoved && rb && step.velocity.SqrMagnitude() > 1e-6f) m_hasMoved = true;
    if (m_motor) {
        if (!rb) {
            m_motor->CommandMissile();
        } else if (m_motor->CommandMissileFor(step)) {
            rb = m_rb_.Get();
            step = rb ? FlightStep::Read(rb, m_transform, now) : FlightStep{};
        }
        m_retiredMotor.reset();
    }
    if (m_phase_ != PhaseEnum::FLIGHT || !m_hasMoved || !m_guidance) return;
    if (m_guidance->CommandMissileFor(step, true)) {
        if (step.rb != m_rb_.Get()) {
            // The law flew another body, or listeners changed this one.
            rb = m_rb_.Get();
            step = rb ? FlightStep::Read(rb, m_transform, now) : FlightStep{};
        }
        CheckIntercept(step);
        if (m_stopAtIntercept && m_interceptStatus != InterceptEnum::NONE) m_phase_ = PhaseEnum::DONE;
        if (m_destroyAtHit && m_interceptStatus == InterceptEnum::INRANGE) {
            engine::DestroyImmediate(gameObject());
            return;
        }
    }
    // The time limit also ends flights whose target or waypoint has gone, which would
    // otherwise fly on for ever.
    if (m_limitFlightTime && now > m_launchTime + m_flightTime) m_phase_ = PhaseEnum::DONE;
}

}  // namespace Orvane::Steerwise

namespace Orvane::Steerwise {

void MissileSupervisor::CollectDebugShapes(std::vector<DebugShape>& out) {
    out.clear();
    if (!m_debug || m_guidanceSettings.m_targetType != MissileGuidance::TargetType::PATH) return;
    const std::vector<Vector3>& pts = m_guidanceSettings.GetPathPositions();
    const engine::Color red = engine::Color::Red(), green = engine::Color::Green();
    for (size_t i = 0; i + 1 < pts.size(); ++i) out.push_back({false, pts[i], pts[i + 1], 0, red});
    for (const Vector3& p : pts) out.push_back({false, p, Vector3(p.x, 0, p.z), 0, green});
    if (pts.size() >= 2) {
        out.push_back({true, pts.back(), pts.back(), 0.02f, green});
        if (m_guidanceSettings.m_loopPath) out.push_back({false, pts.back(), pts.front(), 0, red});
    }
}

}  // namespace Orvane::Steerwise
