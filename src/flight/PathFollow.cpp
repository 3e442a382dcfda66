/*
 * Steers a body along the waypoint objects held in its settings, handing their positions to the
 * plain-vector path law. Each command rebuilds the parameters, so edited settings count from the
 * next step, while m_state carries the active segment between calls. An empty waypoint list yields
 * zero acceleration, whereas a needed waypoint that is gone yields no command.
 */
#include "flight/PathFollow.h"

#include "engine/core/GameObject.h"

namespace Orvane::Steerwise {

PathFollow::PathFollow(engine::GameObject* missile, GuidanceSettings* settings) : MissileGuidance(missile, settings) {}

PathFollowParams PathFollow::Params() const {
    PathFollowParams p;
    p.m_loopPath = m_settings->m_loopPath;
    p.m_tTurnIn = m_settings->m_tTurnIn;
    p.m_turnMarginSimple = m_settings->m_turnMarginSimple;
    p.m_pathN = m_settings->m_pathN;
    p.m_limitAcceleration = m_settings->m_limitAcceleration;
    p.m_maxAcceleration = m_settings->m_maxAcceleration;
    return p;
}

float PathFollow::CalcTurnRadius(Vector3 p0, Vector3 p1, Vector3 p2, float speed) const {
    return PathTurnRadius(p0, p1, p2, speed, Params());
}

std::optional<Vector3> PathFollow::GetCommand(const BodyState& body) {
    if (!m_settings) return std::nullopt;
    // This refers to the settings' own list, so a waypoint doubled below stays there for later
    // calls.
    auto& objs = m_settings->m_pathObjs;
    if (objs.empty()) return Vector3::Zero();
    // A single waypoint becomes a zero-length segment onto itself, so the body steers at it.
    if (objs.size() == 1) objs.push_back(objs[0]);
    // The law reduces indices modulo the waypoint count before calling this: with three waypoints,
    // index 3 on a looping path arrives as 0.
    auto pos = [&](int i, Vector3& out) {
        engine::GameObject* o = objs[static_cast<size_t>(i)].Get();
        if (!o) return false;
        out = o->transform()->position();
        return true;
    };
    auto r = PathFollowCommand(static_cast<int>(objs.size()), pos, body.position, body.velocity, Params(), m_state);
    if (!r) return std::nullopt;
    if (r->raiseEvent) {
        m_eventNextWayPoint.Invoke(r->waypoint);
        m_raisedEvent = true;
    }
    r->Commit(m_state);
    return r->command;
}

bool PathFollow::GetTargetState(Vector3& pos, Vector3& vel) {
    vel = Vector3::Zero();
    pos = Vector3::Zero();
    if (!m_settings || m_settings->m_pathObjs.empty()) return true;
    auto p = m_settings->GetPathPos(m_settings->PathCount() - 1);
    if (!p) return false;
    pos = *p;
    return true;
}

}  // namespace Orvane::Steerwise
