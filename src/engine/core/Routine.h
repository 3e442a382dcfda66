#pragma once
// Resumable routines as C++20 coroutines. A member function returning Routine may
// `co_await WaitForSeconds{1.5f}` and the other waits below, or `co_await` another Routine
// (which runs to its end first). Start one with Component::StartCoroutine; it runs at once up to
// its first wait. Do not write routines as capturing lambdas: the captures die with the lambda.
#include <coroutine>
#include <cstdint>
#include <utility>

namespace engine {

enum class WaitKind { None, NextFrame, Seconds, SecondsRealtime, EndOfFrame, FixedUpdate };

struct WaitState {
    WaitKind kind = WaitKind::None;
    double until = 0.0;  // seconds (game or real)
    uint64_t frame = 0;  // frame number when requested
    uint64_t fixedStep = 0;
    bool inFixedPhase = false;
    bool inEndOfFramePhase = false;
};

struct RoutineTask;

class Routine {
public:
    struct promise_type {
        WaitState wait;
        std::coroutine_handle<promise_type> parent;
        RoutineTask* task = nullptr;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() { Reset(); }
    Handle handle() const { return h_; }
    bool Done() const { return !h_ || h_.done(); }

    // Awaiting a routine runs it as a nested step of the caller.
    bool await_ready() const noexcept { return !h_ || h_.done(); }
    std::coroutine_handle<> await_suspend(Handle caller) noexcept;
    void await_resume() noexcept {}

private:
    void Reset() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_;
};

/// Waits this many seconds of game time (scaled), at least until the next frame.
struct WaitForSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
/// Waits this many seconds of real (unscaled) time, at least until the next frame.
struct WaitForSecondsRealtime {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
/// Waits until the end of the current frame (after rendering).
struct WaitForEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
/// Waits until the next fixed step has run its FixedUpdates.
struct WaitForFixedUpdate {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
/// Waits one frame (resumes after the next frame's Updates).
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

}  // namespace engine
