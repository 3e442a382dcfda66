#pragma once
// Tweens: shake, scale, move, rotate and field-of-view animations with easing, loops and
// completion callbacks. They run in the tween subsystem after Update (game time), in parallel;
// a tween whose target is destroyed ends silently.
#include <functional>
#include <memory>

#include "engine/core/Engine.h"
#include "engine/math/Vector.h"

namespace engine {

class Transform;
class Camera;

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InSine,
    OutSine,
    InOutSine,
    OutBack,
    OutBounce
};
enum class LoopType { Restart, Yoyo, Incremental };
/// How rotation tweens treat angles past 360: Fast takes the short way, FastBeyond360 turns the
/// full amount (a by-(0, 360, 0) spin turns once).
enum class RotateMode { Fast, FastBeyond360 };

/// Eased fraction for t in 0..1.
float Evaluate(Ease e, float t);

struct TweenCore;

/// A handle to a running tween; copies refer to the same tween. Setters return the handle.
class Tweener {
public:
    Tweener() = default;
    explicit Tweener(std::shared_ptr<TweenCore> c) : core_(std::move(c)) {}
    Tweener& SetEase(Ease e);
    /// `loops` cycles in all (-1 = forever).
    Tweener& SetLoops(int loops, LoopType type = LoopType::Restart);
    Tweener& SetDelay(float seconds);
    Tweener& OnComplete(std::function<void()> fn);
    /// Advances by real time instead of game time (menus while the game is paused).
    Tweener& SetUpdate(bool unscaledTime);
    /// Stops; with `complete` jumps to the end first and raises the completion callback.
    void Kill(bool complete = false);
    bool IsActive() const;
    /// Seconds elapsed in the current loop.
    float Elapsed() const;
    int CompletedLoops() const;
    explicit operator bool() const { return IsActive(); }

private:
    std::shared_ptr<TweenCore> core_;
};

namespace Tween {
/// Initialises the tween system with its defaults (safe to call more than once).
void Init();
/// Moves the transform's local position to `to` over `duration` seconds; `snapping` rounds to whole units.
Tweener MoveLocal(Transform* t, Vector3 to, float duration, bool snapping = false);
/// Moves only local x.
Tweener MoveLocalX(Transform* t, float to, float duration, bool snapping = false);
/// World position.
Tweener Move(Transform* t, Vector3 to, float duration, bool snapping = false);
Tweener Scale(Transform* t, Vector3 to, float duration);
Tweener Scale(Transform* t, float to, float duration);
/// Local rotation to the Euler angles `to` (RotateMode::Fast) or by `to` more (FastBeyond360).
Tweener Rotate(Transform* t, Vector3 to, float duration, RotateMode mode = RotateMode::Fast);
/// Shakes the local position around its start: `strength` per axis in world units,
/// `vibrato` direction changes per second, `randomness` 0..180 degrees of direction jitter,
/// `fadeOut` shrinks the shake towards the end. Ends at the start position.
Tweener ShakePosition(Transform* t, float duration, Vector3 strength, int vibrato = 10, float randomness = 90,
                      bool snapping = false, bool fadeOut = true);
Tweener ShakePosition(Transform* t, float duration, float strength, int vibrato = 10, float randomness = 90,
                      bool snapping = false, bool fadeOut = true);
/// The camera's field of view to `to` degrees.
Tweener FieldOfView(Camera* c, float to, float duration);
/// A float from `from` to `to` fed to `setter` each frame.
Tweener To(std::function<void(float)> setter, float from, float to, float duration);
/// Kills every tween on this target (a Transform or Camera); returns how many.
int Kill(const void* target, bool complete = false);
/// Running tweens.
int ActiveCount();
}  // namespace Tween

class TweenSystem final : public Subsystem {
public:
    FrameOrder Order() const override { return FrameOrder::Tweens; }
    void PostUpdate(float dt) override;
    void SceneUnloaded() override;
    void Add(std::shared_ptr<TweenCore> t);
    int KillTarget(const void* target, bool complete);
    int ActiveCount() const;
    static TweenSystem* Get();

private:
    std::vector<std::shared_ptr<TweenCore>> tweens_;
    std::vector<std::shared_ptr<TweenCore>> added_;
};

}  // namespace engine
