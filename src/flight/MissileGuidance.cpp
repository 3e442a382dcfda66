#include "flight/MissileGuidance.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/math/Mathf.h"
#include "engine/physics/Rigidbody.h"
#include "flight/FlightClock.h"
#include "flight/PathFollow.h"
#include "flight/ProportionalNavigation.h"
#include "flight/VectorCalculation.h"

namespace Orvane::Steerwise {

namespace {

// The attitude step runs for every guided body in every step, and the engine's quaternion
// functions are out of line. These are Quaternion::Normalized, Quaternion::LookRotation (for
// up = +y) and Quaternion::Lerp operation for operation, in the same order, so they give the same
// bits (tests compare them); LookAlong takes the normalised forward the step already has.
inline Quaternion NormalizedQ(Quaternion q) {
    const float m = std::sqrt(Quaternion::Dot(q, q));
    if (m < 1e-12f) return Quaternion::Identity();
    return {q.x / m, q.y / m, q.z / m, q.w / m};
}

inline Quaternion LookAlong(Vector3 f) {
    if (f == Vector3::Zero()) return Quaternion::Identity();
    const Vector3 r = Vector3::Cross(Vector3::Up(), f).Normalized();
    if (r == Vector3::Zero()) return Quaternion::FromToRotation(Vector3::Forward(), f);
    const Vector3 u = Vector3::Cross(f, r);
    const float m00 = r.x, m01 = u.x, m02 = f.x;
    const float m10 = r.y, m11 = u.y, m12 = f.y;
    const float m20 = r.z, m21 = u.z, m22 = f.z;
    const float tr = m00 + m11 + m22;
    Quaternion q;
    if (tr > 0) {
        const float s = std::sqrt(tr + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return NormalizedQ(q);
}

inline Quaternion NormalisedLerp(Quaternion a, Quaternion b, float t) {
    t = engine::Mathf::Clamp01(t);
    if (Quaternion::Dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
    return NormalizedQ({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
}

}  // namespace

std::string GuidanceTypeName(MissileGuidance::GuidanceType t) {
    switch (t) {
        case MissileGuidance::GuidanceType::PROPORTIONALNAVIGATION:
            return "PROPORTIONALNAVIGATION";
    }
    return std::to_string(static_cast<int>(t));
}

std::optional<Vector3> MissileGuidance::GuidanceSettings::GetPathPos(int idx) const {
    if (idx < 0 || idx >= PathCount()) return std::nullopt;
    engine::GameObject* o = m_pathObjs[static_cast<size_t>(idx)].Get();
    if (!o) return std::nullopt;
    return o->transform()->position();
}

std::optional<Vector3> MissileGuidance::GuidanceSettings::GetPathPosLoop(int idx) const {
    if (PathCount() == 0 || idx < 0) return std::nullopt;
    return GetPathPos(idx % PathCount());
}

const std::vector<Vector3>& MissileGuidance::GuidanceSettings::GetPathPositions() {
    m_lastObjPos.clear();
    for (auto& r : m_pathObjs)
        if (engine::GameObject* o = r.Get()) m_lastObjPos.push_back(o->transform()->position());
    return m_lastObjPos;
}

std::unique_ptr<MissileGuidance> MissileGuidance::GetNewInstance(engine::GameObject* missile,
                                                                 GuidanceSettings* settings) {
    std::unique_ptr<MissileGuidance> g;
    if (settings && settings->m_targetType == TargetType::PATH) {
        g.reset(new PathFollow(missile, settings));
    } else if (settings && settings->m_targetType == TargetType::TARGET &&
               settings->m_guidanceType == GuidanceType::PROPORTIONALNAVIGATION) {
        g.reset(new ProportionalNavigation(missile, settings));
    } else {
        if (settings)
            engine::Debug::LogError("Missing handling of guidance type " + GuidanceTypeName(settings->m_guidanceType));
        g.reset(new ProportionalNavigation(missile, settings));
    }
    if (!g->constructed()) return nullptr;
    return g;
}

MissileGuidance::MissileGuidance(engine::GameObject* missile, GuidanceSettings* settings) {
    m_currentCommand = Vector3::Zero();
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
    if (settings->m_target) m_targetState = KinematicEstimator::Make(settings->m_target.Get());
    m_constructed = true;
}

bool MissileGuidance::ReadBody(BodyState& body) const {
    const engine::Rigidbody* rb = m_missileRb.Get();
    if (!rb) return false;
    body = BodyState::Read(*rb, FlightNow());
    return true;
}

bool MissileGuidance::GetTargetState(Vector3& pos, Vector3& vel) {
    if (!m_targetState) {
        pos = Vector3::Zero();
        vel = Vector3::Zero();
        return true;
    }
    return m_targetState->GetState(pos, vel);
}

std::optional<Vector3> MissileGuidance::GetCommand() {
    BodyState body;
    if (!ReadBody(body)) return std::nullopt;
    return GetCommand(body);
}

bool MissileGuidance::CommandMissile(bool doControl) {
    BodyState body;
    if (!ReadBody(body)) return false;
    SteerResult r = Steer(body, doControl);
    // Listeners of the law's events may have removed the body.
    if (engine::Rigidbody* rb = m_missileRb.Get()) r.ApplyTo(*rb);
    return r.commanded;
}

MissileGuidance::SteerResult MissileGuidance::Steer(BodyState& body, bool doControl) {
    SteerResult r;
    m_raisedEvent = false;
    // The attitude depends on the body and this law's last command only, so it is taken before
    // the command (whose arithmetic then runs beside its long chain of roots and divisions) and
    // taken again from the body read anew when the command raised an event.
    std::optional<Quaternion> attitude = Attitude(body);
    std::optional<Vector3> cmd = GetCommand(body);
    if (!cmd) return r;
    if (m_raisedEvent) {
        if (!ReadBody(body)) return r;
        attitude = Attitude(body);
    }
    r.commanded = true;
    if (std::optional<Quaternion> q = attitude) {
        r.turn = true;
        r.rotation = *q;
    }
    if (!doControl) return r;
    r.accelerate = true;
    r.acceleration = VectorCalculation::LimitMagnitude(*cmd, 1000.0f);
    m_firstCommand = false;
    m_currentCommand = r.acceleration;
    m_lastTime = body.now;
    return r;
}

void MissileGuidance::AttitudeAdjustment() {
    BodyState body;
    if (!ReadBody(body)) return;
    if (std::optional<Quaternion> q = Attitude(body)) m_missileRb->MoveRotation(*q);
}

std::optional<Quaternion> MissileGuidance::Attitude(const BodyState& body) const {
    const float dt = m_firstCommand ? 0.0f : body.now - m_lastTime;
    if (body.velocity.SqrMagnitude() < kEpsilon) return std::nullopt;
    if (m_firstCommand) return body.rotation;
    // Quaternion::Lerp(rotation, Quaternion::LookRotation(velocity, up), dt / 0.1 clamped).
    return NormalisedLerp(body.rotation, LookAlong(body.direction), std::clamp(dt / 0.1f, 0.0f, 1.0f));
}

}  // namespace Orvane::Steerwise
