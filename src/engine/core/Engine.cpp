/*
 * Drives the frame loop and owns the objects, routines, timed calls and subsystems it works on.
 * Step advances the clock, catches up fixed steps, runs the update phases and routines, then
 * carries out queued destruction and at last a pending scene change. The phase, start and awake
 * lists hold raw component pointers, and components remember their slots in the first two. While a
 * frame runs, slots are set to null instead of erased and destroyed memory is parked, because
 * callbacks may be in the middle of a walk; Compact later closes the gaps, renumbers the slots and
 * frees the memory.
 */
#include "engine/core/Engine.h"

#include <algorithm>
#include <cassert>

#include "engine/core/Debug.h"
#include "engine/core/Random.h"
#include "engine/core/detail/RoutineTask.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace engine {

namespace {
// Objects and components destroyed this frame; freed at the end of the frame so that code still
// running inside one of their callbacks never touches freed memory.
std::vector<std::unique_ptr<GameObject>> gGraveObjects;
std::vector<std::unique_ptr<Component>> gGraveComponents;
}  // namespace

// previous_ takes the old current_ before it is overwritten, so engines can nest; the destructor
// restores it.
Engine::Engine(EngineOptions options) : options_(options), previous_(current_) {
    current_ = this;
    clock_.fixedDeltaTime = options_.fixedDeltaTime;
    startReal_ = std::chrono::steady_clock::now();
    Random::InitState(options_.seed);
}

// Objects go first, while the subsystems still exist and current_ still points here, because
// OnDisable and OnDestroy may use both. AudioSource::OnDisable, for one, looks up its AudioSystem.
Engine::~Engine() {
    std::vector<GameObject*> roots;
    for (auto& o : objects_)
        if (o && !o->transform_->parent()) roots.push_back(o.get());
    // The roots were collected beforehand since DestroyNow empties slots of objects_. A callback
    // may already have destroyed a later root, hence the IsAlive test.
    for (GameObject* r : roots)
        if (r->IsAlive()) DestroyNow(r);
    Compact();
    routines_.clear();
    // The order list holds raw pointers into subsystems_, so it is dropped before them.
    subsystemOrder_.reset();
    subsystems_.clear();
    gGraveObjects.clear();
    gGraveComponents.clear();
    current_ = previous_;
}

Engine& Engine::Get() {
    assert(current_ && "no engine is running");
    return *current_;
}

double Engine::RealNow() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - startReal_).count();
}

std::shared_ptr<const std::vector<Subsystem*>> Engine::SortedSubsystems() {
    // A hook may create a further subsystem; the list being walked then stays alive (its owner
    // holds a reference) while a new one is made for the next walk. No allocation otherwise.
    if (!subsystemOrder_ || subsystemOrder_->size() != subsystems_.size()) {
        auto order = std::make_shared<std::vector<Subsystem*>>();
        for (auto& [k, s] : subsystems_) order->push_back(s.get());
        // A stable sort keeps subsystems of equal Order in the sequence in which subsystems_ lists
        // them. The list is rebuilt when the count differs, which relies on subsystems being added
        // and not swapped one for another.
        std::stable_sort(order->begin(), order->end(),
                         [](Subsystem* a, Subsystem* b) { return a->Order() < b->Order(); });
        subsystemOrder_ = std::move(order);
    }
    return subsystemOrder_;
}

// ---------------------------------------------------------------- frame loop

