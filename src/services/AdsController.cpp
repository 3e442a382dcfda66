/*
 * Starts the advertising provider and keeps a banner, an interstitial and a rewarded advertisement
 * requested for the scene. Start leads to OnInitialised in a later frame, which makes the first
 * requests; after that the rewarded advertisement's events drive its next request, while showing
 * the interstitial requests its successor. Listeners reach the controller through a Ref, since it
 * may be gone when they run. The controller's shared pointers keep advertisements alive, so one
 * still on screen moves to a second pointer before its replacement is stored.
 */
#include "services/AdsController.h"

#include <fmt/format.h>

#include "engine/core/Debug.h"
#include "services/AdvertisingProvider.h"
#include "services/AppOpenAddManager.h"

namespace korvath {

using engine::Debug;

// The advertisement pointers and the loaded and initialised flags are left out, so a copy begins
// empty and fills itself when its own Start runs.
AdsController::AdsController(const AdsController& o)
    : engine::Component(o),
      bannerIdIos(o.bannerIdIos),
      interIdIos(o.interIdIos),
      rewardedIdIos(o.rewardedIdIos),
      bannerIdAndroid(o.bannerIdAndroid),
      interIdAndroid(o.interIdAndroid),
      rewardedIdAndroid(o.rewardedIdAndroid),
      rewardAction(o.rewardAction),
      makeRewardActive(o.makeRewardActive),
      showBanner(o.showBanner),
      showAppOpen(o.showAppOpen) {}

void AdsController::Awake() { Instance = this; }

void AdsController::Start() {
    Instance = this;
    engine::Ref<AdsController> self(this);
    AdvertisingProvider::Current().Initialize([self] {
        if (auto* c = self.Get()) c->OnInitialised();
    });
}

void AdsController::OnInitialised() {
    initialised_ = true;
    if (showBanner) RequestBanner();
    RequestInterstitial();
    RequestRewarded();
    // A load started here arrives in a later frame, so the show below can only present an
    // advertisement the process-wide manager already held, for example from an earlier scene.
    AppOpenAddManager::Instance().LoadAd();
    if (showAppOpen) AppOpenAddManager::Instance().ShowAdIfAvailable();
}

void AdsController::OnApplicationPause(bool paused) {
    if (!paused && showAppOpen) AppOpenAddManager::Instance().ShowAdIfAvailable();
}

void AdsController::OnDestroy() {
    if (bannerView) BannerView::Destroy(bannerView);
    // Nothing may call back into a destroyed controller.
    if (rewardedAd) rewardedAd->Destroy();
    if (interstitial) interstitial->Destroy();
    if (showingRewarded_) showingRewarded_->Destroy();
    // A newer controller may have taken Instance already; clearing it then would cut off the live
    // one.
    if (Instance == this) Instance = nullptr;
}

// Also runs after a reward, a failed show and a close. When a reward is earned, the advertisement
// is still on screen and moves to showingRewarded_; its close then clears that pointer and
// requests again, replacing the one requested at the reward.
void AdsController::RequestRewarded() {
    if (rewardedAd) {
        // The advertisement on screen still reports its closing to this controller; any other
        // one that is replaced reports nothing more.
        if (rewardedAd->IsShowing())
            showingRewarded_ = rewardedAd;
        else
            rewardedAd->Destroy();
    }
    rewardedAd = std::make_shared<FullScreenAd>(AdFormat::Rewarded, rewardedIdAndroid);
    engine::Ref<AdsController> self(this);
    rewardedAd->OnAdLoaded.AddListener([self] {
        if (auto* c = self.Get()) c->HandleRewardedAdLoaded();
    });
    rewardedAd->OnAdFailedToLoad.AddListener([self](const AdError& e) {
        if (auto* c = self.Get()) c->HandleRewardedAdFailedToLoad(e);
    });
    rewardedAd->OnAdFullScreenContentOpened.AddListener([self] {
        if (auto* c = self.Get()) c->HandleRewardedAdOpening();
    });
    rewardedAd->OnAdFullScreenContentFailed.AddListener([self](const AdError& e) {
        if (auto* c = self.Get()) c->HandleRewardedAdFailedToShow(e);
    });
    rewardedAd->OnUserEarnedReward.AddListener([self](const AdReward& r) {
        if (auto* c = self.Get()) c->HandleUserEarnedReward(r);
    });
    rewardedAd->OnAdFullScreenContentClosed.AddListener([self] {
        if (auto* c = self.Get()) c->HandleRewardedAdClosed();
    });
    FullScreenAd::Load(rewardedAd, AdRequestBuild());
}

void AdsController::UserChoseToWatchAd() {
    if (rewardedAd && rewardedAd->IsLoaded()) FullScreenAd::Show(rewardedAd);
}

void AdsController::HandleRewardedAdLoaded() {
    Debug::Log("HandleRewardedAdLoaded event received");
    makeRewardActive.Invoke();
}

void AdsController::HandleRewardedAdFailedToLoad(const AdError&) {
    // Silent, and no new request: the reward buttons stay off until a later request.
}

void AdsController::HandleRewardedAdOpening() { Debug::Log("HandleRewardedAdOpening event received"); }

void AdsController::HandleRewardedAdFailedToShow(const AdError& e) {
    Debug::Log("HandleRewardedAdFailedToShow event received with message: " + e.message);
    RequestRewarded();
}

void AdsController::HandleUserEarnedReward(const AdReward& r) {
    Debug::Log(fmt::format("HandleRewardedAdRewarded event received for {} {}", r.amount, r.type));
    rewardAction.Invoke();
    RequestRewarded();
}

void AdsController::HandleRewardedAdClosed() {
    Debug::Log("HandleRewardedAdClosed event received");
    showingRewarded_.reset();
    RequestRewarded();
}

void AdsController::RequestInterstitial() {
    if (interstitial) interstitial->Destroy();
    interstitial = std::make_shared<FullScreenAd>(AdFormat::Interstitial, interIdAndroid);
    engine::Ref<AdsController> self(this);
    interstitial->OnAdLoaded.AddListener([self] {
        if (auto* c = self.Get()) c->HandleOnInterLoaded();
    });
    FullScreenAd::Load(interstitial, AdRequestBuild());
}

void AdsController::HandleOnInterLoaded() {
    isInterLoaded = true;
    Debug::Log("HandleAdLoaded event received");
}

void AdsController::ShowIntertitialAd() {
    if (!isInterLoaded) return;
    FullScreenAd::Show(interstitial);
    isInterLoaded = false;
    // The shown interstitial outlives the request that replaces it.
    shownInterstitial_ = std::move(interstitial);
    // The move left interstitial null, so this request does not call Destroy on the advertisement
    // that is about to open.
    RequestInterstitial();
}

void AdsController::RequestBanner() {
    if (bannerView) BannerView::Destroy(bannerView);
    bannerView = std::make_shared<BannerView>(bannerIdAndroid, AdPosition::Bottom);
    BannerView::Load(bannerView, AdRequestBuild());
    // The banner is not loaded yet; the provider puts it up when the load arrives, because a show
    // was asked for.
    BannerView::Show(bannerView);
}

}  // namespace korvath
