#pragma once
// The advertising network behind the game's advertisements. One provider is current for the
// process; the desktop provider (a local, in-game panel) is installed until another one is.
// A provider raises every callback on the main thread and never inside the call that asked
// for it.
#include <functional>
#include <memory>

#include "services/AdTypes.h"

namespace korvath {

class AdvertisingProvider {
public:
    virtual ~AdvertisingProvider() = default;
    /// Starts the network; `onComplete` runs once it is ready (a later frame).
    virtual void Initialize(std::function<void()> onComplete) = 0;
    virtual void Load(const std::shared_ptr<FullScreenAd>& ad, const AdRequest& request) = 0;
    virtual void Show(const std::shared_ptr<FullScreenAd>& ad) = 0;
    virtual void LoadBanner(const std::shared_ptr<BannerView>& banner, const AdRequest& request) = 0;
    virtual void ShowBanner(const std::shared_ptr<BannerView>& banner, bool shown) = 0;
    virtual void DestroyBanner(const std::shared_ptr<BannerView>& banner) = 0;

    /// The current provider (the desktop one until another is installed).
    static AdvertisingProvider& Current();
    /// Installs `provider` (null: a fresh desktop provider) and returns the previous one.
    static std::unique_ptr<AdvertisingProvider> Install(std::unique_ptr<AdvertisingProvider> provider);
};

}  // namespace korvath
