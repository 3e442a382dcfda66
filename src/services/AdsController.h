#pragma once
// Starts the advertising network and owns the rewarded, interstitial and banner advertisements.
// The level's and the lobby's reward buttons call UserChoseToWatchAd through Instance; the
// scene binds makeRewardActive (a rewarded advertisement can be shown) and rewardAction (the
// player earned the reward) to its handlers. Once the network is ready it also starts the
// app-open advertisements, and shows one on return to the foreground when showAppOpen is on.
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "services/AdTypes.h"

namespace korvath {

class AdsController final : public engine::Component {
    KORVATH_COMPONENT(AdsController)
public:
    /// The live controller of the scene (set when it is created, cleared when it is destroyed).
    static inline AdsController* Instance = nullptr;

    std::shared_ptr<BannerView> bannerView;
    std::shared_ptr<FullScreenAd> rewardedAd;
    std::string bannerIdIos, interIdIos, rewardedIdIos;
    /// The unit identifiers in use (the scene fills them from the deployment settings).
    std::string bannerIdAndroid, interIdAndroid, rewardedIdAndroid;
    /// Raised when the player has earned a reward.
    engine::Event<> rewardAction;
    /// Raised when a rewarded advertisement has loaded and can be shown.
    engine::Event<> makeRewardActive;
    bool isInterLoaded = false;
    bool isRewardedLoaded = false;  // kept for the scene's data; nothing reads it
    bool showBanner = true;
    bool showAppOpen = false;
    std::shared_ptr<FullScreenAd> interstitial;

    AdsController() = default;
    /// A copy (Instantiate) requests its own advertisements: it shares none with the original.
    AdsController(const AdsController& o);

    /// Shows the rewarded advertisement if one is loaded; otherwise nothing happens.
    void UserChoseToWatchAd();
    /// Shows the interstitial if one is loaded, then requests the next.
    void ShowIntertitialAd();
    void RequestRewarded();
    void RequestInterstitial();
    void RequestBanner();
    static AdRequest AdRequestBuild() { return AdRequest{}; }

    /// Whether the network reported itself ready to this controller.
    bool initialised() const { return initialised_; }

    void Awake() override;
    void Start() override;
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;

    KORVATH_METHODS(AdsController, {"UserChoseToWatchAd", &AdsController::UserChoseToWatchAd},
                    {"ShowIntertitialAd", &AdsController::ShowIntertitialAd})

private:
    void OnInitialised();
    void HandleRewardedAdLoaded();
    void HandleRewardedAdFailedToLoad(const AdError& e);
    void HandleRewardedAdOpening();
    void HandleRewardedAdFailedToShow(const AdError& e);
    void HandleUserEarnedReward(const AdReward& r);
    void HandleRewardedAdClosed();
    void HandleOnInterLoaded();
    bool initialised_ = false;
    std::shared_ptr<FullScreenAd> showingRewarded_;
    std::shared_ptr<FullScreenAd> shownInterstitial_;
};

}  // namespace korvath