void Engine::Step() {
    for (auto order = SortedSubsystems(); Subsystem * s : *order) s->BeginFrame();

    double dt;
    // With the virtual clock each frame lasts exactly frameTime, however long it took to compute.
    if (options_.virtualClock) {
        dt = options_.frameTime;
        clock_.realtime += dt;
    } else {
        double now = RealNow();
        dt = now - lastReal_;
        lastReal_ = now;
        clock_.realtime = now;
    }
    clock_.unscaledDeltaTime = static_cast<float>(dt);
    // The cap is applied before the scale and to game time alone. With a cap of 0.1 and a time
    // scale of 0.5, a 2 s hitch moves time by 0.05 while unscaledTime gains the full 2.
    double gameDt = std::min(dt, static_cast<double>(clock_.maximumDeltaTime)) * clock_.timeScale;
    clock_.deltaTime = static_cast<float>(gameDt);
    clock_.time += gameDt;
    clock_.unscaledTime += dt;
    clock_.frameCount++;

    // Fixed steps catch up with game time.
    const double fdt = clock_.fixedDeltaTime;
    // Runs as many whole steps as fit. With a step of 0.02 and time at 0.05, fixedTime goes from 0
    // to 0.02 and 0.04 and stops, leaving the remainder for a later frame. The 1e-9 keeps rounding
    // from postponing a step that is just due, and a step of zero or less runs nothing instead of
    // looping forever.
    while (fdt > 0 && clock_.fixedTime + fdt <= clock_.time + 1e-9) {
        clock_.fixedTime += fdt;
        clock_.fixedStepCount++;
        clock_.inFixedStep = true;
        // Repeated in each fixed step so that a new component gets Start before its first
        // FixedUpdate.
        RunStarts();
        RunPhase(Phase::Fixed);
        // The flag tells FillWait that a wait recorded now comes from inside the routine pass and
        // must last until the next step.
        clock_.inFixedRoutines = true;
        ResumeRoutines(WaitKind::FixedUpdate);
        clock_.inFixedRoutines = false;
        for (auto order = SortedSubsystems(); Subsystem * s : *order) s->PhysicsStep(static_cast<float>(fdt));
        // A separate loop, so every subsystem has finished its physics step before the first
        // after-step hook runs.
        for (auto order = SortedSubsystems(); Subsystem * s : *order) s->AfterPhysicsStep();
        clock_.inFixedStep = false;
    }

    // Picks up components that were enabled since the last pass, including those made by the fixed
    // steps above, before their first Update.
    RunStarts();
    RunPhase(Phase::Update);
    ResumeRoutines(WaitKind::NextFrame);
    RunInvokes();
    for (auto order = SortedSubsystems(); Subsystem * s : *order) s->PostUpdate(clock_.deltaTime);
    RunPhase(Phase::Late);
    for (auto order = SortedSubsystems(); Subsystem * s : *order) s->Render();
    clock_.inEndOfFrame = true;
    ResumeRoutines(WaitKind::EndOfFrame);
    clock_.inEndOfFrame = false;
    // Destruction comes before EndFrame, so subsystem hooks that walk their own lists, as
    // AudioSystem does with its sources, no longer find objects whose OnDisable unregistered them.
    ProcessDestroyQueue();
    Compact();
    for (auto order = SortedSubsystems(); Subsystem * s : *order) s->EndFrame();

    // The swap waits until the frame's callbacks are over. The builder is moved out and the member
    // cleared first, so a scene load queued by the builder itself is kept for the next frame.
    if (pendingScene_) {
        auto builder = std::move(pendingScene_);
        pendingScene_ = nullptr;
        UnloadScene();
        activeScene_ = pendingSceneName_;
        // Raises the build depth so that Awake waits until the whole scene exists and objects can
        // find each other.
        BeginSceneBuild();
        builder();
        EndSceneBuild();
    }
}

void Engine::RunFrames(int frames) {
    // The quit flag is read between frames; a frame that has begun runs to its end.
    for (int i = 0; i < frames && !quitRequested_; ++i) Step();
}

void Engine::RunSeconds(float seconds) {
    // Game time counts; a frame in which it stands still (time scale 0, a pause) counts its
    // unscaled time instead, so a paused game still comes back.
    double run = 0;
    // The tolerance absorbs rounding: ten double additions of 0.1 give 0.9999999999999999, which
    // would otherwise cost an eleventh frame for one second.
    while (run < seconds - 1e-9 && !quitRequested_) {
        const double before = clock_.time;
        Step();
        run += clock_.time > before ? clock_.time - before : clock_.unscaledDeltaTime;
    }
}

void Engine::RunStarts() {
    // The size is read again on each turn, so components that a Start call brings in are started
    // in this same pass.
    for (size_t i = 0; i < pendingStart_.size(); ++i) {
        Component* c = pendingStart_[i];
        // A component that is inactive now keeps its slot and is tried again in later passes.
        if (!c || c->started_ || !c->isActiveAndEnabled()) continue;
        // The slot is released before Start runs, so a Start that destroys its own component
        // leaves no stale index behind.
        pendingStart_[i] = nullptr;
        c->startIndex_ = -1;
        c->started_ = true;
        c->Start();
        // Start may have disabled the component, so it joins the phase lists only if OnEnable is
        // still in force.
        if (c->IsAlive()) SetRunnable(c, c->started_ && c->enableRaised_);
    }
    auto it = std::remove(pendingStart_.begin(), pendingStart_.end(), nullptr);
    pendingStart_.erase(it, pendingStart_.end());
    // RemoveFromLists writes through startIndex_, so the indexes must match the closed-up list.
    for (size_t i = 0; i < pendingStart_.size(); ++i) pendingStart_[i]->startIndex_ = static_cast<int>(i);
}

void Engine::RunPhase(Phase p) {
    // New components are appended and are not started yet, so they are skipped this pass.
    auto& list = phaseLists_[static_cast<int>(p)];
    // The length is fixed at entry, so components re-enabled during the pass wait for the next
    // one. Walking by index matters because an append may reallocate the list.
    const size_t n = list.size();
    // The lists hold only runnable components (started, enabled, active), so the loop only
    // skips slots emptied during this pass.
    switch (p) {
        case Phase::Fixed:
            for (size_t i = 0; i < n; ++i)
                if (Component* c = list[i]) c->FixedUpdate();
            break;
        case Phase::Update:
            for (size_t i = 0; i < n; ++i)
                if (Component* c = list[i]) c->Update();
            break;
        case Phase::Late:
            for (size_t i = 0; i < n; ++i)
                if (Component* c = list[i]) c->LateUpdate();
            break;
    }
}

