/*
 * Runs the lobby screen: the launcher carousel, the shop, the maps, the settings and the rewarded
 * advertisement. Progress lives in Prefs rather than in members, so code that changes it stores
 * the new value and then calls a refresh that reads it back. LockControl is the central refresh:
 * start-up, carousel moves, purchases, upgrades and added money all go through it, and it settles
 * buttons, prices and stat sliders for currentIndex. The chosen launcher and map are handed on
 * through GameManager.
 */
#include "lobby/LobyMenuManager.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/app/Application.h"
#include "engine/app/SceneManager.h"
#include "engine/core/Core.h"
#include "engine/render/QualitySettings.h"
#include "engine/store/SettingsStore.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "korvath/DeploymentConfig.h"
#include "profile/GameManager.h"
#include "profile/Profile.h"
#include "profile/ProfileKeys.h"
#include "services/AdsController.h"
#include "services/DeviceServices.h"

namespace korvath {

using engine::Prefs;
namespace Tween = engine::Tween;
using engine::Vector3;

namespace {
// Scale of the launcher in front; the one that leaves the front shrinks to kBackScale.
constexpr float kFrontScale = 0.8f;
constexpr float kBackScale = 0.4f;
// Local x distance between neighbouring launchers. The container slides the opposite way, so index
// 2 puts it at -20.
constexpr float kSpacing = 10.0f;
constexpr int kMoveVibrationMs = 50;

std::string Money(int amount) { return "$" + std::to_string(amount); }
}  // namespace

void LobyMenuManager::Awake() { Instance = this; }

void LobyMenuManager::OnDestroy() {
    // Cleared only if it still points here, so a manager that has already taken over stays
    // registered.
    if (Instance == this) Instance = nullptr;
}

void LobyMenuManager::Start() {
    // Comes first because everything below reads the profile's keys.
    profile::InitialiseIfNew();
    engine::Tween::Init();
    currentLevel = Prefs::GetInt(ProfileKeys::Level(), 0);
    for (int m = 0; m < static_cast<int>(mapButton.size()); ++m) {
        // A map opens when the level has reached it or when its key is already 1. The key is then
        // written as 1, so an opened map stays open whatever the level says later.
        if (!(profile::MapReached(currentLevel, m) || Prefs::GetInt(ProfileKeys::Map(m), 0) == 1)) continue;
        if (auto* b = mapButton[m].Get()) b->interactable = true;
        if (m < static_cast<int>(mapLock.size()))
            if (auto* lock = mapLock[m].Get()) lock->SetActive(false);
        Prefs::SetInt(ProfileKeys::Map(m), 1);
    }
    RefreshMoney();
    if (level) level->text = "Lvl." + std::to_string(currentLevel);
    LockControl();
    SetRanks();
    // The empty check keeps the lookup from indexing a list without sprites.
    if (armyRank && !armyRanks.empty())
        armyRank->sprite = armyRanks[profile::RankIndex(currentLevel, static_cast<int>(armyRanks.size()))];
    SetupQuality();
    // Passing the saved value through the setter makes the toggles match it.
    SetControl(Prefs::GetInt(ProfileKeys::Control(), ProfileKeys::kDefaultControl));
    RefreshMapButtons();
}

// Launcher models are the container's children, in the same order as gunParameters. Null covers a
// missing container and an index outside it, so callers test the result before animating.
engine::Transform* LobyMenuManager::Model(int i) const {
    auto* c = gunsContainer.Get();
    if (!c || i < 0 || i >= c->childCount()) return nullptr;
    return c->GetChild(i);
}

bool LobyMenuManager::Owned(int i) const { return Prefs::GetInt(ProfileKeys::Gun(i), 0) == 1; }
int LobyMenuManager::UpgradeLevel(int i) const { return Prefs::GetInt(ProfileKeys::GunLevel(i), 0); }

bool LobyMenuManager::FullyUpgraded(int i) const {
    // An index outside the catalogue counts as not fully upgraded.
    if (i < 0 || i >= static_cast<int>(gunParameters.size())) return false;
    GunRatings r = gunParameters[i].RatingsAt(UpgradeLevel(i));
    // The sliders' maxima define the cap: with a maximum of 100, a rating of 100 is full and 99 is
    // not. A missing slider counts as not full, so without all three the launcher never reads as
    // fully upgraded.
    auto atMax = [](int v, const engine::Ref<engine::Slider>& s) {
        return s && static_cast<float>(v) >= s->maxValue();
    };
    return atMax(r.accuracy, accuracy) && atMax(r.reload, reload) && atMax(r.scope, scope);
}

int LobyMenuManager::ShownUpgradePrice(int i) const {
    // A base price of 500 at upgrade level 3 shows 500 + 600 = 1100. The sum is made in 64 bits
    // and clamped, so it cannot overflow an int.
    int64_t p = static_cast<int64_t>(gunParameters[i].upgradePrice) + 200LL * UpgradeLevel(i);
    return static_cast<int>(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX));
}

