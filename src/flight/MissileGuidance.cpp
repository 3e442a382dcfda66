/*
 * Picks and builds a guidance law from its settings and runs one steering cycle of it on the
 * missile's rigid body. The cycle reads the body into a BodyState, has the law compute a command
 * and an attitude step, and only then applies the turn and acceleration. The physics body is held
 * by reference and looked up for each cycle, so a body that is gone ends the cycle early. The
 * waypoint lookups answer by index or as a list of the waypoints still alive.
 */
#include "flight/MissileGuidance.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/math/Mathf.h"
#include "engine/physics/Rigidbody.h"
#include "flight/AttitudeBatch.h"
#include "flight/FlightClock.h"
#include "flight/PathFollow.h"
#include "flight/ProportionalNavigation.h"
#include "flight/VectorCalculation.h"

namespace Orvane::Steerwise {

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

// The empty path is ruled out first because the modulo would divide by zero. With 3 waypoints, idx
// 5 reads waypoint 2.
std::optional<Vector3> MissileGuidance::GuidanceSettings::GetPathPosLoop(int idx) const {
    if (PathCount() == 0 || idx < 0) return std::nullopt;
    return GetPathPos(idx % PathCount());
}

// Destroyed waypoints are skipped, so places here need not match indices in m_pathObjs: if the
// second of three is gone, entry 1 is the third waypoint.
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
        // An unhandled type is logged and still flies with proportional navigation. Null settings
        // also arrive here, but the constructor rejects and logs them.
        if (settings)
            engine::Debug::LogError("Missing handling of guidance type " + GuidanceTypeName(settings->m_guidanceType));
        g.reset(new ProportionalNavigation(missile, settings));
    }
    // A constructor cannot return failure, so it leaves this flag false when it stops early, and
    // the half-built law is dropped here.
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
    // Without a target no estimator exists, and TargetStateAt then reports success with zero
    // position and velocity.
    if (settings->m_target) m_targetState = KinematicEstimator::Make(settings->m_target.Get());
    m_constructed = true;
}

bool MissileGuidance::ReadBody(BodyState& body) const {
    const engine::Rigidbody* rb = m_missileRb.Get();
    if (!rb) return false;
    body = BodyState::Read(*rb, FlightNow());
    return true;
}

bool MissileGuidance::GetTargetState(Vector3& pos, Vector3& vel) { return TargetStateAt(FlightNow(), pos, vel); }

std::optional<Vector3> MissileGuidance::GetCommand() {
    BodyState body;
    if (!ReadBody(body)) return std::nullopt;
    return GetCommand(body);
}

bool MissileGuidance::CommandMissile(bool doControl) {
    BodyState body;
    if (!ReadBody(body)) return false;
    // With doControl false the turn is still applied, but no acceleration is, and the last command
    // and its time stay unchanged.
    SteerResult r = Steer(body, doControl);
    // Listeners of the law's events may have removed the body.
    if (engine::Rigidbody* rb = m_missileRb.Get()) r.ApplyTo(*rb);
    return r.commanded;
}

MissileGuidance::SteerResult MissileGuidance::Steer(BodyState& body, bool doControl) {
    AttitudeStep attitude;
    SteerResult r = Steer(body, doControl, attitude);
    if (std::optional<Quaternion> q = attitude.Rotation()) {
        r.turn = true;
        r.rotation = *q;
    }
    return r;
}

// The blend grows with the time since the last applied command, which this call does not reset:
// 0.05 s after it, t is 0.05 / 0.1 = 0.5.
void MissileGuidance::AttitudeAdjustment() {
    BodyState body;
    if (!ReadBody(body)) return;
    if (std::optional<Quaternion> q = Attitude(body)) m_missileRb->MoveRotation(*q);
}

std::optional<Quaternion> MissileGuidance::AttitudeStep::Rotation() const {
    switch (kind) {
        case Kind::NONE:
            return std::nullopt;
        case Kind::HOLD:
            return from;
        case Kind::BLEND:
            return BlendedAttitude(from, forward, t);
    }
    // Reached only by a kind outside the enum, which gives no turn.
    return std::nullopt;
}

}  // namespace Orvane::Steerwise