// ---------------------------------------------------------------- routines

void Engine::FillWait(WaitState& w, WaitKind kind, float seconds) const {
    // Stamps the wait with the current frame and fixed step, which ResumeRoutines later compares
    // with the clock.
    w.kind = kind;
    w.frame = clock_.frameCount;
    w.fixedStep = clock_.fixedStepCount;
    // True for a wait begun in a fixed step but outside its routine pass. One begun in FixedUpdate
    // of step 7 resumes later in step 7; one begun by a routine resumed in step 7 has to wait for
    // step 8.
    w.inFixedPhase = clock_.inFixedStep && !clock_.inFixedRoutines;
    w.inEndOfFramePhase = clock_.inEndOfFrame;
    // Game seconds stand still at time scale 0, real seconds do not.
    if (kind == WaitKind::Seconds) w.until = clock_.time + seconds;
    if (kind == WaitKind::SecondsRealtime) w.until = clock_.realtime + seconds;
}

Coroutine Engine::StartRoutine(Component* owner, Routine r) {
    if (!owner || !owner->IsAlive() || r.Done()) return {};
    // Only the object's activity counts here and in ResumeRoutines; a disabled component on an
    // active object can still run routines.
    if (!owner->gameObject()->activeInHierarchy()) {
        Debug::LogWarning(fmt::format("Coroutine couldn't be started because the game object '{}' is inactive",
                                      owner->gameObject()->name));
        return {};
    }
    auto task = std::make_unique<RoutineTask>();
    task->id = nextRoutineId_++;
    task->owner = owner;
    task->current = r.handle();
    // The link must be in place before the first resume, since nested awaits and the final awaiter
    // reach the task through the promise.
    task->current.promise().task = task.get();
    task->root = std::move(r);
    // The vector stores owning pointers, so t stays valid even if the body starts more routines
    // and the vector grows.
    RoutineTask* t = task.get();
    routines_.push_back(std::move(task));
    // A routine may start another, so the outer task is saved and restored. While currentTask_ is
    // set, Compact frees nothing.
    RoutineTask* prev = currentTask_;
    currentTask_ = t;
    // The body runs up to its first wait right here, before the caller gets the id.
    t->current.resume();
    currentTask_ = prev;
    if (t->root.Done()) t->finished = true;
    return Coroutine{t->id};
}

// Stopping just sets a flag, because the routine may be the one executing; Compact destroys the
// frame later.
void Engine::StopRoutine(Coroutine c) {
    for (auto& t : routines_)
        if (t->id == c.id) t->finished = true;
}

void Engine::StopRoutinesOf(const Component* c) {
    for (auto& t : routines_)
        if (t->owner.Target() == c) t->finished = true;
}

void Engine::StopRoutinesOf(const GameObject* obj) {
    for (auto& t : routines_) {
        auto* c = static_cast<const Component*>(t->owner.Target());
        if (c && c->owner_ == obj) t->finished = true;
    }
}

void Engine::ResumeRoutines(WaitKind kind) {
    // Routines started during this pass have already run to their first wait and are not visited
    // until a later pass.
    const size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineTask* t = routines_[i].get();
        if (t->finished) continue;
        Component* owner = t->owner.Get();
        // Deactivating the owner's object ends the routine for good; activating it again does not
        // continue it.
        if (!owner || !owner->gameObject()->activeInHierarchy()) {
            t->finished = true;
            continue;
        }
        const WaitState& w = t->current.promise().wait;
        bool ready = false;
        switch (kind) {
            case WaitKind::FixedUpdate:
                ready = w.kind == WaitKind::FixedUpdate && (clock_.fixedStepCount > w.fixedStep || w.inFixedPhase);
                break;
            case WaitKind::EndOfFrame:
                // A wait recorded earlier in frame 10 resumes at the end of frame 10; one recorded
                // inside this pass resumes at the end of frame 11.
                ready = w.kind == WaitKind::EndOfFrame && (clock_.frameCount > w.frame || !w.inEndOfFramePhase);
                break;
            default:  // the after-Update pass serves frames, game seconds and real seconds
                // The frame test makes even a wait of zero seconds last until the next frame.
                ready = clock_.frameCount > w.frame &&
                        (w.kind == WaitKind::NextFrame || (w.kind == WaitKind::Seconds && clock_.time >= w.until) ||
                         (w.kind == WaitKind::SecondsRealtime && clock_.realtime >= w.until));
                break;
        }
        if (!ready) continue;
        RoutineTask* prev = currentTask_;
        currentTask_ = t;
        // The wait is cleared before resuming, since the body may write its next wait into this
        // same promise while it runs.
        t->current.promise().wait.kind = WaitKind::None;
        t->current.resume();
        currentTask_ = prev;
        if (t->root.Done()) t->finished = true;
    }
}

