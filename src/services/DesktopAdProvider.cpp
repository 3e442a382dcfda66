/*
 * Simulates an advertising network inside the game, with a local panel and a banner strip.
 * Requests are queued through After, and Tick, driven by DesktopAdTicker, runs those that have
 * come due, so load and show outcomes arrive after the call that asked for them. Tick also counts
 * down the open panel, pays the reward and restores a banner whose strip was lost. Advertisements
 * are held weakly: their owner keeps them alive, and a panel whose owner let go is removed.
 */
#include "services/DesktopAdProvider.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Core.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace korvath {

using namespace engine;

namespace {
// Above every layout of the game, so the panel takes the presses while it is up.
constexpr int kPanelSortingOrder = 1000;
constexpr int kBannerSortingOrder = 900;
// The standard banner is 50 units high on a phone; 56 reference pixels on a 720-line layout.
constexpr float kBannerHeight = 56.0f;

float CountdownOf(const DesktopAdSettings& s, AdFormat f) {
    switch (f) {
        case AdFormat::Rewarded:
            return s.rewardedCountdown;
        case AdFormat::Interstitial:
            return s.interstitialCountdown;
        case AdFormat::AppOpen:
            return s.appOpenCountdown;
        case AdFormat::Banner:
            break;
    }
    return 0.0f;
}

Text* AddLabel(Transform* parent, const char* name, std::string text, int fontSize, Vector2 anchor, Vector2 position,
               Vector2 size, Color color = Color::White()) {
    auto* go = GameObject::Create(name, parent);
    return go->AddComponent<Text>([&](Text& t) {
        t.SetAnchor(anchor);
        t.anchoredPosition = position;
        t.sizeDelta = size;
        t.text = std::move(text);
        t.fontSize = fontSize;
        t.color = color;
    });
}
}  // namespace

DesktopAdProvider::DesktopAdProvider() = default;
DesktopAdProvider::DesktopAdProvider(DesktopAdSettings s) : settings(std::move(s)) {}

DesktopAdProvider::~DesktopAdProvider() {
    // Objects of a live scene made by this provider go with it.
    if (Engine::TryGet()) {
        // The Close button's listener holds this provider's address, so the panel must not outlive
        // it.
        if (auto* root = panel_.root.Get()) DestroyImmediate(root);
        if (auto* strip = bannerStrip_.Get()) DestroyImmediate(strip);
    }
}

void DesktopAdProvider::EnsureTicking() {
    if (Engine* e = Engine::TryGet()) e->GetSubsystem<DesktopAdTicker>();
}

// Queues the work even for a zero or negative delay, so it does not run inside the caller. With
// now_ at 2.0 and a delay of 0.5 it is due at 2.5 and runs in the first Tick that brings now_
// there or beyond.
void DesktopAdProvider::After(float seconds, std::function<void()> run) {
    EnsureTicking();
    pending_.push_back({now_ + std::max(0.0f, seconds), nextOrder_++, std::move(run)});
}

void DesktopAdProvider::Initialize(std::function<void()> onComplete) {
    After(settings.initializeDelay, [fn = std::move(onComplete)] {
        if (fn) fn();
    });
}

// The queue holds a weak pointer, so an advertisement released or destroyed before the delay ends
// is skipped. The failure settings are read when the work runs, not when the load was requested.
void DesktopAdProvider::Load(const std::shared_ptr<FullScreenAd>& ad, const AdRequest&) {
    std::weak_ptr<FullScreenAd> weak = ad;
    After(settings.loadDelay, [this, weak] {
        auto a = weak.lock();
        if (!a || a->IsDestroyed()) return;
        if (settings.failLoad[static_cast<size_t>(a->format())])
            a->ReportFailedToLoad({settings.loadError});
        else
            a->ReportLoaded();
    });
}

// The checks run when the queued work does, so of two loaded advertisements shown in the same
// frame the first opens and the second is told that another is on screen.
void DesktopAdProvider::Show(const std::shared_ptr<FullScreenAd>& ad) {
    std::weak_ptr<FullScreenAd> weak = ad;
    After(0.0f, [this, weak] {
        auto a = weak.lock();
        if (!a || a->IsDestroyed()) return;
        if (!a->IsLoaded())
            a->ReportFailedToShow({"The advertisement is not loaded"});
        else if (panel_.open)
            a->ReportFailedToShow({"Another advertisement is on screen"});
        else if (settings.failShow[static_cast<size_t>(a->format())])
            a->ReportFailedToShow({settings.showError});
        else
            OpenPanel(a);
    });
}

