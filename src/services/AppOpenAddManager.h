#pragma once
// Keeps one app-open advertisement loaded and shows it when the game starts or returns to the
// foreground. A process-wide object (not a component): it outlives scenes. An advertisement
// counts as fresh for four hours after it loaded; every outcome is logged.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "services/AdTypes.h"

namespace korvath {

class AppOpenAddManager {
public:
    using Clock = std::chrono::system_clock;

    /// The singleton, created on first use.
    static AppOpenAddManager& Instance();
    /// Forgets the singleton's state (tests; a fresh process starts this way).
    static void ResetInstance();

    /// Starts loading an advertisement unless a fresh one is held.
    void LoadAd();
    /// Shows the held advertisement if it is fresh and none is on screen.
    void ShowAdIfAvailable();

    /// The advertisement unit (a deployment setting by default).
    std::string adUnitId;
    /// Where "now" comes from (UTC); tests move it.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };

    bool isShowingAd() const { return isShowingAd_; }
    bool holdsAd() const { return ad_ != nullptr; }
    Clock::time_point loadTime() const { return loadTime_; }
    /// Load requests made so far (each one reaches the provider).
    int loadRequests() const { return loadRequests_; }

private:
    AppOpenAddManager();
    bool IsAdAvailable() const;
    void HandleLoaded(const std::shared_ptr<FullScreenAd>& ad);
    void HandleLoadFailed(const std::shared_ptr<FullScreenAd>& ad, const AdError& e);

    std::shared_ptr<FullScreenAd> ad_;
    std::shared_ptr<FullScreenAd> loading_;
    bool isShowingAd_ = false;
    Clock::time_point loadTime_{};
    int loadRequests_ = 0;
};

}  // namespace korvath
