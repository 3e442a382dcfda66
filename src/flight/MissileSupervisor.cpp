#include "flight/MissileSupervisor.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "flight/AttitudeBatch.h"
#include "flight/FlightClock.h"
#include "flight/ProportionalNavigation.h"

namespace Orvane::Steerwise {

void MissileSupervisor::SetupBody() {
    engine::Rigidbody* rb = m_rb.get().Get();
    if (!rb) return;
    rb->SetAngularDrag(0.0f);
    rb->SetUseGravity(false);
    rb->SetIsKinematic(false);
}

void MissileSupervisor::Awake() {
    m_transform = transform();
    m_rb = GetComponent<engine::Rigidbody>();
    if (engine::Rigidbody* rb = m_rb.get().Get()) m_bodyLifeAt = rb->Life().get();
    SetupBody();
    if (m_guidanceSettings.m_target) m_targetState = KinematicEstimator::Create(m_guidanceSettings.m_target.Get());
}

void MissileSupervisor::Start() {
    if (m_autoLaunch && m_phase == PhaseEnum::PRETRACK) StartLaunchSequence();
}

void MissileSupervisor::StartLaunchSequence() {
    if (m_phase != PhaseEnum::PRETRACK) return;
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
    if (m_phase == PhaseEnum::PRETRACK) m_phase = PhaseEnum::TRACKING;
}

void MissileSupervisor::Track(engine::Rigidbody* rb, LaunchType launchType, Vector3 vector, engine::GameObject* obj) {
    Track(rb, launchType, vector, obj, false, 0.0f);
}

void MissileSupervisor::Track(engine::Rigidbody* rb, LaunchType launchType, Vector3 vector, engine::GameObject*,
                              bool /*unusedFlag*/, float /*unusedValue*/) {
    if (!rb) return;
    if (launchType == LaunchType::CUSTOMDIRECTION) {
        rb->MoveRotation(engine::Quaternion::LookRotation(vector, Vector3::Up()));
    } else if (launchType == LaunchType::TARGETDIRECTION) {
        rb->MoveRotation(
            engine::Quaternion::LookRotation(vector - rb->gameObject()->transform()->position(), Vector3::Up()));
    }
}

void MissileSupervisor::Track() {
    engine::Rigidbody* rb = m_rb.get().Get();
    switch (m_launchType) {
        case LaunchType::CUSTOMDIRECTION:
            Track(rb, m_launchType, m_launchCustomDir, nullptr);
            break;
        case LaunchType::TARGETDIRECTION:
            if (m_guidanceSettings.m_targetType == MissileGuidance::TargetType::TARGET && m_targetState) {
                // A target that is gone skips the pointing for this step.
                if (auto p = m_targetState->GetPos()) Track(rb, m_launchType, *p, nullptr);
            } else if (m_guidanceSettings.m_targetType == MissileGuidance::TargetType::PATH &&
                       m_guidanceSettings.PathCount() >= 1) {
                if (auto p = m_guidanceSettings.GetPathPos(0)) Track(rb, m_launchType, *p, nullptr);
            }
            break;
        case LaunchType::NONE:
            break;
    }
}

void MissileSupervisor::SetGuidance() {
    SetupBody();
    m_guidance = MissileGuidance::GetNewInstance(gameObject(), &m_guidanceSettings);
    m_homingLaw = dynamic_cast<ProportionalNavigation*>(m_guidance.get().get());
    engine::GameObject* target = m_guidanceSettings.m_target.Get();
    m_targetTransformAt = target ? target->transform() : nullptr;
}

void MissileSupervisor::Launch(bool forceLaunch) {
    if (forceLaunch && m_phase == PhaseEnum::PRETRACK) m_phase = PhaseEnum::TRACKING;
    Launch();
}

void MissileSupervisor::Launch() {
    if (!m_targetState && m_guidanceSettings.m_target)
        m_targetState = KinematicEstimator::Create(m_guidanceSettings.m_target.Get());
    if (m_phase != PhaseEnum::TRACKING) return;
    SetGuidance();
    if (!m_guidance) return;
    ResetMotor();
    if (!m_motor) return;
    m_intercept = InterceptTracker{};
    m_hasMoved = false;
    m_interceptStatus = InterceptEnum::NONE;
    m_phase = PhaseEnum::FLIGHT;
    m_launchSpeed = std::max(m_launchSpeed, 4.2e-45f);
    if (engine::Rigidbody* rb = m_rb.get().Get())
        rb->AddForce((rb->rotation() * Vector3::Forward()) * m_launchSpeed, engine::ForceMode::VelocityChange);
    m_launchTime = FlightNow();
    m_launchEvent.Invoke();
}

void MissileSupervisor::SetStageNo(int stage) {
    const int count = static_cast<int>(m_motorStages.size());
    // The lower bound is tested first, so an empty list (upper bound -1) gives -1 - 1 = -2 and
    // NextStage then adds a default stage.
    int clamped = stage < 0 ? 0 : (stage > count - 1 ? count - 1 : stage);
    m_currentMotorStage = clamped - 1;
    NextStage();
}

void MissileSupervisor::NextStage() {
    if (m_motorStages.empty()) m_motorStages.emplace_back();
    const int count = static_cast<int>(m_motorStages.size());
    m_currentMotorStage = std::clamp(m_currentMotorStage + 1, 0, count - 1);
    if (m_motor) {
        m_motor->m_endFlightTimeEvent.RemoveListener(m_stageListener);
        m_retiredMotor = std::move(m_motor);
    }
    m_motor = ThrustControl::GetNewInstance(gameObject(), &m_motorStages[static_cast<size_t>(m_currentMotorStage)]);
    m_stageListener = m_motor->m_endFlightTimeEvent.AddListener([this] { NextStage(); });
}

inline MissileSupervisor::InterceptEnum MissileSupervisor::CheckIntercept(const BodyState& body) {
    // The library's homing law (final) aims for its target with the base class's target state,
    // read here without the virtual calls.
    ProportionalNavigation* homing = m_homingLaw;
    if (!homing && !m_guidance->AimingForTarget()) return m_interceptStatus;
    Vector3 pt, vt;
    // The estimator samples once per clock value: a homing law has already sampled this step.
    if (!(homing ? homing->TargetStateAt(body.now, pt, vt) : m_guidance->GetTargetState(pt, vt)))
        return m_interceptStatus;
    auto r = m_intercept->Check(pt, vt, body.position, body.velocity, m_phase == PhaseEnum::DONE, m_interceptRange);
    if (r.verdict == InterceptVerdict::InRange) {
        if (r.raiseEvent) m_interceptEvent.Invoke(gameObject());
        m_interceptStatus = InterceptEnum::INRANGE;
    } else if (r.verdict == InterceptVerdict::OutsideRange) {
        m_interceptStatus = InterceptEnum::OUTSIDERANGE;
    }
    return m_interceptStatus;
}

inline void MissileSupervisor::Turn(engine::Rigidbody& rb, const MissileGuidance::AttitudeStep& attitude) {
    switch (attitude.kind) {
        case MissileGuidance::AttitudeStep::Kind::NONE:
            break;
        case MissileGuidance::AttitudeStep::Kind::HOLD:
            rb.MoveRotation(attitude.from);
            break;
        case MissileGuidance::AttitudeStep::Kind::BLEND:
            // The blend is a long chain of roots and divisions: the world's batch computes it
            // with other bodies' before the physics step (the same bits as MoveRotation of
            // attitude.Rotation()), which is the first to read it.
            if (!*m_attitudeBatch)
                m_attitudeBatch =
                    &engine::Engine::Get().GetSubsystem<engine::PhysicsWorld>().Preparation<AttitudeBatch>();
            (*m_attitudeBatch)->Add(rb, attitude.from, attitude.forward, attitude.t);
            break;
    }
}

namespace {

// The supervisors of a scene step one after another, in the same order from one fixed step to
// the next, and each reads objects of its own that lie far apart in memory: itself, its body's
// life token and the body, its motor and law, and the target's transform. With thousands of
// guided bodies each of those is a cache miss, taken one after another. So each step notes where
// a supervisor's objects are, in the order the supervisors ran, and each supervisor fetches those
// of the one kAhead places after it in the last step's order. The notes are only prefetched,
// never read through: an object gone since costs one useless fetch and nothing else.
struct Footprint {
    const void* lines[10];
};

class FootprintTrail {
public:
    // Four bodies ahead measured best (two and eight were slower).
    static constexpr size_t kAhead = 4;
    // Below a few hundred bodies the fetches cost more than they save (at 1000 they pay a little).
    static constexpr size_t kFewBodies = 256;

