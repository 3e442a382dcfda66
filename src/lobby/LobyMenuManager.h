#pragma once
// The lobby's controller: the launcher carousel with its stats, buying and upgrading with the
// in-game money, the money and level labels, the army rank, the maps opened by level, the
// quality and control settings, and the reward, share, rate, privacy and play buttons. Every
// operation is bound to a button; nothing runs per frame. Every value lives in the profile
// store and is read when needed and written back at once.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "profile/GunScriptable.h"

namespace engine {
class Button;
class GameObject;
class Image;
class Slider;
class Text;
class Texture;
class Toggle;
class Transform;
}  // namespace engine

namespace korvath {

class LobyMenuManager final : public engine::Component {
    KORVATH_COMPONENT(LobyMenuManager)
public:
    /// The lobby controller of the live scene (set on creation, cleared on destruction).
    static inline LobyMenuManager* Instance = nullptr;

    /// The launcher in front of the carousel.
    int currentIndex = 0;
    /// Parent of the launcher models: child i is catalogue entry i, 10 units apart along x.
    engine::Ref<engine::Transform> gunsContainer;
    std::vector<GunScriptable> gunParameters;
    /// The shown launcher's stats; their maximum values say when a launcher is fully upgraded.
    engine::Ref<engine::Slider> accuracy, reload, scope;
    /// The stats one upgrade further.
    engine::Ref<engine::Slider> accuracyUpdate, reloadUpdate, scopeUpdate;
    std::vector<engine::Ref<engine::Toggle>> qualityToggles;
    std::vector<engine::Ref<engine::Toggle>> controlToggles;
    engine::Ref<engine::GameObject> gunLock;
    engine::Ref<engine::GameObject> gunUnlockEffect;
    engine::Ref<engine::Button> buyGunButton, playButton, upgradeButton, adRewardButton;
    engine::Ref<engine::Image> armyRank;
    std::vector<std::shared_ptr<engine::Texture>> armyRanks;
    engine::Ref<engine::Text> gunName, account, level, gunPrice, gunUpgradePrice;
    std::vector<engine::Ref<engine::Button>> mapButton;
    std::vector<engine::Ref<engine::GameObject>> mapLock;
    /// Child i is the row of rank i: its child 0 is an image whose child 0 marks the rank reached.
    engine::Ref<engine::Transform> ranksContainer;
    /// The player's level, read on start.
    int currentLevel = 0;
    /// Colours of a map button while its map is the chosen one, and otherwise.
    engine::Color selectedMapColor{0.85f, 0.55f, 0.12f, 0.95f};
    engine::Color mapColor{0.22f, 0.24f, 0.28f, 0.92f};

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void MenuMoveLeft();
    void MenuMoveRight();
    /// Buys the shown launcher (when the money suffices and it is not owned yet).
    void BuyGun();
    /// Upgrades the shown launcher one level; does nothing when the money is short.
    void UpgradeGun();
    /// Tweens the shown model back to scale 0.8 over 0.3 s.
    void GunToNormal();
    void SetQuality(int quality);
    void SetControl(int controlN);
    /// Stores "Map" + index = 1: the map opens in the lobby from the next start on.
    void UnlockMap(int index);
    /// Chooses map `index` for the next level (the map buttons call it) and marks its button.
    void SelectMap(int index);
    void SetRanks();
    void BuyMoney(int amount);
    /// The reward of one rewarded advertisement: 300.
    void AddReward();
    void MakeRewardedActive();
    void MakeRewardedPassive();
    void WatchAdGetMoney();
    void Play();
    void ShareApp();
    void RateApp();
    void Privacy();
    void SetupQuality();

    // Derived values of launcher i at its stored upgrade level.
    bool Owned(int i) const;
    int UpgradeLevel(int i) const;
    bool FullyUpgraded(int i) const;
    /// What the upgrade label shows: upgradePrice + 200 per level already bought.
    int ShownUpgradePrice(int i) const;
    /// The share text: the greeting, then the store page address and the identifier.
    static std::string ShareText();
    static std::string StorePage();
    static constexpr int kRewardAmount = 300;

    KORVATH_METHODS(LobyMenuManager, {"MenuMoveLeft", &LobyMenuManager::MenuMoveLeft},
                    {"MenuMoveRight", &LobyMenuManager::MenuMoveRight}, {"BuyGun", &LobyMenuManager::BuyGun},
                    {"UpgradeGun", &LobyMenuManager::UpgradeGun}, {"GunToNormal", &LobyMenuManager::GunToNormal},
                    {"SetQuality", &LobyMenuManager::SetQuality}, {"SetControl", &LobyMenuManager::SetControl},
                    {"UnlockMap", &LobyMenuManager::UnlockMap}, {"SelectMap", &LobyMenuManager::SelectMap},
                    {"SetRanks", &LobyMenuManager::SetRanks}, {"BuyMoney", &LobyMenuManager::BuyMoney},
                    {"AddReward", &LobyMenuManager::AddReward},
                    {"MakeRewardedActive", &LobyMenuManager::MakeRewardedActive},
                    {"MakeRewardedPassive", &LobyMenuManager::MakeRewardedPassive},
                    {"WatchAdGetMoney", &LobyMenuManager::WatchAdGetMoney}, {"Play", &LobyMenuManager::Play},
                    {"ShareApp", &LobyMenuManager::ShareApp}, {"RateApp", &LobyMenuManager::RateApp},
                    {"Privacy", &LobyMenuManager::Privacy})

private:
    void LockControl();
    void SetStatSliders(int i, int u);
    void RefreshMoney();
    void RefreshMapButtons();
    engine::Transform* Model(int i) const;
    static void SetToggles(const std::vector<engine::Ref<engine::Toggle>>& toggles, int on);
};

}  // namespace korvath
