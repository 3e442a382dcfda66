#pragma once
// The advertising provider of desktop builds: nothing leaves the machine. Advertisements load
// after a configurable delay; a full-screen advertisement is an in-game panel with a countdown
// and a close button (a rewarded one grants its reward when the countdown ends); the banner is a
// strip along the bottom of the window. Any format can be told to fail to load or to show, so
// every branch of the code that uses advertisements can be exercised.
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "services/AdvertisingProvider.h"

namespace engine {
class GameObject;
class Text;
}  // namespace engine

namespace korvath {

struct DesktopAdSettings {
    /// Seconds (real time) from a load request to its outcome; >= 0.
    float loadDelay = 1.5f;
    /// Seconds from Initialize to its completion callback; >= 0 (0: the next frame).
    float initializeDelay = 0.0f;
    /// Seconds a full-screen panel counts down before a rewarded one pays out.
    float rewardedCountdown = 5.0f;
    float interstitialCountdown = 3.0f;
    float appOpenCountdown = 3.0f;
    /// What a rewarded advertisement grants.
    AdReward reward{300, "coins"};
    /// Per format (indexed by AdFormat): loads fail with `loadError`, shows with `showError`.
    std::array<bool, 4> failLoad{};
    std::array<bool, 4> failShow{};
    std::string loadError = "No fill (the local advertising provider was told to fail)";
    std::string showError = "The local advertising provider was told not to show";
};

class DesktopAdProvider final : public AdvertisingProvider {
public:
    DesktopAdProvider();
    explicit DesktopAdProvider(DesktopAdSettings settings);
    ~DesktopAdProvider() override;

    DesktopAdSettings settings;

    void Initialize(std::function<void()> onComplete) override;
    void Load(const std::shared_ptr<FullScreenAd>& ad, const AdRequest& request) override;
    void Show(const std::shared_ptr<FullScreenAd>& ad) override;
    void LoadBanner(const std::shared_ptr<BannerView>& banner, const AdRequest& request) override;
    void ShowBanner(const std::shared_ptr<BannerView>& banner, bool shown) override;
    void DestroyBanner(const std::shared_ptr<BannerView>& banner) override;

    /// Advances the provider's clock by `seconds` of real time and raises what is due. The
    /// running engine calls it once per frame (unscaled time, so paused games still count down).
    void Tick(float seconds);
    /// The scene's objects are gone: a panel on screen closes, the banner strip is forgotten.
    void SceneUnloaded();

    /// The full-screen advertisement on screen, or null.
    std::shared_ptr<FullScreenAd> showing() const { return panel_.ad.lock(); }
    /// The panel's root object ("AdPanel") while one is shown, else null.
    engine::GameObject* panelObject() const;
    /// The banner strip ("AdBanner") while a banner is on screen, else null.
    engine::GameObject* bannerObject() const;
    /// Seconds of countdown left on the panel (0 when none is shown or it has run out).
    float countdownLeft() const;
    /// Closes the panel as its close button does.
    void ClosePanel();

private:
    struct Pending {
        double due;
        uint64_t order;
        std::function<void()> run;
    };
    struct Panel {
        std::weak_ptr<FullScreenAd> ad;
        engine::Ref<engine::GameObject> root;
        engine::Ref<engine::Text> countdownLabel;
        float left = 0;
        bool rewarded = false;
        bool open = false;
    };
    void After(float seconds, std::function<void()> run);
    void EnsureTicking();
    void OpenPanel(const std::shared_ptr<FullScreenAd>& ad);
    void RefreshCountdown();
    void BuildBannerStrip();

    double now_ = 0;
    uint64_t nextOrder_ = 0;
    std::vector<Pending> pending_;
    Panel panel_;
    std::weak_ptr<BannerView> banner_;
    engine::Ref<engine::GameObject> bannerStrip_;
};

/// Ticks the current desktop provider once per frame of the engine it belongs to.
class DesktopAdTicker final : public engine::Subsystem {
public:
    /// With the UI: the panel it counts down is drawn over the scene.
    engine::FrameOrder Order() const override { return engine::FrameOrder::Ui; }
    void PostUpdate(float dt) override;
    void SceneUnloaded() override;
};

}  // namespace korvath
