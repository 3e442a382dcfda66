#pragma once
// A small animator: named states that blink the object's widgets, spin or bob the object.
// Playing while enabled; disabling stops it and restores what it changed.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Quaternion.h"

namespace engine {

enum class AnimatorMotion {
    None,   ///< holds still
    Blink,  ///< widgets on this object and its children go hidden/shown, `speed` cycles per second
    Spin,   ///< rotates about `axis` (local) at `speed` degrees per second (rotors)
    Pulse   ///< scales by 1 ± `amount`, `speed` cycles per second
};

struct AnimatorState {
    std::string name;
    AnimatorMotion motion = AnimatorMotion::None;
    float speed = 2.0f;
    Vector3 axis{0, 1, 0};
    float amount = 0.1f;
};

class Animator final : public Component {
    KORVATH_COMPONENT(Animator)
public:
    /// States by name; the first is the default state entered on enable.
    std::vector<AnimatorState> states;
    /// Playback speed multiplier.
    float speedMultiplier = 1.0f;

    /// Enters the named state; an unknown name logs a warning and keeps the current state.
    void Play(const std::string& stateName);
    const std::string& currentState() const { return current_; }
    /// Seconds in the current state.
    float stateTime() const { return time_; }
    /// For Blink: whether the widgets are currently shown.
    bool blinkVisible() const { return visible_; }

    /// A one-state animator that blinks at `cyclesPerSecond`.
    static AnimatorState BlinkState(float cyclesPerSecond = 2.0f) {
        return {"Blink", AnimatorMotion::Blink, cyclesPerSecond};
    }
    static AnimatorState SpinState(float degreesPerSecond, Vector3 axis = {0, 1, 0}) {
        return {"Spin", AnimatorMotion::Spin, degreesPerSecond, axis};
    }

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    const AnimatorState* State() const;
    void ApplyBlink(float alpha);
    std::string current_;
    float time_ = 0;
    bool visible_ = true;
    bool haveBase_ = false;
    Vector3 baseScale_{1, 1, 1};
};

}  // namespace engine