// Fills two sets of sliders: the plain ones show the ratings at level u, the Update ones those at
// u + 1, so the player sees what the next upgrade brings.
void LobyMenuManager::SetStatSliders(int i, int u) {
    const GunScriptable& g = gunParameters[i];
    GunRatings now = g.RatingsAt(u), next = g.RatingsAt(u + 1);
    if (accuracy) accuracy->SetValue(static_cast<float>(now.accuracy));
    if (reload) reload->SetValue(static_cast<float>(now.reload));
    if (scope) scope->SetValue(static_cast<float>(now.scope));
    if (accuracyUpdate) accuracyUpdate->SetValue(static_cast<float>(next.accuracy));
    if (reloadUpdate) reloadUpdate->SetValue(static_cast<float>(next.reload));
    if (scopeUpdate) scopeUpdate->SetValue(static_cast<float>(next.scope));
}

// Brings the screen in line with the launcher at currentIndex, reading ownership, upgrade level
// and money afresh from Prefs. Callers must therefore store their changes before calling it.
void LobyMenuManager::LockControl() {
    int i = currentIndex;
    GameManager::SetCurrentGun(i);
    // There may be more models than catalogue entries, since the carousel is bounded by the
    // models. Such a launcher only gets a warning, and the panel keeps its previous content.
    if (i < 0 || i >= static_cast<int>(gunParameters.size())) {
        engine::Debug::LogWarning(fmt::format("The lobby has no catalogue entry for launcher {}", i));
        return;
    }
    const GunScriptable& g = gunParameters[i];
    if (gunName) gunName->text = g.name;
    if (auto* m = Model(i)) Tween::Scale(m, kFrontScale, 0.5f);
    int money = Prefs::GetInt(ProfileKeys::Account(), 0);
    bool owned = Owned(i);
    if (FullyUpgraded(i)) {
        // Nothing is left to sell, so the button is hidden rather than disabled; the other branch
        // has to show it again for the next launcher.
        if (upgradeButton) upgradeButton->gameObject()->SetActive(false);
        if (accuracy) accuracy->SetValue(accuracy->maxValue());
        if (reload) reload->SetValue(reload->maxValue());
        if (scope) scope->SetValue(scope->maxValue());
    } else {
        if (upgradeButton) upgradeButton->gameObject()->SetActive(true);
        SetStatSliders(i, UpgradeLevel(i));
        if (gunUpgradePrice) gunUpgradePrice->text = Money(ShownUpgradePrice(i));
        // Needs both ownership and enough money; an account equal to the price is enough.
        if (upgradeButton) upgradeButton->interactable = money >= g.upgradePrice && owned;
    }
    if (owned) {
        if (gunLock) gunLock->SetActive(false);
        if (playButton) playButton->interactable = true;
    } else {
        // An unowned launcher can be looked at but not taken into a level.
        if (playButton) playButton->interactable = false;
        if (gunLock) gunLock->SetActive(true);
        if (gunPrice) gunPrice->text = Money(g.price);
        if (buyGunButton) buyGunButton->interactable = money >= g.price;
    }
}

void LobyMenuManager::MenuMoveLeft() {
    if (currentIndex <= 0) return;
    // Shrinks the old front launcher before the index changes; LockControl then enlarges the new
    // one.
    if (auto* m = Model(currentIndex)) Tween::Scale(m, kBackScale, 0.5f);
    --currentIndex;
    // Moving from index 3 to 2 slides the container from -30 to -20. The target comes from the
    // index, not the current position, so quick presses during a slide still end in the right
    // place.
    if (auto* c = gunsContainer.Get()) Tween::MoveLocalX(c, -kSpacing * static_cast<float>(currentIndex), 1.0f, false);
    Vibration::Vibrate(kMoveVibrationMs);
    LockControl();
}