void DesktopAdProvider::OpenPanel(const std::shared_ptr<FullScreenAd>& ad) {
    panel_ = {};
    panel_.ad = ad;
    panel_.open = true;
    panel_.rewarded = ad->format() == AdFormat::Rewarded;
    panel_.left = CountdownOf(settings, ad->format());
    if (Engine::TryGet()) {
        auto* root = GameObject::Create("AdPanel");
        root->AddComponent<Canvas>([](Canvas& c) { c.sortingOrder = kPanelSortingOrder; });
        auto* backdrop = GameObject::Create("Backdrop", root->transform());
        backdrop->AddComponent<Image>([](Image& i) {
            i.Stretch();
            i.color = {0.03f, 0.04f, 0.06f, 0.97f};
        });
        const char* title = panel_.rewarded ? "Rewarded advertisement" : "Advertisement";
        AddLabel(root->transform(), "Title", title, 44, {0.5f, 0.5f}, {0, 170}, {1000, 60}, {0.95f, 0.75f, 0.2f, 1});
        AddLabel(root->transform(), "Body", "Korvath: more launchers, more maps, more ranks. Hold the line.", 28,
                 {0.5f, 0.5f}, {0, 60}, {1100, 44});
        AddLabel(root->transform(), "Notice",
                 "A local advertisement: nothing was downloaded and nothing leaves this machine.", 20, {0.5f, 0.5f},
                 {0, 10}, {1100, 32}, {0.7f, 0.72f, 0.76f, 1});
        panel_.countdownLabel = AddLabel(root->transform(), "Countdown", "", 32, {0.5f, 0.5f}, {0, -90}, {900, 48});
        auto* close = GameObject::Create("Close", root->transform());
        close->AddComponent<Button>([this](Button& b) {
            b.SetAnchor({1, 1});
            b.anchoredPosition = {-24, -24};
            b.sizeDelta = {150, 56};
            b.label = "Close";
            b.fontSize = 26;
            b.onClick.AddListener([this] { ClosePanel(); });
        });
        panel_.root = root;
    }
    RefreshCountdown();
    // The panel's state is complete before the first report, because a listener may change it;
    // panel_.open is therefore tested again before a reward is paid.
    ad->ReportOpened();
    ad->ReportImpression();
    // Nothing is sold on the desktop; the paid event reports what was earned: nothing.
    ad->ReportPaid({"USD", 0});
    // A panel with no countdown pays out at once.
    if (panel_.open && panel_.left <= 0 && panel_.rewarded) {
        panel_.rewarded = false;
        if (auto a = panel_.ad.lock()) a->ReportReward(settings.reward);
        RefreshCountdown();
    }
}

void DesktopAdProvider::RefreshCountdown() {
    auto* label = panel_.countdownLabel.Get();
    if (!label) return;
    auto ad = panel_.ad.lock();
    // Asks the advertisement's format because panel_.rewarded turns false once the reward is paid,
    // and the label must then still say what was earned.
    bool isRewarded = ad && ad->format() == AdFormat::Rewarded;
    // Rounded up, so 4.2 seconds left reads 5 and the label does not show 0 while time remains.
    int seconds = static_cast<int>(std::ceil(std::max(0.0f, panel_.left)));
    if (isRewarded)
        label->text = panel_.left > 0
                          ? fmt::format("Reward in {} s", seconds)
                          : fmt::format("Reward earned: {} {}", settings.reward.amount, settings.reward.type);
    else
        label->text = panel_.left > 0 ? fmt::format("Ends in {} s", seconds) : "You can close the advertisement";
}

// Closing with time left forfeits the reward, since the pending payout is discarded with the
// panel. The local shared pointer keeps the advertisement alive through its own report, and the
// panel is cleared first so that listeners find none open.
void DesktopAdProvider::ClosePanel() {
    if (!panel_.open) return;
    auto ad = panel_.ad.lock();
    if (auto* root = panel_.root.Get()) Destroy(root);
    panel_ = {};
    if (ad) ad->ReportClosed();
}

GameObject* DesktopAdProvider::panelObject() const { return panel_.open ? panel_.root.Get() : nullptr; }
GameObject* DesktopAdProvider::bannerObject() const { return bannerStrip_.Get(); }
float DesktopAdProvider::countdownLeft() const { return panel_.open ? std::max(0.0f, panel_.left) : 0.0f; }

void DesktopAdProvider::LoadBanner(const std::shared_ptr<BannerView>& banner, const AdRequest&) {
    std::weak_ptr<BannerView> weak = banner;
    banner_ = banner;
    After(settings.loadDelay, [this, weak] {
        auto b = weak.lock();
        if (!b || b->IsDestroyed()) return;
        if (settings.failLoad[static_cast<size_t>(AdFormat::Banner)]) {
            b->ReportFailedToLoad({settings.loadError});
            return;
        }
        b->ReportLoaded();
        if (b->wantsShow) ShowBanner(b, true);
    });
}

// A request made before the load finishes stops early here; LoadBanner's queued work calls again
// once loaded. Hiding only deactivates the strip, and a later show reuses it.
void DesktopAdProvider::ShowBanner(const std::shared_ptr<BannerView>& banner, bool shown) {
    banner_ = banner;
    if (!banner->IsLoaded()) return;  // shown when it loads
    banner->SetShown(shown);
    if (shown && !bannerStrip_) BuildBannerStrip();
    if (auto* strip = bannerStrip_.Get()) strip->SetActive(shown);
}

