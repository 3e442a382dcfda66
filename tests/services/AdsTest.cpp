// The advertising controller and the app-open manager against the desktop provider, whose
// failure switches drive every branch.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/core/Core.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "services/AdsController.h"
#include "services/AppOpenAddManager.h"
#include "services/DesktopAdProvider.h"

namespace korvath {
namespace {

using engine::GameObject;
using engine::LogLevel;

// Runs the controller and the app-open manager against a desktop provider with short delays. Tests
// move time on with RunSeconds or RunFrames, make loads or shows fail through the provider's
// settings, and read the outcome from the panel, the log and the two counters.
class AdsTest : public test::EngineTest {
protected:
    void SetUp() override {
        // The manager is a single shared instance, so it is reset on both sides of a test;
        // otherwise an advertisement or request count could carry over into the next one.
        AppOpenAddManager::ResetInstance();
        DesktopAdSettings s;
        // Half a second per load means that the one-second runs in the tests leave room for a load
        // to finish.
        s.loadDelay = 0.5f;
        s.rewardedCountdown = 2.0f;
        s.interstitialCountdown = 1.0f;
        s.appOpenCountdown = 1.0f;
        auto p = std::make_unique<DesktopAdProvider>(s);
        // The plain pointer is taken before the move, which leaves p empty. The installed provider
        // belongs to AdvertisingProvider from then on, and the tests merely borrow it.
        provider = p.get();
        AdvertisingProvider::Install(std::move(p));
    }
    void TearDown() override {
        AppOpenAddManager::ResetInstance();
        AdvertisingProvider::Install(nullptr);
    }

    AdsController* MakeController(bool showBanner = true, bool showAppOpen = false) {
        auto* go = GameObject::Create("Ads");
        // The switches and unit ids are set while the component is being added, so they are in
        // place before its start-up work uses them.
        auto* c = go->AddComponent<AdsController>([&](AdsController& a) {
            a.showBanner = showBanner;
            a.showAppOpen = showAppOpen;
            a.rewardedIdAndroid = "unit-rewarded";
            a.interIdAndroid = "unit-inter";
            a.bannerIdAndroid = "unit-banner";
        });
        // No frame has run since the component was added and a load takes half a second, so
        // listeners attached here still hear the first one.
        c->makeRewardActive.AddListener([this] { ++rewardActive; });
        c->rewardAction.AddListener([this] { ++rewards; });
        return c;
    }
    // The rewarded advertisement's log lines, in the order written.
    std::vector<std::string> HandlerLog() const {
        // Searching backwards from position 0 matches only at the start of the text. The banner's
        // "HandleAdLoaded" line is therefore left out.
        std::vector<std::string> r;
        for (auto& e : log.Entries())
            if (e.level == LogLevel::Info && e.text.rfind("HandleRewarded", 0) == 0) r.push_back(e.text);
        return r;
    }
    // Returns false when no panel is open, when it has no button, or when the button does not
    // accept the press. Tests run a few frames afterwards before they expect the panel to be gone.
    bool PressClose() {
        auto* panel = provider->panelObject();
        if (!panel) return false;
        auto* close = panel->GetComponentInChildren<engine::Button>();
        return close && close->Press();
    }

