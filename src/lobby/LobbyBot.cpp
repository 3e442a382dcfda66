/*
 * Plays the lobby by looking at its state at a fixed pace and pressing at most one button per
 * look. Think is a ladder of priorities: an open advertisement, the reward button, shopping,
 * bringing the best launcher forward, the map, then Play. Each rung that presses returns at once,
 * and the next look starts again from the top with the state that press left behind. Once Play is
 * pressed the bot stays idle.
 */
#include "lobby/LobbyBot.h"

#include <fmt/format.h>

#include "engine/core/Core.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Button.h"
#include "lobby/LobyMenuManager.h"
#include "profile/GameManager.h"
#include "profile/ProfileKeys.h"
#include "services/AdvertisingProvider.h"
#include "services/DesktopAdProvider.h"

namespace korvath {

namespace {
bool Pressable(const engine::Button* b) { return b && b->IsInteractable(); }
}  // namespace

void LobbyBot::Update() {
    if (played_) return;
    // Counts every frame, before the wait check, because adPatience is measured against it.
    inLobby_ += engine::Time::unscaledDeltaTime();
    wait_ -= engine::Time::unscaledDeltaTime();
    if (wait_ > 0) return;
    wait_ = thinkInterval;
    last_ = Think();
}

// Presses one arrow, one place at a time: going from launcher 1 to 4 takes three looks. False
// means either already there or the arrow could not be pressed, so a caller that needs to know
// compares currentIndex itself. Think has already checked that the lobby exists.
bool LobbyBot::MoveTowards(int index) {
    auto* l = lobby.Get();
    if (l->currentIndex == index) return false;
    engine::Button* b = (index < l->currentIndex ? leftButton : rightButton).Get();
    return Pressable(b) && b->Press();
}

LobbyBot::Step LobbyBot::Think() {
    auto* l = lobby.Get();
    if (!l || !l->IsStarted()) return Step::None;

    // An advertisement on screen: wait out the countdown, then close it.
    if (auto* desk = dynamic_cast<DesktopAdProvider*>(&AdvertisingProvider::Current()); desk && desk->panelObject()) {
        // While the panel is up every path returns, so nothing behind it gets pressed.
        if (desk->countdownLeft() > 0) return Step::None;
        auto* close = desk->panelObject()->GetComponentInChildren<engine::Button>();
        if (Pressable(close) && close->Press()) return Step::CloseAd;
        return Step::None;
    }
    if (watchAds && !watched_ && Pressable(l->adRewardButton.Get())) {
        // Set before the press, so this bot asks for one advertisement only.
        watched_ = true;
        l->adRewardButton->Press();
        return Step::WatchAd;
    }

    // Shopping: the cheapest purchase first, else the cheapest upgrade.
    int money = engine::Prefs::GetInt(ProfileKeys::Account(), 0);
    int count = static_cast<int>(l->gunParameters.size());
    int target = -1;
    bool buy = false;
    for (int i = 0; i < count; ++i) {
        const auto& g = l->gunParameters[i];
        // With 500 in the account and unowned launchers at 400 and 300, the one at 300 wins. On
        // equal prices the earlier one stays.
        if (!l->Owned(i) && money >= g.price && (target < 0 || !buy || g.price < l->gunParameters[target].price)) {
            target = i;
            buy = true;
        }
    }
    // Reached only when nothing can be bought; buy stays false, which selects the upgrade button
    // and the Upgrade step below.
    if (target < 0)
        for (int i = 0; i < count; ++i) {
            const auto& g = l->gunParameters[i];
            if (l->Owned(i) && !l->FullyUpgraded(i) && money >= g.upgradePrice &&
                (target < 0 || g.upgradePrice < l->gunParameters[target].upgradePrice))
                target = i;
        }
    if (target >= 0) {
        if (MoveTowards(target)) return Step::Move;
        // MoveTowards also returns false when the arrow is blocked, so the bot makes sure the
        // target is in front before it spends money on it.
        if (l->currentIndex == target) {
            engine::Button* b = (buy ? l->buyGunButton : l->upgradeButton).Get();
            if (Pressable(b) && b->Press()) {
                // The account is read again here because money was taken before the press.
                engine::Debug::Log(fmt::format("Lobby bot: {} {} (${} left)", buy ? "bought" : "upgraded",
                                               l->gunParameters[target].name,
                                               engine::Prefs::GetInt(ProfileKeys::Account(), 0)));
                return buy ? Step::Buy : Step::Upgrade;
            }
        }
    }

    // Done shopping: the best owned launcher (the last in the catalogue), the highest open map.
    int best = 0;
    // The last owned index wins; with none owned, launcher 0 is used.
    for (int i = 0; i < count; ++i)
        if (l->Owned(i)) best = i;
    if (MoveTowards(best)) return Step::Move;
    if (!pickedMap_) {
        // The search runs once, whether or not it finds a pressable map, so later looks go on to
        // Play.
        pickedMap_ = true;
        for (int m = static_cast<int>(l->mapButton.size()) - 1; m >= 0; --m)
            if (Pressable(l->mapButton[m].Get())) {
                l->mapButton[m]->Press();
                return Step::PickMap;
            }
    }
    // A player waits a moment for the reward button before leaving.
    if (watchAds && !watched_ && inLobby_ < adPatience) return Step::None;
    if (Pressable(l->playButton.Get())) {
        engine::Debug::Log(fmt::format("Lobby bot: plays {} on map {}", l->gunParameters[l->currentIndex].name,
                                       GameManager::GetCurrentMap()));
        // Set before the press, so Update does no more thinking from here on.
        played_ = true;
        l->playButton->Press();
        return Step::Play;
    }
    return Step::None;
}

}  // namespace korvath