// The exception is not rethrown, so it does not leave resume() and break off the frame; the flag
// excludes the task from later passes.
void Routine::promise_type::unhandled_exception() {
    Debug::LogError("A routine ended with an exception; it is stopped");
    if (task) task->finished = true;
}

// Returning the parent's handle makes a finished nested routine hand over to its caller at once,
// in the same frame. With no parent the task is done, and the no-op handle returns control to
// whoever called resume.
std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
    auto& p = h.promise();
    if (p.parent) {
        if (p.task) p.task->current = p.parent;
        return p.parent;
    }
    if (p.task) p.task->finished = true;
    return std::noop_coroutine();
}

// Awaiting a routine makes it the task's current one and starts it immediately. If A awaits B,
// ResumeRoutines looks at B's waits until B ends and the final awaiter puts A back.
std::coroutine_handle<> Routine::await_suspend(Handle caller) noexcept {
    auto& p = h_.promise();
    p.parent = caller;
    p.task = caller.promise().task;
    if (p.task) p.task->current = h_;
    return h_;
}

// The waits a routine awaits record what they wait for in the routine's frame.
void FillRoutineWait(WaitState& w, WaitKind kind, float seconds) { Engine::Get().FillWait(w, kind, seconds); }

void WaitForSeconds::await_suspend(Routine::Handle h) const noexcept {
    FillRoutineWait(h.promise().wait, WaitKind::Seconds, seconds);
}
void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const noexcept {
    FillRoutineWait(h.promise().wait, WaitKind::SecondsRealtime, seconds);
}
void WaitForEndOfFrame::await_suspend(Routine::Handle h) const noexcept {
    FillRoutineWait(h.promise().wait, WaitKind::EndOfFrame, 0);
}
void WaitForFixedUpdate::await_suspend(Routine::Handle h) const noexcept {
    FillRoutineWait(h.promise().wait, WaitKind::FixedUpdate, 0);
}
void NextFrame::await_suspend(Routine::Handle h) const noexcept {
    FillRoutineWait(h.promise().wait, WaitKind::NextFrame, 0);
}

// ---------------------------------------------------------------- timed calls

void Engine::AddInvoke(Component* c, std::string_view method, float delay, float period) {
    // A negative delay counts as zero. The period is stored as given, and zero or less means a
    // single call.
    invokes_.push_back(
        {Ref<Component>(c), std::string(method), clock_.time + std::max(0.0f, delay), period, invokeOrder_++});
}

void Engine::CancelInvokes(Component* c, std::string_view method, bool all) {
    // Entries are flagged, not erased, because RunInvokes may be holding indexes into this vector.
    for (auto& e : invokes_)
        if (e.target.Target() == c && (all || e.method == method)) e.cancelled = true;
}

bool Engine::IsInvoking(const Component* c, std::string_view method) const {
    return std::any_of(invokes_.begin(), invokes_.end(), [&](const InvokeEntry& e) {
        return !e.cancelled && e.target.Target() == c && e.method == method && e.target;
    });
}