    DesktopAdProvider* provider = nullptr;
    int rewardActive = 0;
    int rewards = 0;
};

TEST_F(AdsTest, StartWithDefaultSwitchesShowsBannerAndLoadsEveryFormatButShowsNoAppOpen) {
    auto* c = MakeController();
    EXPECT_EQ(AdsController::Instance, c);
    engine.RunSeconds(1.0f);
    EXPECT_TRUE(c->initialised());
    ASSERT_NE(provider->bannerObject(), nullptr);
    auto* strip = provider->bannerObject()->GetComponentInChildren<engine::Image>();
    ASSERT_NE(strip, nullptr);
    EXPECT_LT(strip->ScreenRect().y, 1.0f) << "the banner sits on the bottom edge";
    EXPECT_TRUE(c->isInterLoaded);
    EXPECT_TRUE(c->rewardedAd && c->rewardedAd->IsLoaded());
    // The count goes up once per rewarded advertisement that becomes ready, so later tests read 2
    // as "a replacement has loaded".
    EXPECT_EQ(rewardActive, 1);
    // The app-open advertisement is loaded even with its switch off; the switch decides only
    // whether it is shown.
    EXPECT_TRUE(AppOpenAddManager::Instance().holdsAd());
    EXPECT_EQ(provider->panelObject(), nullptr);
    EXPECT_TRUE(log.Contains("HandleAdLoaded event received", LogLevel::Info));
}

TEST_F(AdsTest, RewardedWatchedToTheEndRewardsOnceInCallbackOrderAndLoadsTheNext) {
    auto* c = MakeController(false);
    engine.RunSeconds(1.0f);
    ASSERT_EQ(rewardActive, 1);
    c->UserChoseToWatchAd();
    engine.RunFrames(2);
    ASSERT_NE(provider->panelObject(), nullptr);
    EXPECT_EQ(rewards, 0) << "no reward before the countdown ends";
    EXPECT_FALSE(c->rewardedAd->IsLoaded()) << "a shown advertisement is used up";
    // Just past the two-second countdown: the reward is given at its end, not on closing.
    engine.RunSeconds(2.1f);
    EXPECT_EQ(rewards, 1);
    EXPECT_NE(provider->panelObject(), nullptr) << "the panel stays until closed";
    ASSERT_TRUE(PressClose());
    engine.RunFrames(2);
    EXPECT_EQ(provider->panelObject(), nullptr);
    // The reward comes before the closing event, because the panel stays open after the countdown
    // until the player closes it.
    std::vector<std::string> expected{"HandleRewardedAdLoaded event received", "HandleRewardedAdOpening event received",
                                      "HandleRewardedAdRewarded event received for 300 coins",
                                      "HandleRewardedAdClosed event received"};
    EXPECT_EQ(HandlerLog(), expected);
    // Two requests (after the reward and after closing): the second replaced the first, so one
    // more advertisement becomes ready.
    engine.RunSeconds(1.0f);
    EXPECT_EQ(rewardActive, 2);
    EXPECT_EQ(rewards, 1);
    EXPECT_TRUE(c->rewardedAd->IsLoaded());
}

TEST_F(AdsTest, ShowRequestsThatFindNothingLoadedDoNothing) {
    auto* c = MakeController(false);
    c->UserChoseToWatchAd();  // before the network is even ready
    engine.RunFrames(2);
    c->UserChoseToWatchAd();  // ready, rewarded still loading
    engine.RunFrames(2);
    EXPECT_EQ(provider->panelObject(), nullptr);
    // A request that finds nothing loaded leaves no handler line, unlike a failed show, which is
    // logged with a message.
    EXPECT_TRUE(HandlerLog().empty());
}

TEST_F(AdsTest, RewardedLoadFailureIsSilentAndNotRetried) {
    // Set before the controller exists, because its first request goes out at start-up. The
    // switches are indexed by the format's numeric value.
    provider->settings.failLoad[static_cast<size_t>(AdFormat::Rewarded)] = true;
    auto* c = MakeController(false);
    engine.RunSeconds(5.0f);
    EXPECT_EQ(rewardActive, 0);
    EXPECT_FALSE(c->rewardedAd->IsLoaded());
    EXPECT_TRUE(HandlerLog().empty());
    // Loads would succeed now, but nothing asks again.
    provider->settings.failLoad = {};
    // With the switch cleared, a retry in these five seconds would succeed and raise the count, so
    // a count of 0 shows that none was made.
    engine.RunSeconds(5.0f);
    EXPECT_EQ(rewardActive, 0);
}

TEST_F(AdsTest, RewardedShowFailureIsLoggedWithItsMessageAndRequestsAgain) {
    // Loading still works and only showing fails. The count therefore reaches 1, the failed show
    // triggers a new request, and the replacement brings it to 2.
    provider->settings.failShow[static_cast<size_t>(AdFormat::Rewarded)] = true;
    auto* c = MakeController(false);
    engine.RunSeconds(1.0f);
    c->UserChoseToWatchAd();
    engine.RunFrames(2);
    EXPECT_EQ(provider->panelObject(), nullptr);
    EXPECT_TRUE(log.Contains(
        "HandleRewardedAdFailedToShow event received with message: " + provider->settings.showError, LogLevel::Info));
    engine.RunSeconds(1.0f);
    EXPECT_EQ(rewardActive, 2);
    EXPECT_EQ(rewards, 0);
}

TEST_F(AdsTest, ClosingARewardedAdvertisementEarlyForfeitsTheRewardAndRequestsAgain) {
    auto* c = MakeController(false);
    engine.RunSeconds(1.0f);
    c->UserChoseToWatchAd();
    engine.RunSeconds(0.5f);
    ASSERT_GT(provider->countdownLeft(), 0.0f);
    ASSERT_TRUE(PressClose());
    // About 1.5 of the 2 seconds were left at closing. Running for three makes sure that a
    // countdown still going after the close would have paid out by now.
    engine.RunSeconds(3.0f);
    EXPECT_EQ(rewards, 0);
    EXPECT_EQ(rewardActive, 2);
    EXPECT_TRUE(log.Contains("HandleRewardedAdClosed event received", LogLevel::Info));
}

TEST_F(AdsTest, PanelCountsDownInWholeSeconds) {
    auto* c = MakeController(false);
    engine.RunSeconds(1.0f);
    c->UserChoseToWatchAd();
    engine.RunFrames(2);
    // Looks the text up afresh on each call and needs an open panel, as the panel pointer is used
    // unchecked. A panel without the label gives "(none)", which fails the comparison with a
    // readable message.
    auto label = [&] {
        for (auto* t : provider->panelObject()->GetComponentsInChildren<engine::Text>())
            if (t->gameObject()->name == "Countdown") return t->text;
        return std::string("(none)");
    };
    // The seconds left are rounded up: just under 2 shows 2, and about 0.8 after the next run
    // shows 1. Once the countdown is over, the text changes to the reward.
    EXPECT_EQ(label(), "Reward in 2 s");
    engine.RunSeconds(1.2f);
    EXPECT_EQ(label(), "Reward in 1 s");
    engine.RunSeconds(1.0f);
    EXPECT_EQ(label(), "Reward earned: 300 coins");
}

TEST_F(AdsTest, TwoInterstitialRequestsInARowShowOne) {
    auto* c = MakeController(false);
    engine.RunSeconds(1.0f);
    ASSERT_TRUE(c->isInterLoaded);
    c->ShowIntertitialAd();
    c->ShowIntertitialAd();
    // The flag drops inside the first call, before a frame has run. That is what makes the second
    // call find nothing to show.
    EXPECT_FALSE(c->isInterLoaded);
    engine.RunFrames(2);
    ASSERT_NE(provider->panelObject(), nullptr);
    EXPECT_EQ(provider->showing()->format(), AdFormat::Interstitial);
    ASSERT_TRUE(PressClose());
    engine.RunSeconds(1.0f);
    EXPECT_TRUE(c->isInterLoaded) << "the next one was requested right after showing";
    EXPECT_EQ(provider->panelObject(), nullptr);
}

TEST_F(AdsTest, AppOpenAtStartAndOnceOnReturnToTheForeground) {
    auto* c = MakeController(false, true);
    engine.RunSeconds(1.0f);
    // At initialisation the load has only been requested, so nothing is shown yet.
    EXPECT_EQ(provider->panelObject(), nullptr);
    c->OnApplicationPause(true);
    c->OnApplicationPause(false);
    // Two returns in a row, with no frame between them, must still display a single advertisement.
    c->OnApplicationPause(false);
    engine.RunFrames(2);
    ASSERT_NE(provider->panelObject(), nullptr);
    EXPECT_EQ(provider->showing()->format(), AdFormat::AppOpen);
    EXPECT_EQ(log.Count("Displayed app open ad"), 1);
    // A further return while the panel is open must not display another one.
    c->OnApplicationPause(false);
    engine.RunFrames(2);
    EXPECT_EQ(log.Count("Displayed app open ad"), 1);
    EXPECT_TRUE(log.Contains("Recorded ad impression", LogLevel::Info));
    // The text stops in the middle of the value, so the digits after the 0 and the rest of the
    // line are not compared.
    EXPECT_TRUE(log.Contains("Received paid event. (currency: USD, value: 0", LogLevel::Info));
    ASSERT_TRUE(PressClose());
    engine.RunFrames(2);
    EXPECT_TRUE(log.Contains("Closed app open ad", LogLevel::Info));
    EXPECT_FALSE(AppOpenAddManager::Instance().isShowingAd());
    engine.RunSeconds(1.0f);
    EXPECT_TRUE(AppOpenAddManager::Instance().holdsAd()) << "a new one loads after closing";
}

TEST_F(AdsTest, AppOpenFreshnessEndsAtFourHours) {
    using namespace std::chrono;
    struct Case {
        AppOpenAddManager::Clock::duration age;
        bool shown;
    };
    // The limit itself counts as stale: 3 h 59 min is still shown, exactly 4 h is not.
    for (Case k : {Case{hours(3) + minutes(59), true}, Case{hours(4), false}}) {
        SCOPED_TRACE(duration_cast<minutes>(k.age).count());
        // A fresh manager whose advertisement loaded at t0.
        AppOpenAddManager::ResetInstance();
        auto& m = AppOpenAddManager::Instance();
        auto t0 = AppOpenAddManager::Clock::now();
        auto now = t0;
        // The manager asks this function for the time, so changing the local variable ages the
        // advertisement without waiting.
        m.now = [&] { return now; };
        m.LoadAd();
        engine.RunSeconds(1.0f);
        ASSERT_TRUE(m.holdsAd());
        ASSERT_EQ(m.loadRequests(), 1);

        now = t0 + k.age;
        // With a fresh advertisement in hand this asks for nothing and the count stays at 1. A
        // stale one is requested again, making it 2.
        m.LoadAd();
        EXPECT_EQ(m.loadRequests(), k.shown ? 1 : 2) << "a stale advertisement is replaced";
        // In the stale case the replacement needs half a second to load, so a show request made
        // right away finds nothing usable.
        m.ShowAdIfAvailable();
        engine.RunFrames(2);
        EXPECT_EQ(provider->panelObject() != nullptr, k.shown);
        if (provider->panelObject()) {
            ASSERT_TRUE(PressClose());
        }
        // Lets the closing finish before the next pass resets the manager.
        engine.RunFrames(2);
    }
}

TEST_F(AdsTest, AppOpenFailuresAreLoggedWithTheirReasons) {
    provider->settings.failLoad[static_cast<size_t>(AdFormat::AppOpen)] = true;
    auto& m = AppOpenAddManager::Instance();
    m.LoadAd();
    engine.RunSeconds(1.0f);
    EXPECT_FALSE(m.holdsAd());
    EXPECT_TRUE(log.Contains("Failed to load the ad. (reason: " + provider->settings.loadError + ")", LogLevel::Info));

    // Load failures are switched off first, since an advertisement has to be loaded before its
    // showing can fail.
    provider->settings.failLoad = {};
    provider->settings.failShow[static_cast<size_t>(AdFormat::AppOpen)] = true;
    m.LoadAd();
    engine.RunSeconds(1.0f);
    ASSERT_TRUE(m.holdsAd());
    m.ShowAdIfAvailable();
    engine.RunFrames(2);
    EXPECT_TRUE(
        log.Contains("Failed to present the ad (reason: " + provider->settings.showError + ")", LogLevel::Info));
    EXPECT_FALSE(m.isShowingAd());
    // The three requests are the failed load, the one that succeeded, and the replacement made
    // after the failed show.
    EXPECT_EQ(m.loadRequests(), 3) << "the dropped advertisement is replaced";
    engine.RunSeconds(1.0f);
    EXPECT_TRUE(m.holdsAd());
}

TEST_F(AdsTest, DestroyingTheControllerMidLoadRemovesTheBannerAndCallsNothingBack) {
    auto* c = MakeController(true);
    engine.RunSeconds(1.0f);
    ASSERT_NE(provider->bannerObject(), nullptr);
    c->UserChoseToWatchAd();
    c->RequestInterstitial();
    // The controller is destroyed with a show request and an interstitial load just issued and no
    // frame run since. The two seconds that follow outlast the load delay, so a late callback
    // would arrive within them. The pointer c must not be used from here on.
    engine::Destroy(c->gameObject());
    engine.RunSeconds(2.0f);
    EXPECT_EQ(AdsController::Instance, nullptr);
    EXPECT_EQ(provider->bannerObject(), nullptr);
    EXPECT_EQ(provider->panelObject(), nullptr);
}

TEST_F(AdsTest, PanelOpenAcrossASceneLoadReportsItsClosing) {
    auto* c = MakeController(false);
    engine.RunSeconds(1.0f);
    c->UserChoseToWatchAd();
    engine.RunFrames(2);
    ASSERT_NE(provider->panelObject(), nullptr);
    // Unloading the scene takes the open panel with it. The provider must then drop both its panel
    // and its record of what is showing, and be able to show again for the next controller.
    engine.UnloadScene();
    engine.RunFrames(2);
    EXPECT_EQ(provider->panelObject(), nullptr);
    EXPECT_EQ(provider->showing(), nullptr);
    // A new controller in the next scene gets its own advertisement to show.
    auto* next = MakeController(false);
    // The new controller starts with a load of its own, so it needs this second before it has
    // something to show.
    engine.RunSeconds(1.0f);
    next->UserChoseToWatchAd();
    engine.RunFrames(2);
    EXPECT_NE(provider->panelObject(), nullptr);
}

}  // namespace
}  // namespace korvath
