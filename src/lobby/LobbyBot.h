#pragma once
// The lobby's autoplay bot: it shops, then plays. It presses the lobby's buttons as a player
// would (only buttons that are pressable), one press per think: it watches one rewarded
// advertisement per visit when one is offered, buys the cheapest launcher it can afford or
// else upgrades what it can, then brings the best owned launcher to the front, picks the
// highest open map and presses Play.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Button;
}

namespace korvath {

class LobyMenuManager;

class LobbyBot final : public engine::Component {
    KORVATH_COMPONENT(LobbyBot)
public:
    engine::Ref<LobyMenuManager> lobby;
    engine::Ref<engine::Button> leftButton, rightButton;
    /// Seconds between two presses (real time, so the menu reads like a person's).
    float thinkInterval = 0.35f;
    /// Watch the rewarded advertisement once per lobby visit when it is offered.
    bool watchAds = true;
    /// Seconds to wait in the lobby for the rewarded advertisement to load before playing on.
    float adPatience = 3.0f;

    void Update() override;

    /// What the bot did last, for the log and for tests.
    enum class Step { None, WatchAd, CloseAd, Buy, Upgrade, Move, PickMap, Play };
    Step lastStep() const { return last_; }

private:
    Step Think();
    bool MoveTowards(int index);
    float wait_ = 0.5f;
    float inLobby_ = 0;
    bool watched_ = false;
    bool pickedMap_ = false;
    bool played_ = false;
    Step last_ = Step::None;
};

}  // namespace korvath