void Engine::RunInvokes() {
    // Only calls scheduled before this pass run in it; each repeating call catches up with game time.
    struct Due {
        double due;
        uint64_t order;
        size_t index;
    };
    // Holds indexes, not pointers: a called method may append to invokes_ and move its contents.
    std::vector<Due> due;
    for (size_t i = 0; i < invokes_.size(); ++i)
        if (!invokes_[i].cancelled && invokes_[i].due <= clock_.time)
            due.push_back({invokes_[i].due, invokes_[i].order, i});
    // Calls run by due time, and equal times by the order in which they were scheduled.
    std::sort(due.begin(), due.end(),
              [](const Due& a, const Due& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
    for (const Due& d : due) {
        // An entry catches up fully before the next one runs. With a period of 0.25, due at 1.0
        // and time at 1.6, it is called for 1.0, 1.25 and 1.5 and is then due at 1.75. After 1000
        // calls the rest is left to later frames.
        for (int guard = 0; guard < 1000; ++guard) {
            InvokeEntry& e = invokes_[d.index];
            if (e.cancelled || e.due > clock_.time) break;
            Component* c = e.target.Get();
            if (!c) {
                e.cancelled = true;
                break;
            }
            // The entry is advanced or retired before the call, so the method can cancel its own
            // repetition or schedule itself anew.
            bool repeat = e.period > 0;
            if (repeat)
                e.due += e.period;
            else
                e.cancelled = true;
            std::string method = e.method;  // the call may add invokes and move the vector
            // A call that falls due while the object is inactive is skipped, not saved up: a
            // single call is lost, and a repeating one has no backlog on reactivation.
            if (c->gameObject()->activeInHierarchy()) c->CallMethod(method);
            if (!repeat) break;
        }
    }
}

// ---------------------------------------------------------------- objects

GameObject* Engine::NewObject(std::string name, bool isTemplate, Transform* parent) {
    std::unique_ptr<GameObject> obj(new GameObject(std::move(name), isTemplate));
    GameObject* o = obj.get();
    o->storeIndex_ = static_cast<int>(objects_.size());
    objects_.push_back(std::move(obj));
    auto t = std::make_unique<Transform>();
    o->components_.reserve(4);
    o->transform_ = t.get();
    t->owner_ = o;
    // The transform takes slot 0 of the component list; CloneTree counts on that.
    o->components_.push_back(std::move(t));
    // Templates stay inactive, which keeps their components out of the callbacks and phase lists.
    o->activeInHierarchy_ = !isTemplate;
    if (parent) o->transform_->SetParent(parent, false);
    return o;
}

void Engine::OnComponentAttached(Component* c, bool deferAwake) {
    GameObject* o = c->owner_;
    if (o->template_) return;
    // Held back until EndSceneBuild, so Awake does not run on a half-built scene.
    if (deferAwake || sceneBuildDepth_ > 0) {
        pendingAwake_.push_back(c);
        return;
    }
    // On an inactive object nothing is raised yet; RefreshActive does it on activation.
    if (o->activeInHierarchy_) RaiseAwakeEnable(c);
}

// Brings a component as far as its state allows: Awake once, OnEnable, then a place in the start
// queue. Each stage is guarded by its own flag, set before the callback, so calling this again,
// even from inside a callback, does not repeat a stage.
void Engine::RaiseAwakeEnable(Component* c) {
    // A destroyed component's memory (and so its life token) lasts until the end of the frame.
    const LifeToken* life = c->Life().get();
    if (!c->awoken_) {
        c->awoken_ = true;
        c->Awake();
        if (!life->alive) return;
    }
    // Checked after Awake, which may have disabled the component or deactivated its object.
    if (c->enabled_ && !c->enableRaised_ && !c->destroyQueued_ && c->owner_->activeInHierarchy_) {
        c->enableRaised_ = true;
        // A component that has already started returns to the phase lists right away; a new one
        // joins them from RunStarts.
        SetRunnable(c, c->started_);
        c->OnEnable();
        if (!life->alive) return;
    }
    if (c->ReceivesUpdates() && !c->started_ && c->startIndex_ < 0 && c->enableRaised_) {
        c->startIndex_ = static_cast<int>(pendingStart_.size());
        pendingStart_.push_back(c);
    }
}

// Keeps OnDisable paired with OnEnable. The flag is cleared first, so a disable raised within the
// callback does nothing.
void Engine::RaiseDisable(Component* c) {
    if (!c->enableRaised_) return;
    c->enableRaised_ = false;
    SetRunnable(c, false);
    c->OnDisable();
}

void Engine::SetRunnable(Component* c, bool runnable) {
    if (!c->ReceivesUpdates()) return;
    unsigned mask = c->CallbackMask();
    for (int k = 0; k < 3; ++k) {
        // Bit k of the mask belongs to list k: a class that overrides just Update has mask 2 and
        // enters list 1 alone.
        if (!(mask & (1u << k))) continue;
        bool in = c->listIndex_[k] >= 0;
        if (runnable && !in) {
            c->listIndex_[k] = static_cast<int>(phaseLists_[k].size());
            phaseLists_[k].push_back(c);
        } else if (!runnable && in) {
            // Nulled instead of erased, so a RunPhase walk in progress keeps its positions.
            phaseLists_[k][static_cast<size_t>(c->listIndex_[k])] = nullptr;
            c->listIndex_[k] = -1;
            needsCompact_ = true;
        }
    }
}

void Engine::BeginSceneBuild() { ++sceneBuildDepth_; }

void Engine::EndSceneBuild() {
    assert(sceneBuildDepth_ > 0);
    // Builds nest; the outermost end does the flush.
    if (--sceneBuildDepth_ > 0) return;
    // Awake/OnEnable in creation order. Destroyed entries are nulled by RemoveFromLists; a nested
    // build finishing inside one of these callbacks flushes the rest, which is harmless because
    // raising is idempotent.
    for (size_t i = 0; i < pendingAwake_.size(); ++i)
        if (Component* c = pendingAwake_[i]; c && c->owner_->activeInHierarchy_) RaiseAwakeEnable(c);
    // Entries on inactive objects are dropped without harm, since RefreshActive raises them when
    // their object is activated. If a nested build has cleared the list, the loop above ends
    // because it reads the size each time.
    pendingAwake_.clear();
}

// Parents come before their children. RefreshActive and Clone need this, because a child's
// activity is computed from its parent's updated flag.
void Engine::CollectSubtree(GameObject* obj, std::vector<GameObject*>& out) {
    out.push_back(obj);
    for (Transform* c : obj->transform_->children()) CollectSubtree(c->gameObject(), out);
}

void Engine::RefreshActive(GameObject* root) {
    if (root->template_) return;
    std::vector<GameObject*> subtree;
    CollectSubtree(root, subtree);
    // All flags are updated before any callback runs, so callbacks see the final state of the
    // whole subtree. Refs are kept because a callback may destroy objects further down the list.
    std::vector<std::pair<Ref<GameObject>, bool>> changed;
    for (GameObject* o : subtree) {
        Transform* p = o->transform_->parent();
        bool now = o->activeSelf_ && (!p || p->gameObject()->activeInHierarchy_);
        if (now != o->activeInHierarchy_) {
            o->activeInHierarchy_ = now;
            changed.emplace_back(Ref<GameObject>(o), now);
        }
    }
    if (sceneBuildDepth_ > 0) {
        // Inside a build the pending Awake list handles activation; only deactivation matters.
        for (auto& [ref, active] : changed)
            if (GameObject* o = ref.Get(); o && !active) StopRoutinesOf(o);
        return;
    }
    for (auto& [ref, active] : changed) {
        GameObject* o = ref.Get();
        // If a callback switched the object back, the nested RefreshActive has dealt with it and
        // this change is out of date.
        if (!o || o->activeInHierarchy_ != active) continue;
        if (!active) StopRoutinesOf(o);
        // A copy, because callbacks may add or remove components while the list is walked.
        std::vector<Ref<Component>> comps;
        for (auto& c : o->components_) comps.emplace_back(c.get());
        for (auto& r : comps) {
            Component* c = r.Get();
            if (!c || o->activeInHierarchy_ != active) continue;
            if (active)
                RaiseAwakeEnable(c);
            else
                RaiseDisable(c);
        }
    }
}

void Engine::QueueDestroy(Object* target, float delay) {
    if (!target || !target->IsAlive()) return;
    // Even without a delay the target lives on until ProcessDestroyQueue runs near the end of a
    // frame. The delay is in game time.
    destroyQueue_.push_back({RefBase(target), clock_.time + std::max(0.0f, delay), destroyOrder_++});
}

void Engine::ProcessDestroyQueue() {
    // OnDestroy may queue further destruction; new rounds handle it in the same frame, up to 64,
    // after which the remainder waits for the next frame.
    for (int round = 0; round < 64; ++round) {
        std::vector<PendingDestroy> due;
        std::vector<PendingDestroy> keep;
        for (auto& d : destroyQueue_) {
            if (!d.target.RawObject()) continue;
            (d.due <= clock_.time + 1e-9 ? due : keep).push_back(d);
        }
        // Replaced before any callback runs, so requests made by callbacks land in the new queue.
        destroyQueue_ = std::move(keep);
        if (due.empty()) return;
        // Order of request decides, not due time: with delays of 0.5 and then 0.4 falling due in
        // one frame, the first request still goes first.
        std::sort(due.begin(), due.end(),
                  [](const PendingDestroy& a, const PendingDestroy& b) { return a.order < b.order; });
        for (auto& d : due) {
            // Looked up again, because an earlier entry of this round may have destroyed it, for
            // example as a child.
            Object* o = d.target.RawObject();
            if (!o) continue;
            if (auto* go = dynamic_cast<GameObject*>(o))
                DestroyNow(go);
            else if (auto* c = dynamic_cast<Component*>(o))
                DestroyNow(c);
        }
    }
}

// Clears the raw pointers that the phase, start and awake lists hold to the component.
// pendingAwake_ has no stored index, so it is searched.
void Engine::RemoveFromLists(Component* c) {
    for (int k = 0; k < 3; ++k)
        if (c->listIndex_[k] >= 0) {
            phaseLists_[k][static_cast<size_t>(c->listIndex_[k])] = nullptr;
            c->listIndex_[k] = -1;
            needsCompact_ = true;
        }
    if (c->startIndex_ >= 0) {
        pendingStart_[static_cast<size_t>(c->startIndex_)] = nullptr;
        c->startIndex_ = -1;
    }
    std::replace(pendingAwake_.begin(), pendingAwake_.end(), c, static_cast<Component*>(nullptr));
}

void Engine::DestroyNow(GameObject* obj) {
    if (!obj || !obj->IsAlive() || obj->destroyQueued_) return;
    std::vector<GameObject*> subtree;
    CollectSubtree(obj, subtree);
    // The whole subtree is marked first, so a callback that destroys any of these objects again
    // returns at once.
    for (GameObject* o : subtree) o->destroyQueued_ = true;
    // OnDisable for all, then OnDestroy for all (components that were awake).
    for (GameObject* o : subtree) {
        StopRoutinesOf(o);
        // Walked by index, since OnDisable may attach components and reallocate the list.
        for (size_t i = 0; i < o->components_.size(); ++i) RaiseDisable(o->components_[i].get());
    }
    for (GameObject* o : subtree)
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (c->awoken_ && !c->destroyQueued_) {
                c->destroyQueued_ = true;
                c->OnDestroy();
            }
        }
    // Unlinked while still allocated, so the surviving parent keeps no pointer to a dead child.
    if (Transform* p = obj->transform_->parent()) p->RemoveChild(obj->transform_);
    obj->transform_->parent_ = nullptr;
    // Reverse order finishes children before their parents.
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) FinishDestroy(*it);
}

