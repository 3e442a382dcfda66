#pragma once
// Asks for a rating on the back key, on some starts only, instead of leaving the game. It counts
// its own starts in the profile, shows a panel with a rating slider (its first child; the slider
// is on the panel's first child), stores the rating, and opens the store page for a high one.
// The back key is handled on Android only; the start is counted on every platform.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Slider;
}

namespace korvath {

class RateMechanics final : public engine::Component {
    KORVATH_COMPONENT(RateMechanics)
public:
    /// The lowest confirmed rating that opens the store page.
    float oppenStoreMinVal = 4;
    /// Period of the prompt in starts; at least 1 (smaller values are taken as 1).
    int minUseCount = 2;

    /// On Android the back key is this component's (no pause panel).
    void Awake() override;
    void Start() override;
    void Update() override;

    void OpenRatePanel();
    void Later();
    void RateOkay();

    bool rateOpened() const { return rateOpened_; }
    int useCount() const { return useCount_; }
    const std::string& appUrl() const { return appUrl_; }
    /// Whether a back-key press now would open the panel (instead of quitting).
    bool WouldPrompt() const;

    KORVATH_METHODS(RateMechanics, {"OpenRatePanel", &RateMechanics::OpenRatePanel}, {"Later", &RateMechanics::Later},
                    {"RateOkay", &RateMechanics::RateOkay})

private:
    engine::GameObject* Panel() const;
    std::string appUrl_;
    engine::Ref<engine::Slider> rateBar_;
    float rate_ = 0;
    bool rateOpened_ = false;
    [[maybe_unused]] int testCount_ = 0;  // kept with the authored fields; nothing reads it
    int useCount_ = 0;
};

}  // namespace korvath