void DesktopAdProvider::DestroyBanner(const std::shared_ptr<BannerView>& banner) {
    if (banner_.lock() != banner) return;
    if (auto* strip = bannerStrip_.Get()) Destroy(strip);
    bannerStrip_.Reset();
    banner_.reset();
}

void DesktopAdProvider::BuildBannerStrip() {
    auto banner = banner_.lock();
    if (!banner || !Engine::TryGet()) return;
    bool top = banner->position() == AdPosition::Top;
    auto* root = GameObject::Create("AdBanner");
    root->AddComponent<Canvas>([](Canvas& c) { c.sortingOrder = kBannerSortingOrder; });
    auto* strip = GameObject::Create("Strip", root->transform());
    strip->AddComponent<Image>([top](Image& i) {
        // For a top banner the vertical anchors and pivot are 1, so the strip hangs down from the
        // top edge; at the bottom they are 0 and it rises. Horizontal anchors 0 and 1 with a width
        // delta of 0 span the screen.
        i.anchorMin = {0, top ? 1.0f : 0.0f};
        i.anchorMax = {1, top ? 1.0f : 0.0f};
        i.pivot = {0.5f, top ? 1.0f : 0.0f};
        i.anchoredPosition = {0, 0};
        i.sizeDelta = {0, kBannerHeight};
        i.color = {0.10f, 0.11f, 0.14f, 0.95f};
    });
    auto* text = GameObject::Create("Text", strip->transform());
    text->AddComponent<Text>([](Text& t) {
        t.Stretch();
        t.text = "Advertisement  |  Korvath: a local banner, no network";
        t.fontSize = 20;
        t.color = {0.8f, 0.82f, 0.86f, 1};
    });
    bannerStrip_ = root;
}

// Advances the clock and the panel before running queued work, so a panel opened in this tick
// starts counting in the next one.
void DesktopAdProvider::Tick(float seconds) {
    now_ += std::max(0.0f, seconds);
    // A panel opened without an engine never had a root, so only a root that was set and has since
    // gone counts as lost with its scene.
    if (panel_.open) {
        auto shown = panel_.ad.lock();
        if (!shown || shown->IsDestroyed()) {
            // Its owner let it go (a scene ended, say): nobody is left to tell.
            if (auto* root = panel_.root.Get()) Destroy(root);
            panel_ = {};
        } else if (panel_.root.Target() && !panel_.root) {
            // The panel's objects went with their scene.
            SceneUnloaded();
        } else if (panel_.left > 0) {
            panel_.left -= seconds;
            if (panel_.left <= 0 && panel_.rewarded) {
                panel_.rewarded = false;
                if (auto a = panel_.ad.lock()) a->ReportReward(settings.reward);
            }
            RefreshCountdown();
        }
    }
    if (auto b = banner_.lock(); b && b->wantsShow && b->IsLoaded() && !b->IsDestroyed() && !bannerStrip_) {
        BuildBannerStrip();
        b->SetShown(true);
    }
    // Run what is due, earliest first; what those callbacks queue waits for a later tick.
    std::vector<Pending> due;
    // Due work is moved out before any of it runs, because its callbacks may call After, and
    // growing pending_ while looping over it would invalidate the iterators.
    auto split =
        std::stable_partition(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.due > now_; });
    due.assign(std::make_move_iterator(split), std::make_move_iterator(pending_.end()));
    pending_.erase(split, pending_.end());
    // The sort does not preserve the order of equal elements, so the order number settles ties:
    // two requests due at the same time run as they were made.
    std::sort(due.begin(), due.end(),
              [](const Pending& a, const Pending& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
    for (auto& p : due) p.run();
}

// The objects go with the scene, so the handles are only dropped. The advertisement may still have
// an owner, who is told that it closed; banner_ stays set so that Tick can rebuild a strip that is
// still wanted.
void DesktopAdProvider::SceneUnloaded() {
    bannerStrip_.Reset();
    if (!panel_.open) return;
    auto ad = panel_.ad.lock();
    panel_ = {};
    if (ad) ad->ReportClosed();
}

void DesktopAdTicker::PostUpdate(float) {
    // Another provider may be installed, and then nothing is ticked here. Unscaled time keeps the
    // queue and the countdown moving while the game's time scale is zero.
    if (auto* p = dynamic_cast<DesktopAdProvider*>(&AdvertisingProvider::Current()))
        p->Tick(Engine::Get().clock().unscaledDeltaTime);
}

void DesktopAdTicker::SceneUnloaded() {
    if (auto* p = dynamic_cast<DesktopAdProvider*>(&AdvertisingProvider::Current())) p->SceneUnloaded();
}

}  // namespace korvath