void Engine::FinishDestroy(GameObject* o) {
    for (auto& c : o->components_) {
        RemoveFromLists(c.get());
        c->MarkDestroyed();
    }
    o->MarkDestroyed();
    if (o->storeIndex_ >= 0) {
        // Moving the owner out leaves a null slot, which is why walks over objects_ test each
        // entry.
        gGraveObjects.push_back(std::move(objects_[static_cast<size_t>(o->storeIndex_)]));
        o->storeIndex_ = -1;
    }
    needsCompact_ = true;
}

void Engine::DestroyNow(Component* c) {
    if (!c || !c->IsAlive() || c->destroyQueued_) return;
    GameObject* o = c->owner_;
    // The engine uses transform_ without null checks, so an object must keep it for life.
    if (c == o->transform_) {
        Debug::LogError("A transform cannot be removed from its object; destroy the object instead");
        return;
    }
    StopRoutinesOf(c);
    RaiseDisable(c);
    // Set before OnDestroy, so destroying the component again from there returns early and
    // RaiseAwakeEnable will not enable it.
    c->destroyQueued_ = true;
    if (c->awoken_) c->OnDestroy();
    RemoveFromLists(c);
    c->MarkDestroyed();
    // Searched for after the callbacks, which may have shifted the list.
    auto it = std::find_if(o->components_.begin(), o->components_.end(), [&](auto& p) { return p.get() == c; });
    if (it != o->components_.end()) {
        gGraveComponents.push_back(std::move(*it));
        o->components_.erase(it);
    }
}

