#include "level/LevelBot.h"

#include <cmath>

#include "engine/app/Application.h"
#include "engine/app/SceneManager.h"
#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/Button.h"
#include "engine/ui/Joystick.h"
#include "level/Aiming.h"
#include "level/Hits.h"
#include "level/InGameControls.h"
#include "level/Launchers.h"
#include "level/LevelRuns.h"
#include "level/Target.h"

namespace korvath {

using namespace engine;

namespace {

GameObject* ActiveGun(const InGameControls& c, int* index = nullptr) {
    for (size_t i = 0; i < c.guns.size(); ++i)
        if (c.guns[i] && c.guns[i]->activeInHierarchy()) {
            if (index) *index = static_cast<int>(i);
            return c.guns[i].Get();
        }
    return nullptr;
}

Button* FindButton(GameObject* panel, std::string_view name) {
    if (!panel) return nullptr;
    for (Button* b : panel->GetComponentsInChildren<Button>())
        if (b->gameObject()->name == name) return b;
    return nullptr;
}

/// Signed angle in degrees from a to b about the world up axis.
float YawTo(Vector3 from, Vector3 to) {
    const float a = std::atan2(from.x, from.z), b = std::atan2(to.x, to.z);
    return Mathf::DeltaAngle(a * Mathf::Rad2Deg, b * Mathf::Rad2Deg);
}
float Elevation(Vector3 d) { return std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * Mathf::Rad2Deg; }

}  // namespace

// ---- LevelRunRecorder ---------------------------------------------------------------------

void LevelRunRecorder::LateUpdate() {
    InGameControls* c = GetComponent<InGameControls>();
    if (!c || reported_ || !c->finished) return;
    if (endTime_ < 0) endTime_ = c->operationDuration;
    const bool won = c->winPanel && c->winPanel->activeSelf();
    const bool lost = c->losePanel && c->losePanel->activeSelf();
    if (!won && !lost) return;  // a rank award counts once it is claimed
    LevelReport r;
    r.level = c->currentLevel;
    r.won = won;
    r.kills = c->killedEnemyCount;
    r.fired = c->firedMissileCount;
    r.passed = c->passedEnemyCount;
    r.health = c->healthBar ? c->healthBar->value() : 0.0f;
    r.duration = endTime_;
    r.earned = c->earned;
    r.seed = Engine::Get().options().seed;
    LevelRuns::Report(r);
    reported_ = true;
}

void LevelRunRecorder::OnDestroy() {
    // The level is being left (or the run is ending): after the last counted level, stop.
    if (reported_ && LevelRuns::LimitReached()) Application::Quit();
}

// ---- LevelBot ------------------------------------------------------------------------------

void LevelBot::Update() {
    InGameControls* c = GetComponent<InGameControls>();
    if (!c) return;
    if (c->finished) {
        Leave(*c);
        return;
    }
    Aim(*c);
}

void LevelBot::OnDisable() {
    InputSystem* in = InputSystem::Get();
    if (!in) return;
    in->GamepadAxis(0, 0);
    in->GamepadAxis(1, 0);
    if (holding_) in->KeyUp(KeyCode::Space);
    holding_ = false;
}

void LevelBot::Leave(InGameControls& c) {
    InputSystem* in = InputSystem::Get();
    if (in) {
        in->GamepadAxis(0, 0);
        in->GamepadAxis(1, 0);
        if (holding_) in->KeyUp(KeyCode::Space);
        holding_ = false;
    }
    const float now = Time::time();
    if (finishedAt_ < 0) finishedAt_ = now;
    if (now - finishedAt_ < panelDelay) return;
    finishedAt_ = now;  // one press per look
    if (c.rankPanel && c.rankPanel->activeSelf() && !(c.winPanel && c.winPanel->activeSelf())) {
        if (Button* b = FindButton(c.rankPanel.Get(), "Claim")) b->Press();
    } else if (c.winPanel && c.winPanel->activeSelf()) {
        // Every third level it goes home to shop (the lobby's bot plays on from there).
        bool shop = LevelRuns::finished() % 3 == 0 && engine::SceneManager::Exists("Lobby");
        if (Button* b = FindButton(c.winPanel.Get(), shop ? "Home" : "Next Level")) b->Press();
    } else if (c.losePanel && c.losePanel->activeSelf()) {
        if (Button* b = FindButton(c.losePanel.Get(), "Restart")) b->Press();
    }
}

void LevelBot::Aim(InGameControls& c) {
    InputSystem* in = InputSystem::Get();
    int gunIndex = 0;
    GameObject* gun = ActiveGun(c, &gunIndex);
    if (!in || !gun) return;
    auto* aiming = gun->GetComponent<RoatateWithSwipe>();
    if (!aiming || !aiming->gunCamera) return;
    Transform* pitch = aiming->gunCamera.Get();
    const Vector3 eye = pitch->position();

    // What a player sees: the enemies still standing, the nearest first, tanks before the rest
    // (two of them through lose the level), and one already fired at only when nothing else is.
    GameObject* best = nullptr;
    float bestScore = 1e30f;
    for (const auto& go : Engine::Get().LiveObjects()) {
        if (!tags::IsLockable(go->tag)) continue;
        auto* sd = go->GetComponent<ShootDown>();
        if (!sd || sd->isDead()) continue;
        const Vector3 d = go->transform()->position() - eye;
        float score = d.Magnitude();
        if (go->tag == tags::EnemyTank || go->tag == tags::EnemyArmored) score *= 0.6f;
        if (sd->missileIntercepting) score += 2000.0f;
        if (score < bestScore) {
            bestScore = score;
            best = go;
        }
    }
    aimed_ = best;
    float h = 0, v = 0;
    if (best) {
        const Vector3 d = best->transform()->position() + Vector3{0, 1, 0} - eye;
        const Vector3 f = pitch->forward();
        const float g = std::max(0.1f, aiming->Gain());
        const float yawErr = YawTo(f, d);
        const float pitchErr = Elevation(d) - Elevation(f);
        h = Mathf::Clamp(yawErr / g * 0.5f, -1.0f, 1.0f);
        v = Mathf::Clamp(pitchErr / g * 0.5f, -1.0f, 1.0f);
        if (std::fabs(h) < 0.06f) h = 0;
        if (std::fabs(v) < 0.06f) v = 0;
    }
    if (aiming->control != 0) {
        in->GamepadConnected(true);
        in->GamepadAxis(0, h);
        in->GamepadAxis(1, v);
    } else {
        // A swipe: dx × g / 10 degrees of yaw per pixel moved, dy × g / -10 of pitch.
        const Vector2 base{900, 360};
        const float g = std::max(0.1f, aiming->Gain());
        if (!touching_) {
            in->TouchDown(0, base);
            touching_ = true;
        } else if (h != 0 || v != 0) {
            Vector2 p = Input::touchCount() > 0 ? Input::GetTouch(0).position : base;
            p = p + Vector2{h * 20.0f / g * 10.0f / 2.0f, -v * 20.0f / g * 10.0f / 2.0f};
            in->TouchMove(0, p);
        }
    }

    // Fire at a locked enemy: its marker is on and it has not been fired at yet.
    const float now = Time::time();
    if (gun->GetComponentInChildren<RocketShooter>()) {
        bool lockSeen = false;
        for (const auto& go : Engine::Get().LiveObjects()) {
            auto* t = go->GetComponent<Target>();
            auto* sd = go->GetComponent<ShootDown>();
            if (t && t->enabled() && sd && !sd->missileIntercepting && !sd->isDead()) lockSeen = true;
        }
        if (lockSeen && now - lastPress_ >= pressInterval && gunIndex < static_cast<int>(c.gunButtons.size()) &&
            c.gunButtons[gunIndex]) {
            if (auto* b = c.gunButtons[gunIndex]->GetComponent<Button>()) {
                b->Press();
                lastPress_ = now;
            }
        }
    } else if (gun->GetComponentInChildren<MisileShooter>()) {
        const bool onTarget = best && std::fabs(h) < 0.2f && std::fabs(v) < 0.2f;
        if (onTarget != holding_) {
            if (onTarget)
                in->KeyDown(KeyCode::Space);
            else
                in->KeyUp(KeyCode::Space);
            holding_ = onTarget;
        }
    }
}

}  // namespace korvath
