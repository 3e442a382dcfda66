/*
 * Forwards load and show requests for full-screen and banner advertisements to the current
 * AdvertisingProvider, and turns the reports coming back into state flags and listener events. The
 * destroyed_ flag gates both directions: once it is set, requests are ignored and reports no
 * longer reach listeners.
 */
#include "services/AdTypes.h"

#include "services/AdvertisingProvider.h"

namespace korvath {

void FullScreenAd::Load(const std::shared_ptr<FullScreenAd>& ad, const AdRequest& request) {
    if (ad && !ad->destroyed_) AdvertisingProvider::Current().Load(ad, request);
}

// Does not look at loaded_, so a request for an advertisement that has not loaded still reaches
// the provider.
void FullScreenAd::Show(const std::shared_ptr<FullScreenAd>& ad) {
    if (ad && !ad->destroyed_) AdvertisingProvider::Current().Show(ad);
}

// Leaves the state flags alone, so the advertisement stays usable and can take new listeners.
void FullScreenAd::ClearListeners() {
    OnAdLoaded.RemoveAllListeners();
    OnAdFailedToLoad.RemoveAllListeners();
    OnAdFullScreenContentOpened.RemoveAllListeners();
    OnAdFullScreenContentFailed.RemoveAllListeners();
    OnUserEarnedReward.RemoveAllListeners();
    OnAdFullScreenContentClosed.RemoveAllListeners();
    OnAdImpressionRecorded.RemoveAllListeners();
    OnAdPaid.RemoveAllListeners();
}

void FullScreenAd::Destroy() {
    // Set before the listeners go, so later reports are dropped. The provider is not told, and
    // showing_ keeps its value until a close or a failed show is reported.
    destroyed_ = true;
    loaded_ = false;
    ClearListeners();
}

void FullScreenAd::ReportLoaded() {
    if (destroyed_) return;
    // Flags change before the event fires, so a listener already sees the new state.
    loaded_ = true;
    OnAdLoaded.Invoke();
}
void FullScreenAd::ReportFailedToLoad(const AdError& e) {
    if (destroyed_) return;
    loaded_ = false;
    OnAdFailedToLoad.Invoke(e);
}
void FullScreenAd::ReportOpened() {
    if (destroyed_) return;
    // A shown advertisement is used up: it cannot be shown a second time.
    loaded_ = false;
    showing_ = true;
    OnAdFullScreenContentOpened.Invoke();
}
void FullScreenAd::ReportFailedToShow(const AdError& e) {
    // Cleared ahead of the destroyed_ check, so an advertisement destroyed while on screen does
    // not count as showing for ever. ReportClosed does the same.
    showing_ = false;
    if (destroyed_) return;
    loaded_ = false;
    OnAdFullScreenContentFailed.Invoke(e);
}
void FullScreenAd::ReportReward(const AdReward& r) {
    if (!destroyed_) OnUserEarnedReward.Invoke(r);
}
void FullScreenAd::ReportClosed() {
    showing_ = false;
    if (!destroyed_) OnAdFullScreenContentClosed.Invoke();
}
void FullScreenAd::ReportImpression() {
    if (!destroyed_) OnAdImpressionRecorded.Invoke();
}
void FullScreenAd::ReportPaid(const AdValue& v) {
    if (!destroyed_) OnAdPaid.Invoke(v);
}

void BannerView::Load(const std::shared_ptr<BannerView>& banner, const AdRequest& request) {
    if (banner && !banner->destroyed_) AdvertisingProvider::Current().LoadBanner(banner, request);
}
void BannerView::Show(const std::shared_ptr<BannerView>& banner) {
    if (!banner || banner->destroyed_) return;
    // Records the wish before the provider is called, so it is already current during that call.
    banner->wantsShow = true;
    AdvertisingProvider::Current().ShowBanner(banner, true);
}
void BannerView::Hide(const std::shared_ptr<BannerView>& banner) {
    if (!banner || banner->destroyed_) return;
    banner->wantsShow = false;
    AdvertisingProvider::Current().ShowBanner(banner, false);
}
void BannerView::Destroy(const std::shared_ptr<BannerView>& banner) {
    if (!banner || banner->destroyed_) return;
    // The provider goes first, while the banner is not yet marked as destroyed and its listeners
    // are still attached.
    AdvertisingProvider::Current().DestroyBanner(banner);
    banner->MarkDestroyed();
}
void BannerView::ReportLoaded() {
    if (destroyed_) return;
    loaded_ = true;
    OnBannerAdLoaded.Invoke();
}
void BannerView::ReportFailedToLoad(const AdError& e) {
    // Leaves loaded_ as it was: a banner that loaded earlier still counts as loaded after a failed
    // reload.
    if (destroyed_) return;
    OnBannerAdLoadFailed.Invoke(e);
}
void BannerView::MarkDestroyed() {
    destroyed_ = true;
    shown_ = false;
    wantsShow = false;
    OnBannerAdLoaded.RemoveAllListeners();
    OnBannerAdLoadFailed.RemoveAllListeners();
}

}  // namespace korvath