void Engine::Compact() {
    // A running routine may still be using its frame or its owner, so the cleanup is left to a
    // later call.
    if (currentTask_) return;
    gGraveComponents.clear();
    gGraveObjects.clear();
    if (needsCompact_) {
        needsCompact_ = false;
        for (int k = 0; k < 3; ++k) {
            auto& list = phaseLists_[k];
            list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
            // Stored slots must be renumbered after the gaps close, or the next removal would
            // empty another component's slot.
            for (size_t i = 0; i < list.size(); ++i) list[i]->listIndex_[k] = static_cast<int>(i);
        }
        objects_.erase(std::remove(objects_.begin(), objects_.end(), nullptr), objects_.end());
        for (size_t i = 0; i < objects_.size(); ++i) objects_[i]->storeIndex_ = static_cast<int>(i);
    }
    routines_.erase(
        std::remove_if(routines_.begin(), routines_.end(), [](auto& t) { return t->finished || !t->owner; }),
        routines_.end());
    invokes_.erase(
        std::remove_if(invokes_.begin(), invokes_.end(), [](const InvokeEntry& e) { return e.cancelled || !e.target; }),
        invokes_.end());
}

GameObject* Engine::CloneTree(const GameObject* src, Transform* into, CloneMap& map) {
    // The copy is an ordinary object even when the source is a template.
    GameObject* dst = NewObject(src->name, false, nullptr);
    dst->tag = src->tag;
    dst->layer = src->layer;
    dst->isStatic = src->isStatic;
    dst->activeSelf_ = src->activeSelf_;
    const Transform* st = src->transform_;
    Transform* dt = dst->transform_;
    dt->localPosition_ = st->localPosition_;
    dt->localRotation_ = st->localRotation_;
    dt->localScale_ = st->localScale_;
    if (into) {
        dt->parent_ = into;
        into->children_->push_back(dt);
    }
    dst->activeInHierarchy_ = dst->activeSelf_ && (!into || into->gameObject()->activeInHierarchy_);
    map.emplace_back(src, dst);
    map.emplace_back(st, dt);
    dst->components_.reserve(src->components_.size());
    // Starts at 1 because NewObject has already made the transform, whose values were copied
    // above.
    for (size_t i = 1; i < src->components_.size(); ++i) {
        const Component* sc = src->components_[i].get();
        if (sc->destroyQueued_) continue;
        auto cc = sc->Clone();
        map.emplace_back(sc, cc.get());
        dst->Attach(std::move(cc), {});
    }
    dt->children_->reserve(st->children_->size());
    for (Transform* ch : st->children_) CloneTree(ch->gameObject(), dt, map);
    return dst;
}

