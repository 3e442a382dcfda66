/*
 * Start loads the saved rating and start count, and Update turns an Escape press on Android into
 * either the panel or a quit, as WouldPrompt decides. Later and RateOkay both close the panel, but
 * RateOkay alone stores a rating and marks the player as having rated. WouldPrompt relies on the
 * values Start loaded, so Start must run first.
 */
#include "services/RateMechanics.h"

#include <algorithm>

#include "engine/app/Application.h"
#include "engine/app/SceneManager.h"
#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Slider.h"
#include "korvath/DeploymentConfig.h"
#include "profile/ProfileKeys.h"

namespace korvath {

using engine::Prefs;

engine::GameObject* RateMechanics::Panel() const {
    auto* t = transform();
    return t->childCount() > 0 ? t->GetChild(0)->gameObject() : nullptr;
}

void RateMechanics::Awake() {
    if (engine::Application::platform() == engine::RuntimePlatform::Android)
        engine::SceneManager::SetHandlesBackKey(true);
}

void RateMechanics::Start() {
    if (auto* panel = Panel(); panel && panel->transform()->childCount() > 0)
        rateBar_ = panel->transform()->GetChild(0)->gameObject()->GetComponent<engine::Slider>();
    if (!rateBar_) engine::Debug::LogWarning("The rate panel has no rating slider; ratings read as 0");
    // The member keeps the number of earlier starts while the profile gets one more, so the very
    // first start sees 0.
    useCount_ = Prefs::GetInt(ProfileKeys::UseCount(), 0);
    Prefs::SetInt(ProfileKeys::UseCount(), useCount_ + 1);
    rate_ = Prefs::GetFloat(ProfileKeys::Rate(), 0.0f);
    if (rateBar_) rateBar_->SetValue(rate_);
    appUrl_ = std::string(deployment::kStoreUrl) + engine::Application::identifier();
}

bool RateMechanics::WouldPrompt() const {
    // A period below 1 would divide by zero; one start is the shortest period there is.
    int period = std::max(1, minUseCount);
    bool rated = Prefs::GetInt(ProfileKeys::Rated(), 0) == 1;
    // With minUseCount 2, a player who has not rated is asked when useCount_ is 1, 3, 5. After a
    // rating below 4 the period is 3, so useCount_ 2, 5, 8 ask again.
    bool a = useCount_ % period == period - 1 && !rated && !rateOpened_;
    bool b = useCount_ % (period + 1) == period && rated && rate_ < 4 && !rateOpened_;
    return a || b;
}

void RateMechanics::Update() {
    if (engine::Application::platform() != engine::RuntimePlatform::Android) return;
    if (!engine::Input::GetKeyDown(engine::KeyCode::Escape)) return;
    if (WouldPrompt())
        OpenRatePanel();
    else
        engine::Application::Quit();
}

void RateMechanics::OpenRatePanel() {
    if (auto* p = Panel()) p->SetActive(true);
    // Stays set after the panel closes, so the next Escape quits.
    rateOpened_ = true;
}

void RateMechanics::Later() {
    if (auto* p = Panel()) p->SetActive(false);
}

void RateMechanics::RateOkay() {
    if (auto* p = Panel()) p->SetActive(false);
    float value = rateBar_ ? rateBar_->value() : 0.0f;
    Prefs::SetFloat(ProfileKeys::Rate(), value);
    if (value >= oppenStoreMinVal) engine::Application::OpenURL(appUrl_);
    Prefs::SetInt(ProfileKeys::Rated(), 1);
}

}  // namespace korvath
