/*
 * Builds the guidance law that the settings ask for and runs its command cycle on the missile's
 * rigid body. A cycle asks the law for an acceleration, reads the body afterwards, turns the nose
 * towards the velocity and then applies the capped command as a force. The time and flag of the
 * last applied command are shared between cycles and set the pace of the turning, so the attitude
 * step has to run before they are updated.
 */
#include "flight/MissileGuidance.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Rigidbody.h"
#include "flight/FlightClock.h"
#include "flight/PathFollow.h"
#include "flight/ProportionalNavigation.h"
#include "flight/VectorCalculation.h"

namespace Orvane::Steerwise {

namespace {

// Quaternion::LookRotation(v, up) for up = +y, the nose attitude of every guided body in every
// step: the same frame (right = up x forward, normalised; up' = forward x right) and the same
// matrix-to-quaternion branches, with one reciprocal per length instead of a division per
// component and without the final normalisation (the attitude step's blend is normalised by
// MoveRotation anyway; this result is unit length to rounding). `m` is |v|.
engine::Quaternion LookAlongUp(Vector3 v, float m) {
    // Too short a vector has no direction; the negated test also catches NaN.
    if (!(m > 1e-5f)) return engine::Quaternion::Identity();
    const float h = std::sqrt(v.x * v.x + v.z * v.z);  // |up x v|
    // Forward (anti)parallel to up: LookRotation's own fallback.
    if (!(h > 1e-5f * m)) return engine::Quaternion::LookRotation(v, Vector3::Up());
    // For v = (0, 0, 10) this gives f = (0, 0, 1), r = (1, 0, 0) and u = (0, 1, 0), which is the
    // identity rotation.
    const float im = 1.0f / m, ih = 1.0f / h;
    const Vector3 f = v * im;
    const Vector3 r{v.z * ih, 0.0f, -v.x * ih};
    const Vector3 u = Vector3::Cross(f, r);
    // Columns r, u, f of the rotation matrix.
    const float m00 = r.x, m01 = u.x, m02 = f.x;
    const float m10 = r.y, m11 = u.y, m12 = f.y;
    const float m20 = r.z, m21 = u.z, m22 = f.z;
    const float tr = m00 + m11 + m22;
    // Each branch takes the root of a sum that is well above zero in its case, so the division by
    // s stays accurate. A positive trace makes s greater than 2.
    if (tr > 0) {
        float s = std::sqrt(tr + 1.0f) * 2, is = 1.0f / s;
        return {(m21 - m12) * is, (m02 - m20) * is, (m10 - m01) * is, 0.25f * s};
    }
    // With no positive trace the largest diagonal entry decides. Flying along -z gives the
    // diagonal (-1, 1, -1), so the m11 branch returns (0, 1, 0, 0), a half turn about y.
    if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2, is = 1.0f / s;
        return {0.25f * s, (m01 + m10) * is, (m02 + m20) * is, (m21 - m12) * is};
    }
    if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2, is = 1.0f / s;
        return {(m01 + m10) * is, 0.25f * s, (m12 + m21) * is, (m02 - m20) * is};
    }
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2, is = 1.0f / s;
    return {(m02 + m20) * is, (m12 + m21) * is, 0.25f * s, (m10 - m01) * is};
}

}  // namespace

std::string_view GuidanceTypeName(MissileGuidance::GuidanceType t) {
    switch (t) {
        case MissileGuidance::GuidanceType::PROPORTIONALNAVIGATION: return "PROPORTIONALNAVIGATION";
    }
    return "UNKNOWN";
}

// An index out of range and a path object that is gone both give nullopt, so callers cannot tell
// them apart.
std::optional<Vector3> MissileGuidance::GuidanceSettings::GetPathPos(int idx) const {
    if (idx < 0 || idx >= PathCount()) return std::nullopt;
    engine::GameObject* o = m_pathObjs[static_cast<size_t>(idx)].Get();
    if (!o) return std::nullopt;
    return o->transform()->position();
}

std::optional<Vector3> MissileGuidance::GuidanceSettings::GetPathPosLoop(int idx) const {
    if (PathCount() == 0 || idx < 0) return std::nullopt;
    // With 3 path objects index 7 reads entry 1; the empty path was ruled out above, as the
    // remainder by zero is undefined.
    return GetPathPos(idx % PathCount());
}

// Objects that are gone are left out, so an index here can differ from the one in m_pathObjs. The
// returned reference is to a member that the next call refills.
const std::vector<Vector3>& MissileGuidance::GuidanceSettings::GetPathPositions() {
    m_lastObjPos.clear();
    for (auto& r : m_pathObjs)
        if (engine::GameObject* o = r.Get()) m_lastObjPos.push_back(o->transform()->position());
    return m_lastObjPos;
}

std::unique_ptr<MissileGuidance> MissileGuidance::GetNewInstance(engine::GameObject* missile, GuidanceSettings* settings) {
    std::unique_ptr<MissileGuidance> g;
    if (settings && settings->m_targetType == TargetType::PATH) {
        g.reset(new PathFollow(missile, settings));
    } else if (settings && settings->m_targetType == TargetType::TARGET &&
               settings->m_guidanceType == GuidanceType::PROPORTIONALNAVIGATION) {
        g.reset(new ProportionalNavigation(missile, settings));
    } else {
        // An unhandled combination is logged and still gets proportional navigation; null settings
        // reach the constructor, which logs them itself.
        if (settings)
            engine::Debug::LogError(std::string("Missing handling of guidance type ") +
                                    std::string(GuidanceTypeName(settings->m_guidanceType)));
        g.reset(new ProportionalNavigation(missile, settings));
    }
    // A constructor cannot return failure, so the flag it sets last tells whether the instance is
    // usable.
    if (!g->constructed()) return nullptr;
    return g;
}

