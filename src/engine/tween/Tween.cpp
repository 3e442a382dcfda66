/*
 * Runs animations as shared TweenCore records, each holding an onStart closure that captures the
 * start value and an apply closure that writes the eased value to the target. A factory under
 * Tween builds the closures, and Start queues the core and returns a Tweener handle to it.
 * PostUpdate merges the queue, counts down delays, calls onStart once, then apply for each tween
 * that is due, and finally drops the killed ones. Handles and the system share the core, so
 * settings made through a handle right after creation are in place before the first step.
 */
#include "engine/tween/Tween.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"

namespace engine {

struct TweenCore {
    // Only compared, as the key for KillTarget; the closures hold their own pointer to the object.
    const void* target = nullptr;
    RefBase life;  // the target's handle; the tween ends when it dies
    // The delay counts down to 0 before elapsed starts to grow, and elapsed covers the current
    // loop only.
    float duration = 0, delay = 0, elapsed = 0;
    // A negative loops value never meets the finish test in PostUpdate, so the tween repeats until
    // it is killed or its target dies.
    int loops = 1, completedLoops = 0;
    LoopType loopType = LoopType::Restart;
    Ease ease = Ease::OutQuad;
    bool unscaled = false, killed = false, started = false;
    std::function<void()> onStart;          // captures start values
    std::function<void(float, int)> apply;  // eased fraction, completed loops
    std::function<void()> onComplete;
    bool yoyoBack = false;
};

float Evaluate(Ease e, float t) {
    t = Mathf::Clamp01(t);
    constexpr float pi = Mathf::PI;
    switch (e) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return t * (2 - t);
        case Ease::InOutQuad:
            // Both halves meet at 0.5: 2 * 0.25 = 0.5 and -1 + 3 * 0.5 = 0.5, so there is no jump
            // at the switch.
            return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic: {
            float u = t - 1;
            return u * u * u + 1;
        }
        case Ease::InOutCubic:
            return t < 0.5f ? 4 * t * t * t : (t - 1) * (2 * t - 2) * (2 * t - 2) + 1;
        case Ease::InSine:
            return 1 - std::cos(t * pi / 2);
        case Ease::OutSine:
            return std::sin(t * pi / 2);
        case Ease::InOutSine:
            return -(std::cos(pi * t) - 1) / 2;
        // Overshoots before settling: t = 0.6 gives u = -0.4 and about 1.10. Results above 1 are
        // why the factories interpolate with the unclamped Lerp and Slerp.
        case Ease::OutBack: {
            const float c1 = 1.70158f, c3 = c1 + 1;
            float u = t - 1;
            return 1 + c3 * u * u * u + c1 * u * u;
        }
        // Four parabolas that meet at 1, where t is 1/d1, 2/d1 and 2.5/d1. Between them the value
        // dips less each time, to 0.75, 0.9375 and 0.984375; t = 1.5/d1, for example, gives
        // exactly 0.75.
        case Ease::OutBounce: {
            const float n1 = 7.5625f, d1 = 2.75f;
            if (t < 1 / d1) return n1 * t * t;
            if (t < 2 / d1) {
                t -= 1.5f / d1;
                return n1 * t * t + 0.75f;
            }
            if (t < 2.5f / d1) {
                t -= 2.25f / d1;
                return n1 * t * t + 0.9375f;
            }
            t -= 2.625f / d1;
            return n1 * t * t + 0.984375f;
        }
    }
    return t;
}

