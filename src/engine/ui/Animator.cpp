/*
 * Plays one named state at a time on its object. OnEnable selects the first state if none is set
 * and records the scale; Update then advances time_ and applies the state's motion. State() looks
 * current_ up by name on each call, so editing the states list takes effect on the next frame.
 */
#include "engine/ui/Animator.h"

#include <cmath>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/ui/UIElement.h"

namespace engine {

const AnimatorState* Animator::State() const {
    for (auto& s : states)
        if (s.name == current_) return &s;
    return nullptr;
}

void Animator::Play(const std::string& stateName) {
    for (auto& s : states)
        if (s.name == stateName) {
            // Leaving a blink in its hidden half would otherwise keep the widgets at alpha 0.
            if (const AnimatorState* old = State(); old && old->motion == AnimatorMotion::Blink) ApplyBlink(1.0f);
            current_ = stateName;
            time_ = 0;
            return;
        }
    Debug::LogWarningFormat("Animator on '{}' has no state '{}'", gameObject()->name, stateName);
}

void Animator::OnEnable() {
    if (current_.empty() && !states.empty()) current_ = states.front().name;
    time_ = 0;
    baseScale_ = transform()->localScale();
    haveBase_ = true;
}

void Animator::OnDisable() {
    // Leave the widgets visible and the object at its authored scale.
    if (const AnimatorState* s = State()) {
        if (s->motion == AnimatorMotion::Blink) ApplyBlink(1.0f);
        if (s->motion == AnimatorMotion::Pulse && haveBase_) transform()->SetLocalScale(baseScale_);
    }
    visible_ = true;
}

void Animator::ApplyBlink(float alpha) {
    for (UIElement* e : gameObject()->GetComponentsInChildren<UIElement>(true)) e->alphaMultiplier = alpha;
}

void Animator::Update() {
    const AnimatorState* s = State();
    if (!s) return;
    float dt = Time::deltaTime() * speedMultiplier;
    time_ += dt;
    switch (s->motion) {
        case AnimatorMotion::None:
            break;
        case AnimatorMotion::Blink: {
            // At speed 2 and time 0.3 the phase is 0.6, so the widgets are hidden. A speed of 0 or
            // less holds the phase at 0, which shows them.
            float phase = s->speed > 0 ? std::fmod(time_ * s->speed, 1.0f) : 0.0f;
            visible_ = phase < 0.5f;
            ApplyBlink(visible_ ? 1.0f : 0.0f);
            break;
        }
        case AnimatorMotion::Spin:
            transform()->Rotate(s->axis, s->speed * dt, Space::Self);
            break;
        case AnimatorMotion::Pulse: {
            float k = 1 + s->amount * std::sin(time_ * s->speed * 2 * Mathf::PI);
            // Scales the recorded base, not the current scale, so the pulses do not compound from
            // frame to frame.
            transform()->SetLocalScale(baseScale_ * k);
            break;
        }
    }
}

}  // namespace engine
