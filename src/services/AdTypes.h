#pragma once
// The advertising model the game talks to: requests, errors, rewards, paid values, and the
// advertisement objects a provider loads and shows. Callbacks arrive on the main thread, in a
// later frame than the call that caused them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Event.h"

namespace korvath {

enum class AdFormat { Banner, Interstitial, Rewarded, AppOpen };
enum class AdPosition { Bottom, Top };
enum class AdOrientation { Portrait, Landscape };

/// What a load asks for; the default request targets nothing in particular.
struct AdRequest {};

struct AdError {
    std::string message;
};

/// What a rewarded advertisement grants, as the advertising account configures it.
struct AdReward {
    double amount = 0;
    std::string type;
};

/// Revenue of one impression: a currency code and a value in micro-units of that currency.
struct AdValue {
    std::string currencyCode;
    int64_t valueMicros = 0;
};

/// A full-screen advertisement (rewarded, interstitial or app-open). The provider loads and
/// shows it and raises the events; the owner subscribes before loading or showing.
class FullScreenAd {
public:
    FullScreenAd(AdFormat format, std::string unitId) : format_(format), unitId_(std::move(unitId)) {}
    FullScreenAd(const FullScreenAd&) = delete;
    FullScreenAd& operator=(const FullScreenAd&) = delete;

    engine::Event<> OnAdLoaded;
    engine::Event<const AdError&> OnAdFailedToLoad;
    /// The advertisement covers the screen.
    engine::Event<> OnAdFullScreenContentOpened;
    engine::Event<const AdError&> OnAdFullScreenContentFailed;
    engine::Event<const AdReward&> OnUserEarnedReward;
    engine::Event<> OnAdFullScreenContentClosed;
    engine::Event<> OnAdImpressionRecorded;
    engine::Event<const AdValue&> OnAdPaid;

    AdFormat format() const { return format_; }
    const std::string& unitId() const { return unitId_; }
    /// Loaded and not yet shown.
    bool IsLoaded() const { return loaded_ && !destroyed_; }
    bool IsShowing() const { return showing_; }
    bool IsDestroyed() const { return destroyed_; }

    /// Starts loading through the current provider; the outcome arrives as OnAdLoaded or
    /// OnAdFailedToLoad.
    static void Load(const std::shared_ptr<FullScreenAd>& ad, const AdRequest& request = {});
    /// Shows a loaded advertisement through the current provider; one that is not loaded
    /// reports OnAdFullScreenContentFailed.
    static void Show(const std::shared_ptr<FullScreenAd>& ad);
    /// Drops every listener; the provider raises nothing more for this advertisement.
    void Destroy();

    // Used by providers to move the state and raise the events.
    void ReportLoaded();
    void ReportFailedToLoad(const AdError& e);
    void ReportOpened();
    void ReportFailedToShow(const AdError& e);
    void ReportReward(const AdReward& r);
    void ReportClosed();
    void ReportImpression();
    void ReportPaid(const AdValue& v);

private:
    void ClearListeners();
    AdFormat format_;
    std::string unitId_;
    bool loaded_ = false;
    bool showing_ = false;
    bool destroyed_ = false;
};

/// A banner: a strip at the top or bottom of the screen.
class BannerView {
public:
    BannerView(std::string unitId, AdPosition position) : unitId_(std::move(unitId)), position_(position) {}
    BannerView(const BannerView&) = delete;
    BannerView& operator=(const BannerView&) = delete;

    engine::Event<> OnBannerAdLoaded;
    engine::Event<const AdError&> OnBannerAdLoadFailed;

    const std::string& unitId() const { return unitId_; }
    AdPosition position() const { return position_; }
    bool IsLoaded() const { return loaded_; }
    bool IsShown() const { return shown_ && !destroyed_; }
    bool IsDestroyed() const { return destroyed_; }

    static void Load(const std::shared_ptr<BannerView>& banner, const AdRequest& request = {});
    /// Shows the banner (once loaded: a banner shown before it loads appears when it does).
    static void Show(const std::shared_ptr<BannerView>& banner);
    static void Hide(const std::shared_ptr<BannerView>& banner);
    /// Removes the banner from the screen for good.
    static void Destroy(const std::shared_ptr<BannerView>& banner);

    // Used by providers.
    void ReportLoaded();
    void ReportFailedToLoad(const AdError& e);
    void SetShown(bool shown) { shown_ = shown; }
    void MarkDestroyed();
    bool wantsShow = false;  // Show was asked for

private:
    std::string unitId_;
    AdPosition position_;
    bool loaded_ = false;
    bool shown_ = false;
    bool destroyed_ = false;
};

}  // namespace korvath