    /// The place of supervisor `self` in this round's order; fetches the objects of the one
    /// kAhead places after it in the last round. A round is a fixed step `step`, or less when
    /// the supervisor that went first comes again (supervisors stepped by hand several times
    /// within one step), so the trail never outgrows the flock.
    size_t Enter(uint64_t step, const void* self) {
        if (step != step_ || self == first_) {
            step_ = step;
            first_ = self;
            lastCount_ = next_;
            next_ = 0;
        }
        const size_t k = next_++;
        if (lastCount_ >= kFewBodies && k + kAhead < lastCount_) {
            for (const void* line : trail_[k + kAhead].lines) __builtin_prefetch(line);
        }
        return k;
    }
    /// Whether the next step wants the notes of place `k`.
    bool Wanted(size_t k) const { return lastCount_ >= kFewBodies || k + 1 >= kFewBodies; }
    void Note(size_t k, const Footprint& f) {
        if (k >= trail_.size()) trail_.resize(k + 1);  // grows with the flock, not per step
        trail_[k] = f;
    }

private:
    std::vector<Footprint> trail_;
    uint64_t step_ = ~uint64_t{0};
    const void* first_ = nullptr;
    size_t next_ = 0;
    size_t lastCount_ = 0;
};

thread_local FootprintTrail tTrail;

const void* At(const void* p, size_t offset) { return p ? static_cast<const char*>(p) + offset : nullptr; }

}  // namespace

void MissileSupervisor::FixedUpdate() {
    const engine::Engine* engine = engine::Engine::TryGet();
    const size_t place = tTrail.Enter(engine ? engine->clock().fixedStepCount : 0, this);
    if (tTrail.Wanted(place)) {
        const ThrustControl* motor = m_motor.get().get();
        const MissileGuidance* law = m_guidance.get().get();
        tTrail.Note(place, {{this, At(this, 64), At(this, 128), At(this, 192), *m_bodyLifeAt, motor, law, At(law, 64),
                             At(law, 128), At(*m_targetTransformAt, 64)}});
    }
    if (m_phase == PhaseEnum::TRACKING) Track();
    const float now = FlightNow();
    engine::Rigidbody* rb = m_rb.get().Get();
    // The body is read once for the motor, the law and the intercept test; again only after
    // listeners (a stage change, a waypoint event) may have moved it.
    if (!*m_transform) m_transform = transform();
    engine::Transform& t = **m_transform;
    BodyState body;
    if (rb) body = BodyState::Read(*rb, t, now);
    if (m_phase == PhaseEnum::FLIGHT && !m_hasMoved && rb && body.velocity.SqrMagnitude() > 1e-6f) m_hasMoved = true;
    if (m_motor) {
        if (!rb) {
            m_motor->CommandMissile();
        } else {
            // The library's own motor without the virtual call (its Update is final).
            ThrustControl& motor = **m_motor;
            ConstantSpeed* constant = motor.m_asConstantSpeed;
            (constant ? constant->ConstantSpeed::Update(body) : motor.Update(body)).ApplyTo(*rb);
            if (m_motor->CheckFlightTimeAt(now)) {
                rb = m_rb.get().Get();
                if (rb) body = BodyState::Read(*rb, t, now);
            }
        }
        m_retiredMotor.Reset();
    }
    if (m_phase != PhaseEnum::FLIGHT || !m_hasMoved || !m_guidance || !rb) return;
    MissileGuidance::AttitudeStep attitude;
    MissileGuidance& law = **m_guidance;
    MissileGuidance::SteerResult steer =
        *m_homingLaw ? law.SteerWith(**m_homingLaw, body, true, attitude) : law.Steer(body, true, attitude);
    // An abandoned step (target or waypoint gone): nothing after the law runs.
    if (!steer.commanded) return;
    rb = m_rb.get().Get();
    if (!rb) return;
    Turn(*rb, attitude);
    steer.ApplyTo(*rb);
    CheckIntercept(body);
    if (m_stopAtIntercept && m_interceptStatus != InterceptEnum::NONE) m_phase = PhaseEnum::DONE;
    // Destroyed at the end of the frame, like every other destruction of a body: the trigger
    // contacts of this step still happen.
    if (m_destroyAtHit && m_interceptStatus == InterceptEnum::INRANGE) engine::Destroy(gameObject());
    if (m_limitFlightTime && now > m_launchTime + m_flightTime) m_phase = PhaseEnum::DONE;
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