MissileGuidance::MissileGuidance(engine::GameObject* missile, GuidanceSettings* settings) {
    m_currentCommand_ = Vector3::Zero();
    m_firstCommand = true;
    if (!missile || !missile->IsAlive()) {
        engine::Debug::LogError("A valid missile object must be provided when instantiating missile guidance");
        return;
    }
    if (!settings) {
        engine::Debug::LogError("Valid settings must be provided whn instantiating missile guidance");
        return;
    }
    m_missile = missile;
    m_settings = settings;
    m_missileRb = missile->GetComponent<engine::Rigidbody>();
    // The estimator exists only if a target is set at this point; GetTargetState relies on that to
    // tell "no target" from "target gone".
    if (settings->m_target) m_targetState = KinematicEstimator::Create(settings->m_target.Get());
    m_constructed = true;
}

bool MissileGuidance::GetTargetState(Vector3& pos, Vector3& vel) {
    // Having no target counts as success, with a state at rest at the world origin; false is left
    // for a tracked object that has gone.
    if (!m_targetState) {
        pos = Vector3::Zero();
        vel = Vector3::Zero();
        return true;
    }
    return m_targetState->GetState(pos, vel);
}

bool MissileGuidance::CommandMissile(bool doControl) {
    std::optional<Vector3> cmd = GetCommand();
    // Looked up after GetCommand, so the body is read as the law left it, or found to be gone.
    engine::Rigidbody* rb = m_missileRb.Get();
    if (!rb) return false;
    FlightStep step = FlightStep::Read(rb, FlightNow());
    return SteerAndApply(rb, step, cmd, doControl);
}

// Inline into both cycles: it runs once per body and step.
inline bool MissileGuidance::SteerAndApply(engine::Rigidbody* rb, const FlightStep& step, const std::optional<Vector3>& cmd,
                                    bool doControl) {
    // Runs even without control or a command, and before m_firstCommand and m_lastTime change,
    // since it measures its time step from them.
    AttitudeAdjustment(rb, step.transform, step.now, step.velocity, step.speed);
    if (!doControl || !cmd) return cmd.has_value();
    // A command 1500 units/s² long is shortened to 1000 in the same direction.
    Vector3 c = VectorCalculation::LimitMagnitude(*cmd, 1000.0f);
    rb->AddForce(c, engine::ForceMode::Acceleration);
    m_firstCommand = false;
    m_currentCommand_ = c;
    m_lastTime = step.now;
    return true;
}

std::optional<Vector3> MissileGuidance::GetCommandFor(FlightStep& step) {
    std::optional<Vector3> cmd = GetCommand();
    engine::Rigidbody* rb = m_missileRb.Get();
    // Read again after the law has run, keeping the caller's clock. The new step starts with
    // targetSampled false, and a missing body leaves rb null, which CommandMissileFor tests.
    step = rb ? FlightStep::Read(rb, step.now) : FlightStep{};
    return cmd;
}

bool MissileGuidance::CommandMissileFor(FlightStep& step, bool doControl) {
    if (!step.rb || m_missileRb.Get() != step.rb) {
        // Another body (or none): the plain cycle, and `step` no longer describes what ran.
        bool applied = CommandMissile(doControl);
        step.rb = nullptr;
        return applied;
    }
    std::optional<Vector3> cmd = GetCommandFor(step);
    engine::Rigidbody* rb = step.rb;
    if (!rb) return false;
    return SteerAndApply(rb, step, cmd, doControl);
}

void MissileGuidance::AttitudeAdjustment() {
    if (engine::Rigidbody* rb = m_missileRb.Get()) {
        Vector3 v = rb->velocity();
        AttitudeAdjustment(rb, rb->transform(), FlightNow(), v, v.Magnitude());
    }
}

// Blends the attitude towards the direction of flight; `speed` must be the length of `v`, as
// LookAlongUp divides by it.
void MissileGuidance::AttitudeAdjustment(engine::Rigidbody* rb, const engine::Transform* tr, float now, Vector3 v,
                                         float speed) {
    float dt = m_firstCommand ? 0.0f : now - m_lastTime;
    // An almost motionless body has no usable direction and keeps its attitude.
    if (v.SqrMagnitude() < kEpsilon) return;
    // Without interpolation the transform holds the simulated pose and is cheaper to read.
    engine::Quaternion current = rb->interpolation() == engine::RigidbodyInterpolation::None
                                     ? tr->rotation()
                                     : rb->rotation();
    // Until a command has been applied there is no earlier time to measure from, so the present
    // attitude is held.
    if (m_firstCommand) {
        rb->MoveRotation(current);
        return;
    }
    // A step of 0.02 s goes a fifth of the way, and 0.1 s or more goes all the way without
    // overshooting.
    float t = std::clamp(dt / 0.1f, 0.0f, 1.0f);
    // Quaternion::Lerp without its normalisation: MoveRotation normalises the blend anyway.
    engine::Quaternion look = LookAlongUp(v, speed);
    // A quaternion and its negative are the same rotation; flipping the sign makes the blend take
    // the shorter way round.
    if (engine::Quaternion::Dot(current, look) < 0) look = {-look.x, -look.y, -look.z, -look.w};
    rb->MoveRotation({current.x + (look.x - current.x) * t, current.y + (look.y - current.y) * t,
                      current.z + (look.z - current.z) * t, current.w + (look.w - current.w) * t});
}

}  // namespace Orvane::Steerwise
