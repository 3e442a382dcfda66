#include "level/LastKillCamera.h"

#include "engine/core/Core.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/store/SettingsStore.h"
#include "level/Hits.h"
#include "level/InGameControls.h"
#include "level/Launchers.h"
#include "profile/ProfileKeys.h"

namespace korvath {

using namespace engine;

bool LastKillCamera::Enabled() { return Prefs::GetInt(PrefixedKey("LastKillCamera"), 1) != 0; }
void LastKillCamera::SetEnabled(bool on) { Prefs::SetInt(PrefixedKey("LastKillCamera"), on ? 1 : 0); }

bool LastKillCamera::showing() const { return view && view->isActiveAndEnabled(); }

void LastKillCamera::Start() {
    if (view) view->SetEnabled(false);
    Ref<LastKillCamera> self(this);
    for (auto& l : launchers) {
        if (!l) continue;
        auto id = l->onMissileFired.AddListener([self](GameObject* m, GameObject* chased) {
            if (self) self->OnFired(m, chased);
        });
        listeners_.emplace_back(l, id);
    }
}

void LastKillCamera::OnDestroy() {
    for (auto& [l, id] : listeners_)
        if (l) l->onMissileFired.RemoveListener(id);
    listeners_.clear();
}

void LastKillCamera::OnFired(GameObject* missile, GameObject* chased) {
    if (chased) inFlight_.emplace_back(missile, chased);
}

void LastKillCamera::PickQuotaShot() {
    std::erase_if(inFlight_, [](const auto& p) { return !p.first; });
    InGameControls* c = InGameControls::Instance.Get();
    if (missile_ || !c || c->finished || !Enabled()) return;
    // Only a shot that can meet the quota: one kill short, at an enemy still standing.
    if (c->killedEnemyCount != c->Quota() - 1) return;
    for (const auto& [missile, chased] : inFlight_) {
        if (!chased || chased->CompareTag(tags::Died)) continue;
        missile_ = missile;
        lostAt_ = -1;
        lastPos_ = missile->transform()->position();
        lastDir_ = missile->transform()->forward();
        return;
    }
}

void LastKillCamera::LateUpdate() {
    if (!view) return;
    PickQuotaShot();
    if (GameObject* m = missile_.Get()) {
        lastPos_ = m->transform()->position();
        if (auto* rb = m->GetComponent<Rigidbody>(); rb && rb->velocity().SqrMagnitude() > 1.0f)
            lastDir_ = rb->velocity().Normalized();
        if (!view->enabled()) view->SetEnabled(true);
    } else if (view->enabled()) {
        // The missile is gone (impact, or its flight ended): hold on the spot, then cut back.
        if (lostAt_ < 0) lostAt_ = Time::time();
        if (Time::time() - lostAt_ >= linger) {
            view->SetEnabled(false);
            lostAt_ = -1;
        }
        return;
    } else {
        return;
    }
    Transform* t = view->transform();
    t->SetPosition(lastPos_ - lastDir_ * distance + Vector3{0, height, 0});
    t->LookAt(lastPos_ + lastDir_ * 4.0f);
}

}  // namespace korvath
