#include "services/AppOpenAddManager.h"

#include <fmt/format.h>

#include "engine/core/Debug.h"
#include "korvath/DeploymentConfig.h"

namespace korvath {

namespace {
std::unique_ptr<AppOpenAddManager>& Slot() {
    static std::unique_ptr<AppOpenAddManager> instance;
    return instance;
}
constexpr double kFreshHours = 4.0;
}  // namespace

AppOpenAddManager::AppOpenAddManager() : adUnitId(deployment::kAdUnitAppOpen) {}

AppOpenAddManager& AppOpenAddManager::Instance() {
    auto& s = Slot();
    if (!s) s.reset(new AppOpenAddManager());
    return *s;
}

void AppOpenAddManager::ResetInstance() {
    auto& s = Slot();
    if (!s) return;
    if (s->ad_) s->ad_->Destroy();
    if (s->loading_) s->loading_->Destroy();
    s.reset();
}

bool AppOpenAddManager::IsAdAvailable() const {
    if (!ad_) return false;
    double hours = std::chrono::duration<double, std::ratio<3600>>(now() - loadTime_).count();
    return hours < kFreshHours;
}

void AppOpenAddManager::LoadAd() {
    if (IsAdAvailable()) return;
    // A load already under way is replaced: its outcome no longer matters.
    if (loading_) loading_->Destroy();
    // App-open advertisements are requested in portrait, whatever the game's orientation.
    auto ad = std::make_shared<FullScreenAd>(AdFormat::AppOpen, adUnitId);
    loading_ = ad;
    std::weak_ptr<FullScreenAd> weak = ad;
    ad->OnAdLoaded.AddListener([this, weak] {
        if (auto a = weak.lock()) HandleLoaded(a);
    });
    ad->OnAdFailedToLoad.AddListener([this, weak](const AdError& e) {
        if (auto a = weak.lock()) HandleLoadFailed(a, e);
    });
    ++loadRequests_;
    FullScreenAd::Load(ad, AdRequest{});
}

void AppOpenAddManager::HandleLoaded(const std::shared_ptr<FullScreenAd>& ad) {
    if (loading_ == ad) loading_.reset();
    // The load callbacks are done with; the show handlers are subscribed when it is shown.
    ad->OnAdLoaded.RemoveAllListeners();
    ad->OnAdFailedToLoad.RemoveAllListeners();
    if (ad_ && ad_ != ad) ad_->Destroy();
    ad_ = ad;
    loadTime_ = now();
}

void AppOpenAddManager::HandleLoadFailed(const std::shared_ptr<FullScreenAd>& ad, const AdError& e) {
    if (loading_ == ad) loading_.reset();
    ad->Destroy();
    engine::Debug::Log(fmt::format("Failed to load the ad. (reason: {})", e.message));
}

void AppOpenAddManager::ShowAdIfAvailable() {
    if (!IsAdAvailable() || isShowingAd_) return;
    auto ad = ad_;
    // Subscribed again for each showing, so drop what an earlier showing left.
    ad->OnAdFullScreenContentOpened.RemoveAllListeners();
    ad->OnAdFullScreenContentClosed.RemoveAllListeners();
    ad->OnAdFullScreenContentFailed.RemoveAllListeners();
    ad->OnAdImpressionRecorded.RemoveAllListeners();
    ad->OnAdPaid.RemoveAllListeners();
    ad->OnAdFullScreenContentOpened.AddListener([this] {
        engine::Debug::Log("Displayed app open ad");
        isShowingAd_ = true;
    });
    std::weak_ptr<FullScreenAd> weak = ad;
    ad->OnAdFullScreenContentClosed.AddListener([this, weak] {
        engine::Debug::Log("Closed app open ad");
        if (ad_ == weak.lock()) ad_.reset();
        isShowingAd_ = false;
        LoadAd();
    });
    ad->OnAdFullScreenContentFailed.AddListener([this, weak](const AdError& e) {
        engine::Debug::Log(fmt::format("Failed to present the ad (reason: {})", e.message));
        if (ad_ == weak.lock()) ad_.reset();
        isShowingAd_ = false;
        LoadAd();
    });
    ad->OnAdImpressionRecorded.AddListener([] { engine::Debug::Log("Recorded ad impression"); });
    ad->OnAdPaid.AddListener([](const AdValue& v) {
        engine::Debug::Log(fmt::format("Received paid event. (currency: {}, value: {}", v.currencyCode, v.valueMicros));
    });
    // The panel opens in a later frame; until then a second request must not show it again.
    isShowingAd_ = true;
    FullScreenAd::Show(ad);
}

}  // namespace korvath