GameObject* Engine::Clone(const GameObject* original, Transform* parent,
                          const std::function<void(GameObject*)>& place) {
    assert(original && original->IsAlive());
    // Holds back Awake and OnEnable until the copy is complete, its references are rebound and it
    // is in place.
    BeginSceneBuild();
    CloneMap map;
    map.reserve(64);
    CloneRecorder recorder;
    GameObject* root = CloneTree(original, nullptr, map);
    // Sorted by source address for the binary search below; pairing the key with null makes
    // lower_bound land on the entry for that source.
    std::sort(map.begin(), map.end());
    // References into the copied tree move to the copies and others stay. A turret's reference to
    // its own barrel ends up at the new barrel, while one to the player still means the same
    // player.
    for (RefBase* r : recorder.Recorded()) {
        auto it = std::lower_bound(map.begin(), map.end(), std::make_pair(r->Target(), static_cast<Object*>(nullptr)));
        if (it != map.end() && it->first == r->Target()) r->Rebind(it->second);
    }
    // The parent is linked after copying. If it lay inside the original, linking it earlier would
    // make CloneTree meet the copy in its own walk.
    if (parent) {
        root->transform_->parent_ = parent;
        parent->children_->push_back(root->transform_);
        std::vector<GameObject*> sub;
        CollectSubtree(root, sub);
        for (GameObject* o : sub) {
            Transform* p = o->transform_->parent_;
            // Recomputed because the tree was copied as if it had no parent.
            o->activeInHierarchy_ = o->activeSelf_ && p->gameObject()->activeInHierarchy_;
        }
    }
    root->transform_->Touch();
    // Runs before Awake, so Awake already sees what the callback set.
    if (place) place(root);
    EndSceneBuild();
    return root;
}

void Engine::SetDontDestroyOnLoad(GameObject* obj) {
    if (!obj) return;
    // The mark goes on the root because UnloadScene examines only roots, so the whole tree
    // survives.
    obj = obj->transform_->root()->gameObject();
    obj->dontDestroyOnLoad_ = true;
}

namespace {
// A function-local static exists from its first use, whatever order other statics are initialised
// in. The list is shared by all engines in the process.
std::vector<void (*)()>& SceneResets() {
    static std::vector<void (*)()> resets;
    return resets;
}
}  // namespace

void Engine::ResetWithEveryScene(void (*reset)()) {
    auto& all = SceneResets();
    // Registering the same function twice has no further effect.
    if (std::find(all.begin(), all.end(), reset) == all.end()) all.push_back(reset);
}

void Engine::UnloadScene() {
    std::vector<GameObject*> roots;
    for (auto& o : objects_)
        if (o && !o->transform_->parent() && !o->dontDestroyOnLoad_) roots.push_back(o.get());
    for (GameObject* r : roots)
        if (r->IsAlive()) DestroyNow(r);
    destroyQueue_.clear();
    // Subsystems and resets run after the objects' own callbacks, so state that OnDestroy touches
    // is cleared last.
    for (auto order = SortedSubsystems(); Subsystem * s : *order) s->SceneUnloaded();
    for (void (*reset)() : SceneResets()) reset();
    Compact();
#ifdef __GLIBC__
    // The unloaded scene's memory goes back to the system: without this the heap keeps the
    // largest scene's high-water mark, and a long run's resident size creeps up level by level.
    malloc_trim(0);
#endif
}

// A second request in the same frame replaces the first; Step performs the change at the end of
// the frame.
void Engine::QueueSceneLoad(std::string name, std::function<void()> builder) {
    pendingSceneName_ = std::move(name);
    pendingScene_ = std::move(builder);
}

std::vector<GameObject*> Engine::LiveObjects() const {
    std::vector<GameObject*> r;
    // Inactive objects are included, templates are not.
    for (auto& o : objects_)
        if (o && !o->template_) r.push_back(o.get());
    return r;
}

int Engine::LiveObjectCount() const {
    return static_cast<int>(
        std::count_if(objects_.begin(), objects_.end(), [](auto& o) { return o && !o->template_; }));
}

void Engine::NotifyQuit() {
    if (quitNotified_) return;
    quitNotified_ = true;
    // Gathered as Refs first, because a quit callback may create or destroy objects and so change
    // the lists.
    std::vector<Ref<Component>> all;
    for (auto& o : objects_)
        if (o && !o->template_)
            for (auto& c : o->components_) all.emplace_back(c.get());
    for (auto& r : all)
        if (Component* c = r.Get(); c && c->awoken_) c->OnApplicationQuit();
}

void Engine::NotifyPause(bool paused) {
    std::vector<Ref<Component>> all;
    for (auto& o : objects_)
        if (o && !o->template_)
            for (auto& c : o->components_) all.emplace_back(c.get());
    // Components that have not had Awake are left out, and any destroyed by an earlier callback
    // are skipped.
    for (auto& r : all)
        if (Component* c = r.Get(); c && c->awoken_) c->OnApplicationPause(paused);
}

}  // namespace engine
