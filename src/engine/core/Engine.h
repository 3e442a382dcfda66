#pragma once
// The running engine: the live scene's objects, the frame loop, the clock, timed calls,
// routines, deferred destruction and the services (subsystems) that plug into the frame.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/FrameOrder.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"

namespace engine {

/// A service that takes part in the frame: physics, navigation, rendering, input, audio, tweens.
/// Hooks run in the order of FrameOrder within each phase (services of one place: in an
/// unspecified but fixed order).
class Subsystem {
public:
    virtual ~Subsystem() = default;
    virtual FrameOrder Order() const { return FrameOrder::Services; }
    /// Start of the frame: read input devices.
    virtual void BeginFrame() {}
    /// After the FixedUpdates of one fixed step (and the routines waiting for it): step physics.
    virtual void PhysicsStep(float /*dt*/) {}
    /// After the physics step: deliver contacts.
    virtual void AfterPhysicsStep() {}
    /// After Update and the frame's routines, before LateUpdate: tweens.
    virtual void PostUpdate(float /*dt*/) {}
    /// After LateUpdate: draw the frame and the UI.
    virtual void Render() {}
    /// After the end-of-frame routines and destruction, before a scene load.
    virtual void EndFrame() {}
    /// The scene's objects are gone (a new scene is about to be built).
    virtual void SceneUnloaded() {}
};

struct RoutineTask;

struct EngineOptions {
    /// Virtual clock: every frame advances real and game time by exactly `frameTime`.
    bool virtualClock = true;
    /// Seconds per frame of the virtual clock, > 0. Default 1/60.
    float frameTime = 1.0f / 60.0f;
    /// Seconds per fixed step, > 0. Default 0.02.
    float fixedDeltaTime = 0.02f;
    /// Seed of the shared random generator.
    uint64_t seed = 12345;
    /// No window, no GPU, no sound device: the headless stand-ins serve.
    bool headless = true;
};

class Engine {
public:
    explicit Engine(EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// The engine currently running (the most recently constructed one still alive).
    static Engine& Get();
    /// Inline: the flight library reads the clock through it several times per body and step.
    static Engine* TryGet() { return current_; }

    /// Runs one frame in the order: input, fixed steps, Update, routines and timed calls, tweens,
    /// LateUpdate, render, end-of-frame routines, destruction, scene load.
    void Step();
    /// Runs `frames` frames (>= 0), fewer if a quit is requested.
    void RunFrames(int frames);
    /// Runs frames until this many seconds of game time have passed; frames in which game time
    /// stands still (time scale 0) count their unscaled time, so a paused game still returns.
    void RunSeconds(float seconds);

    const EngineOptions& options() const { return options_; }
    bool headless() const { return options_.headless; }
    bool quitRequested() const { return quitRequested_; }
    void RequestQuit() { quitRequested_ = true; }
    /// Raises OnApplicationQuit on every live component (once).
    void NotifyQuit();
    void NotifyPause(bool paused);

    /// The service of type S, created on first use.
    template <class S>
    S& GetSubsystem();
    template <class S>
    S* FindSubsystem() const;

    // Building scenes: objects made between Begin and End get their Awake/OnEnable at End,
    // after all their fields are set, as when a scene file loads.
    void BeginSceneBuild();
    void EndSceneBuild();
    /// Destroys every live object not kept by DontDestroyOnLoad and every template now, then
    /// resets the services and the state registered with ResetWithEveryScene.
    void UnloadScene();
    /// Process-wide state that belongs to the scene (static settings): `reset` runs at every scene
    /// unload, after the services' SceneUnloaded, whether or not the state's service exists.
    /// Registering the same function again changes nothing.
    static void ResetWithEveryScene(void (*reset)());
    /// Queues `builder` to run at the end of this frame, after the old scene is unloaded.
    void QueueSceneLoad(std::string name, std::function<void()> builder);
    const std::string& activeSceneName() const { return activeScene_; }
    void SetActiveSceneName(std::string name) { activeScene_ = std::move(name); }

    // What Destroy, Instantiate and DontDestroyOnLoad do.
    /// Destroys an object or component at the end of the frame after `delay` seconds of game time (>= 0).
    void QueueDestroy(Object* target, float delay);
    /// Destroys now instead of at the end of the frame.
    void DestroyNow(GameObject* obj);
    void DestroyNow(Component* c);
    /// Copies `original` under `parent`; `place` positions the copy before its Awake runs.
    GameObject* Clone(const GameObject* original, Transform* parent,
                      const std::function<void(GameObject*)>& place = {});
    /// Keeps a root object alive through scene loads.
    void SetDontDestroyOnLoad(GameObject* obj);

    /// Every live (non-template) object, in creation order.
    std::vector<GameObject*> LiveObjects() const;
    int LiveObjectCount() const;

    // ---- clock ----
    struct Clock {
        double time = 0, unscaledTime = 0, realtime = 0, fixedTime = 0;
        float deltaTime = 0, unscaledDeltaTime = 0, fixedDeltaTime = 0.02f, timeScale = 1.0f;
        float maximumDeltaTime = 1.0f / 3.0f;
        uint64_t frameCount = 0, fixedStepCount = 0;
        bool inFixedStep = false;
        bool inFixedRoutines = false;
        bool inEndOfFrame = false;
    };
    Clock& clock() { return clock_; }
    const Clock& clock() const { return clock_; }

private:
    // Objects, components and their timed calls and routines reach the engine through these.
    friend class GameObject;
    friend class Component;
    friend void FillRoutineWait(WaitState& w, WaitKind kind, float seconds);
    GameObject* NewObject(std::string name, bool isTemplate, Transform* parent);
    void OnComponentAttached(Component* c, bool deferAwake);
    void RefreshActive(GameObject* root);

    void AddInvoke(Component* c, std::string_view method, float delay, float period);
    void CancelInvokes(Component* c, std::string_view method, bool all);
    bool IsInvoking(const Component* c, std::string_view method) const;

    Coroutine StartRoutine(Component* owner, Routine r);
    void StopRoutine(Coroutine c);
    void StopRoutinesOf(const Component* c);
    void StopRoutinesOf(const GameObject* obj);
    void FillWait(WaitState& w, WaitKind kind, float seconds) const;

    enum class Phase { Fixed, Update, Late };
    void RunStarts();
    void RunPhase(Phase p);
    void ResumeRoutines(WaitKind kind);
    void RunInvokes();
    void ProcessDestroyQueue();
    void Compact();
    void Activate(GameObject* obj, bool wasActive);
    void RaiseAwakeEnable(Component* c);
    void RaiseDisable(Component* c);
    /// Puts a component into (or takes it out of) the per-phase lists the frame loop walks.
    void SetRunnable(Component* c, bool runnable);
    void CollectSubtree(GameObject* obj, std::vector<GameObject*>& out);
    void RemoveFromLists(Component* c);
    void FinishDestroy(GameObject* obj);
    using CloneMap = std::vector<std::pair<const Object*, Object*>>;
    GameObject* CloneTree(const GameObject* src, Transform* into, CloneMap& map);
    double RealNow() const;
    std::shared_ptr<const std::vector<Subsystem*>> SortedSubsystems();

    static inline Engine* current_ = nullptr;  // the most recently constructed one still alive
    EngineOptions options_;
    Engine* previous_ = nullptr;
    Clock clock_;
    std::chrono::steady_clock::time_point startReal_;
    double lastReal_ = 0;

    std::vector<std::unique_ptr<GameObject>> objects_;  // creation order; null = destroyed
    std::vector<Component*> phaseLists_[3];             // fixed, update, late; creation order; null = removed
    std::vector<Component*> pendingStart_;
    std::vector<Component*> pendingAwake_;  // made during a scene build
    int sceneBuildDepth_ = 0;
    bool needsCompact_ = false;

    struct PendingDestroy {
        RefBase target;
        double due;
        uint64_t order;
    };
    std::vector<PendingDestroy> destroyQueue_;
    uint64_t destroyOrder_ = 0;

    struct InvokeEntry {
        Ref<Component> target;
        std::string method;
        double due;
        float period;  // < 0: once
        uint64_t order;
        bool cancelled = false;
    };
    std::vector<InvokeEntry> invokes_;
    uint64_t invokeOrder_ = 0;

    std::vector<std::unique_ptr<RoutineTask>> routines_;
    uint64_t nextRoutineId_ = 1;
    RoutineTask* currentTask_ = nullptr;

    std::map<std::type_index, std::unique_ptr<Subsystem>> subsystems_;
    std::shared_ptr<const std::vector<Subsystem*>> subsystemOrder_;

    std::string activeScene_;
    std::string pendingSceneName_;
    std::function<void()> pendingScene_;
    bool quitRequested_ = false;
    bool quitNotified_ = false;
};

template <class S>
S& Engine::GetSubsystem() {
    auto key = std::type_index(typeid(S));
    auto it = subsystems_.find(key);
    if (it != subsystems_.end()) return static_cast<S&>(*it->second);
    auto s = std::make_unique<S>();
    S& ref = *s;
    subsystems_.emplace(key, std::move(s));
    subsystemOrder_.reset();
    return ref;
}

template <class S>
S* Engine::FindSubsystem() const {
    auto it = subsystems_.find(std::type_index(typeid(S)));
    return it == subsystems_.end() ? nullptr : static_cast<S*>(it->second.get());
}

}  // namespace engine