void LobyMenuManager::MenuMoveRight() {
    auto* c = gunsContainer.Get();
    // Stops at the last model; with 5 children the highest index is 4.
    if (!c || currentIndex >= c->childCount() - 1) return;
    if (auto* m = Model(currentIndex)) Tween::Scale(m, kBackScale, 0.5f);
    ++currentIndex;
    Tween::MoveLocalX(c, -kSpacing * static_cast<float>(currentIndex), 1.0f, false);
    Vibration::Vibrate(kMoveVibrationMs);
    LockControl();
}

void LobyMenuManager::GunToNormal() {
    // Ends the swell started by a purchase or an upgrade, acting on whichever launcher is in front
    // at that moment.
    if (auto* m = Model(currentIndex)) Tween::Scale(m, kFrontScale, 0.3f);
}

void LobyMenuManager::BuyGun() {
    int i = currentIndex;
    if (i < 0 || i >= static_cast<int>(gunParameters.size())) return;
    const GunScriptable& g = gunParameters[i];
    int money = Prefs::GetInt(ProfileKeys::Account(), 0);
    // The buy button is only pressable when this holds; a call from anywhere else must not
    // charge twice or run the account below zero either.
    if (Owned(i) || money < g.price) return;
    // The tween finishes later, when the lobby may be gone; the callback tests this reference
    // before using it.
    engine::Ref<LobyMenuManager> self(this);
    if (auto* m = Model(i)) {
        Tween::Scale(m, 1.2f, 0.7f).OnComplete([self] {
            if (self) self->GunToNormal();
        });
        // Two full turns about y, linear so that they join without slowing in between.
        Tween::Rotate(m, {0, 360, 0}, 0.5f, engine::RotateMode::FastBeyond360)
            .SetEase(engine::Ease::Linear)
            .SetLoops(2);
        // The effect appears at the model's first child when it has one, otherwise at the model
        // itself.
        engine::Transform* anchor = m->childCount() > 0 ? m->GetChild(0) : m;
        if (auto* fx = gunUnlockEffect.Get())
            engine::Destroy(engine::Instantiate(fx, anchor->position(), fx->transform()->rotation()), 2.0f);
    }
    // Stored before RefreshMoney, which reads the account back: 1000 less a price of 300 shows
    // $700.
    Prefs::SetInt(ProfileKeys::Account(), money - g.price);
    RefreshMoney();
    // Must precede LockControl, which would otherwise still take the launcher for unowned and
    // disable Play.
    Prefs::SetInt(ProfileKeys::Gun(i), 1);
    if (playButton) playButton->interactable = true;
    LockControl();
}

void LobyMenuManager::UpgradeGun() {
    int i = currentIndex;
    if (i < 0 || i >= static_cast<int>(gunParameters.size())) return;
    const GunScriptable& g = gunParameters[i];
    int money = Prefs::GetInt(ProfileKeys::Account(), 0);
    // An account exactly equal to the price passes.
    if (money < g.upgradePrice) return;
    engine::Ref<LobyMenuManager> self(this);
    if (auto* m = Model(i)) {
        Tween::Scale(m, 1.2f, 0.7f).OnComplete([self] {
            if (self) self->GunToNormal();
        });
        if (auto* fx = gunUnlockEffect.Get())
            engine::Destroy(engine::Instantiate(fx, m->position(), fx->transform()->rotation()), 2.0f);
    }
    // The stored level rises by one. LockControl below reads it again and hides the upgrade button
    // if the new ratings have reached the sliders' maxima.
    int u = UpgradeLevel(i);
    Prefs::SetInt(ProfileKeys::GunLevel(i), u + 1);
    SetStatSliders(i, u + 1);
    // The label showed upgradePrice + 200 per level; the charge is the base price.
    Prefs::SetInt(ProfileKeys::Account(), money - g.upgradePrice);
    RefreshMoney();
    LockControl();
}

void LobyMenuManager::SetToggles(const std::vector<engine::Ref<engine::Toggle>>& toggles, int on) {
    // Everything is switched off first so that at most one toggle ends up on. The WithoutNotify
    // setters keep this from firing the toggles' change callbacks. An index outside the list
    // leaves all of them off.
    for (auto& t : toggles)
        if (t) t->SetIsOnWithoutNotify(false);
    if (on >= 0 && on < static_cast<int>(toggles.size()) && toggles[on]) toggles[on]->SetIsOnWithoutNotify(true);
}

void LobyMenuManager::SetQuality(int quality) {
    // The checked q, not the raw argument, is shown, stored and applied, so an unusable saved
    // value is replaced in Prefs too.
    int q = profile::IndexInRange(quality, engine::QualitySettings::count(), ProfileKeys::kDefaultQuality, "quality");
    SetToggles(qualityToggles, q);
    Prefs::SetInt(ProfileKeys::Quality(), q);
    engine::QualitySettings::SetQualityLevel(q, true);
}