// The setters do nothing on an empty handle, which is what the factories return for a null target,
// so call chains need no null check.
Tweener& Tweener::SetEase(Ease e) {
    if (core_) core_->ease = e;
    return *this;
}
Tweener& Tweener::SetLoops(int loops, LoopType type) {
    if (core_) {
        core_->loops = loops == 0 ? 1 : loops;
        core_->loopType = type;
    }
    return *this;
}
Tweener& Tweener::SetDelay(float s) {
    if (core_) core_->delay = s > 0 ? s : 0;
    return *this;
}
Tweener& Tweener::OnComplete(std::function<void()> fn) {
    if (core_) core_->onComplete = std::move(fn);
    return *this;
}
Tweener& Tweener::SetUpdate(bool unscaled) {
    if (core_) core_->unscaled = unscaled;
    return *this;
}
// Killing only sets a flag; the core leaves the list in the sweep that ends PostUpdate. A second
// call, or one on a finished tween, returns at once and cannot raise onComplete again.
void Tweener::Kill(bool complete) {
    if (!core_ || core_->killed) return;
    if (complete) {
        // A tween killed before its first step has no start value yet, so it is captured before
        // the end value is applied.
        if (!core_->started && core_->onStart) core_->onStart();
        core_->started = true;
        if (core_->apply && core_->life.RawObject())
            core_->apply(1.0f, core_->loops < 0 ? core_->completedLoops : core_->loops - 1);
        // Set before the callback, so that code inside onComplete sees the tween as inactive and a
        // nested Kill returns early.
        core_->killed = true;
        if (core_->onComplete) core_->onComplete();
    }
    core_->killed = true;
}
bool Tweener::IsActive() const { return core_ && !core_->killed; }
float Tweener::Elapsed() const { return core_ ? core_->elapsed : 0; }
int Tweener::CompletedLoops() const { return core_ ? core_->completedLoops : 0; }

// ---- system ----

TweenSystem* TweenSystem::Get() {
    // Null when there is no engine, so callers test the result before using it.
    Engine* e = Engine::TryGet();
    return e ? &e->GetSubsystem<TweenSystem>() : nullptr;
}

// New tweens wait in added_ until the next PostUpdate, so a callback that starts one does not grow
// tweens_ while it is being walked.
void TweenSystem::Add(std::shared_ptr<TweenCore> t) { added_.push_back(std::move(t)); }

// Counts queued and delayed tweens too, but not killed ones still waiting for the sweep.
int TweenSystem::ActiveCount() const {
    int n = 0;
    for (auto& t : tweens_) n += !t->killed;
    for (auto& t : added_) n += !t->killed;
    return n;
}

int TweenSystem::KillTarget(const void* target, bool complete) {
    int n = 0;
    for (auto* list : {&tweens_, &added_})
        for (auto& t : *list)
            if (t->target == target && !t->killed) {
                Tweener(t).Kill(complete);
                ++n;
            }
    return n;
}

// Drops running and queued tweens without raising their completion callbacks.
void TweenSystem::SceneUnloaded() {
    tweens_.clear();
    added_.clear();
}

void TweenSystem::PostUpdate(float dt) {
    for (auto& t : added_) tweens_.push_back(std::move(t));
    added_.clear();
    float unscaledDt = Time::unscaledDeltaTime();
    for (size_t i = 0; i < tweens_.size(); ++i) {
        // This copy keeps the core alive while its callbacks run, even if one of them empties the
        // list.
        std::shared_ptr<TweenCore> t = tweens_[i];
        if (t->killed) continue;
        // The closures hold raw pointers to the target, so this test has to come before onStart
        // and apply.
        if (!t->life.RawObject()) {
            t->killed = true;
            continue;
        }
        float step = t->unscaled ? unscaledDt : dt;
        if (t->delay > 0) {
            t->delay -= step;
            if (t->delay > 0) continue;
            // Time beyond the delay goes into the animation: a delay of 0.1 and a step of 0.25
            // leave 0.15 to play in this frame.
            step = -t->delay;
            t->delay = 0;
        }
        // Runs after the delay, so the tween starts from the target's value at that moment, not
        // from the one at creation.
        if (!t->started) {
            t->started = true;
            if (t->onStart) t->onStart();
        }
        t->elapsed += step;
        // Several loops may pass in one long frame.
        while (!t->killed) {
            float d = t->duration > 0 ? t->duration : 0;
            if (t->elapsed < d) {
                float f = d > 0 ? t->elapsed / d : 1;
                // Odd loops of a Yoyo run backwards. Mirroring the time before easing makes the
                // way back retrace the same curve: f = 0.25 is evaluated at 0.75.
                bool back = t->loopType == LoopType::Yoyo && (t->completedLoops % 2 == 1);
                t->apply(Evaluate(t->ease, back ? 1 - f : f), t->completedLoops);
                break;
            }
            bool back = t->loopType == LoopType::Yoyo && (t->completedLoops % 2 == 1);
            // The end of a loop is applied as exactly 1 or 0, so a frame that steps past it still
            // lands on the end value.
            t->apply(back ? 0.0f : 1.0f, t->completedLoops);
            ++t->completedLoops;
            if (t->loops >= 0 && t->completedLoops >= t->loops) {
                t->killed = true;
                if (t->onComplete) t->onComplete();
                break;
            }
            // Carries the surplus into the next loop. With a duration of 0.5 and 1.2 elapsed, an
            // endless tween applies two loop ends and goes on with 0.2.
            t->elapsed -= d;
            if (d <= 0) t->elapsed = 0;
            if (d <= 0 && t->loops < 0) break;  // a zero-length endless tween must not spin
        }
    }
    // Removal waits until the walk is over, so indexes stay valid during it.
    std::erase_if(tweens_, [](const std::shared_ptr<TweenCore>& t) { return t->killed; });
}