void LobyMenuManager::SetupQuality() {
    SetQuality(Prefs::GetInt(ProfileKeys::Quality(), ProfileKeys::kDefaultQuality));
}

void LobyMenuManager::SetControl(int controlN) {
    // Control modes past the toggles are accepted (the level knows what they mean); no toggle
    // shows them.
    SetToggles(controlToggles, controlN);
    Prefs::SetInt(ProfileKeys::Control(), controlN);
}

void LobyMenuManager::UnlockMap(int index) {
    // Only records the unlock; the button and its lock change when Start next reads the key.
    if (index >= 0) Prefs::SetInt(ProfileKeys::Map(index), 1);
}

void LobyMenuManager::SelectMap(int index) {
    // Stored first, because RefreshMapButtons asks GameManager which map is current.
    GameManager::SetCurrentMap(index);
    RefreshMapButtons();
}

void LobyMenuManager::RefreshMapButtons() {
    for (int m = 0; m < static_cast<int>(mapButton.size()); ++m)
        if (auto* b = mapButton[m].Get())
            b->normalColor = m == GameManager::GetCurrentMap() ? selectedMapColor : mapColor;
}

void LobyMenuManager::SetRanks() {
    auto* rows = ranksContainer.Get();
    if (!rows) return;
    // Level 7 lights 7 / 2 = 3 rows, fewer if there are fewer sprites or rows. Levels 0 and 1
    // light none.
    int n = std::min({currentLevel / 2, static_cast<int>(armyRanks.size()), rows->childCount()});
    for (int r = 0; r < n; ++r) {
        engine::Transform* row = rows->GetChild(r);
        // Rows are expected to hold the image as their first child, and the image its own first
        // child to switch on; a row without children is skipped.
        if (row->childCount() == 0) continue;
        engine::Transform* image = row->GetChild(0);
        if (image->childCount() > 0) image->GetChild(0)->gameObject()->SetActive(true);
        if (auto* img = image->gameObject()->GetComponent<engine::Image>()) img->color = {1, 1, 1, 1};
    }
}

void LobyMenuManager::RefreshMoney() {
    if (account) account->text = Money(Prefs::GetInt(ProfileKeys::Account(), 0));
}

void LobyMenuManager::BuyMoney(int amount) {
    // Added in 64 bits and clamped, so 2147483000 + 1000 stops at 2147483647 instead of wrapping
    // to a negative account.
    int64_t v = static_cast<int64_t>(Prefs::GetInt(ProfileKeys::Account(), 0)) + amount;
    Prefs::SetInt(ProfileKeys::Account(), static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)));
    RefreshMoney();
    // What the money now affords may have changed.
    LockControl();
}

// Goes through BuyMoney, so the reward also updates the money label and the buttons it makes
// affordable.
void LobyMenuManager::AddReward() { BuyMoney(kRewardAmount); }

void LobyMenuManager::MakeRewardedActive() {
    if (adRewardButton) adRewardButton->interactable = true;
}
void LobyMenuManager::MakeRewardedPassive() {
    if (adRewardButton) adRewardButton->interactable = false;
}

void LobyMenuManager::WatchAdGetMoney() {
    // Disabled before the advertisement is requested, so a second press cannot ask for another. It
    // stays that way until MakeRewardedActive is called. No money is added here; that is
    // AddReward's job.
    MakeRewardedPassive();
    if (AdsController::Instance)
        AdsController::Instance->UserChoseToWatchAd();
    else
        engine::Debug::LogWarning("No advertising controller in this scene: nothing to watch");
}

// Needs no arguments: LockControl and SelectMap have already given GameManager the launcher and
// the map.
void LobyMenuManager::Play() { engine::SceneManager::LoadScene("GameScene"); }

std::string LobyMenuManager::StorePage() {
    // The identifier is appended without a separator, so kStoreUrl has to end exactly where it
    // begins.
    return std::string(deployment::kStoreUrl) + engine::Application::identifier();
}

std::string LobyMenuManager::ShareText() { return "Check out this game  " + StorePage(); }

void LobyMenuManager::ShareApp() { ShareSheet::Share("Amazing Korvath simulator", ShareText()); }

void LobyMenuManager::RateApp() { engine::Application::OpenURL(StorePage()); }

void LobyMenuManager::Privacy() { engine::Application::OpenURL(deployment::kPrivacyUrl); }

}  // namespace korvath