// ---- factories ----

namespace {

Tweener Start(const void* target, const Object* life, float duration, std::function<void()> onStart,
              std::function<void(float, int)> apply) {
    auto c = std::make_shared<TweenCore>();
    c->target = target;
    c->life.Rebind(const_cast<Object*>(life));
    c->duration = duration;
    c->onStart = std::move(onStart);
    c->apply = std::move(apply);
    if (auto* s = TweenSystem::Get()) s->Add(c);
    return Tweener(c);
}

// Shakes draw from their own stream so that effects never shift the game's shared sequence.
RandomGenerator& ShakeRandom() {
    // Built on first use and shared by all shakes, so the numbers one shake draws depend on the
    // draws before it.
    static RandomGenerator r(0x5eed7e11);
    return r;
}

// Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
float Snap(float v, bool s) { return s ? std::round(v) : v; }
Vector3 Snap(Vector3 v, bool s) { return s ? Vector3{std::round(v.x), std::round(v.y), std::round(v.z)} : v; }

}  // namespace

namespace Tween {

void Init() { TweenSystem::Get(); }

Tweener MoveLocal(Transform* t, Vector3 to, float duration, bool snapping) {
    if (!t) return {};
    // The two closures are stored separately, so they share this heap slot: onStart writes it and
    // apply reads it.
    auto from = std::make_shared<Vector3>();
    return Start(
        t, t, duration, [t, from] { *from = t->localPosition(); },
        [t, from, to, snapping](float f, int) {
            t->SetLocalPosition(Snap(Vector3::LerpUnclamped(*from, to, f), snapping));
        });
}

Tweener MoveLocalX(Transform* t, float to, float duration, bool snapping) {
    if (!t) return {};
    auto from = std::make_shared<float>();
    return Start(
        t, t, duration, [t, from] { *from = t->localPosition().x; },
        [t, from, to, snapping](float f, int) {
            // Reads the position afresh on each step, so y and z changes made by others during the
            // tween are kept.
            Vector3 p = t->localPosition();
            p.x = Snap(Mathf::LerpUnclamped(*from, to, f), snapping);
            t->SetLocalPosition(p);
        });
}

Tweener Move(Transform* t, Vector3 to, float duration, bool snapping) {
    if (!t) return {};
    auto from = std::make_shared<Vector3>();
    return Start(
        t, t, duration, [t, from] { *from = t->position(); },
        [t, from, to, snapping](float f, int) {
            t->SetPosition(Snap(Vector3::LerpUnclamped(*from, to, f), snapping));
        });
}

Tweener Scale(Transform* t, Vector3 to, float duration) {
    if (!t) return {};
    auto from = std::make_shared<Vector3>();
    return Start(
        t, t, duration, [t, from] { *from = t->localScale(); },
        [t, from, to](float f, int) { t->SetLocalScale(Vector3::LerpUnclamped(*from, to, f)); });
}
Tweener Scale(Transform* t, float to, float duration) { return Scale(t, Vector3{to, to, to}, duration); }

Tweener Rotate(Transform* t, Vector3 to, float duration, RotateMode mode) {
    if (!t) return {};
    if (mode == RotateMode::Fast) {
        auto from = std::make_shared<Quaternion>();
        Quaternion target = Quaternion::Euler(to);
        return Start(
            t, t, duration, [t, from] { *from = t->localRotation(); },
            [t, from, target](float f, int) { t->SetLocalRotation(Quaternion::SlerpUnclamped(*from, target, f)); });
    }
    // Beyond 360: turn by `to` in Euler steps from the start, so a full turn is a full turn.
    auto from = std::make_shared<Quaternion>();
    // The angles are scaled before they become a quaternion. For `to` = (0, 720, 0), f = 0.25
    // turns by 180 degrees, whereas a target quaternion for 720 would equal the start.
    return Start(
        t, t, duration, [t, from] { *from = t->localRotation(); },
        [t, from, to](float f, int) { t->SetLocalRotation(*from * Quaternion::Euler(to * f)); });
}

// Splits the time into segments and moves in a straight line between random points around the
// origin. Linear easing is set at the end so that the segments last equally long.
Tweener ShakePosition(Transform* t, float duration, Vector3 strength, int vibrato, float randomness, bool snapping,
                      bool fadeOut) {
    if (!t) return {};
    struct State {
        Vector3 origin, from, to;
        // Starts below 0 so that the first step already generates segment 0.
        int segment = -1;
        float angle = 0;
    };
    auto st = std::make_shared<State>();
    // Vibrato 10 over 0.5 seconds gives 5 segments. The outer limit keeps at least one for very
    // short shakes, as f is multiplied by this count and the fade divides by it.
    int segments = std::max(1, static_cast<int>(std::round(std::max(1, vibrato) * std::max(duration, 0.01f))));
    float rnd = Mathf::Clamp(randomness, 0.0f, 180.0f);
    return Start(
               t, t, duration,
               [t, st] {
                   st->origin = t->localPosition();
                   st->from = st->to = st->origin;
                   st->angle = ShakeRandom().RangeFloat(0.0f, 360.0f);
               },
               [t, st, segments, strength, rnd, snapping, fadeOut](float f, int) {
                   // Writes the unrounded origin, so the object returns exactly to its start even
                   // with snapping.
                   if (f >= 1.0f) {
                       t->SetLocalPosition(st->origin);
                       return;
                   }
                   float pos = f * segments;
                   int seg = static_cast<int>(pos);
                   // Generates the segments a long frame skipped as well, keeping the chain
                   // unbroken. With 5 segments, f = 0.5 gives pos 2.5, so segments 0 to 2 exist
                   // and the object is halfway through segment 2.
                   while (st->segment < seg) {
                       ++st->segment;
                       st->from = st->to;
                       // Each segment heads roughly opposite the last, jittered by `randomness`.
                       st->angle += 180.0f + ShakeRandom().RangeFloat(-rnd, rnd);
                       float a = st->angle * Mathf::Deg2Rad;
                       Vector3 dir{std::cos(a), std::sin(a), std::sin(a * 0.7f + 1.3f)};
                       // With 5 segments the fade factors are 0.8, 0.6, 0.4, 0.2 and 0.
                       float k = fadeOut ? 1.0f - static_cast<float>(st->segment + 1) / segments : 1.0f;
                       // The last segment heads home even without fadeOut, so the final step to
                       // the origin is not a jump.
                       bool last = st->segment == segments - 1;
                       st->to = last ? st->origin : st->origin + Vector3::Scale(dir.Normalized(), strength) * k;
                   }
                   float u = pos - seg;
                   t->SetLocalPosition(Snap(Vector3::LerpUnclamped(st->from, st->to, u), snapping));
               })
        .SetEase(Ease::Linear);
}

Tweener ShakePosition(Transform* t, float duration, float strength, int vibrato, float randomness, bool snapping,
                      bool fadeOut) {
    return ShakePosition(t, duration, Vector3{strength, strength, strength}, vibrato, randomness, snapping, fadeOut);
}

Tweener FieldOfView(Camera* c, float to, float duration) {
    if (!c) return {};
    auto from = std::make_shared<float>();
    return Start(
        c, c, duration, [c, from] { *from = c->fieldOfView; },
        [c, from, to](float f, int) { c->fieldOfView = Mathf::LerpUnclamped(*from, to, f); });
}

Tweener To(std::function<void(float)> setter, float from, float to, float duration) {
    // Free-standing tweens have no target to outlive; a static object stands in for it.
    static Object anchor;
    // The null target means that Kill(nullptr) matches every tween made here. There is no onStart
    // because the start value is given.
    return Start(nullptr, &anchor, duration, {},
                 [setter = std::move(setter), from, to](float f, int) { setter(Mathf::LerpUnclamped(from, to, f)); });
}

int Kill(const void* target, bool complete) {
    auto* s = TweenSystem::Get();
    return s ? s->KillTarget(target, complete) : 0;
}

int ActiveCount() {
    auto* s = TweenSystem::Get();
    return s ? s->ActiveCount() : 0;
}

}  // namespace Tween
}  // namespace engine
