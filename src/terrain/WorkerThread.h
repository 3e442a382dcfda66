#pragma once
// A worker for one pipeline stage: started once, polled with IsAlive, aborted cooperatively
// (the body checks the flag it is handed between rows and returns early).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace Tarnwell {

class WorkerThread {
public:
    using Body = std::function<void(const std::atomic<bool>& abort)>;
    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    ~WorkerThread() { Join(); }

    /// Runs `body` on a fresh thread. A previous run of this worker is joined first.
    void Start(Body body) {
        Join();
        abort_.store(false);
        alive_.store(true);
        thread_ = std::thread([this, b = std::move(body)] {
            b(abort_);
            std::lock_guard lock(mutex_);
            alive_.store(false, std::memory_order_release);
            done_.notify_all();
        });
    }
    /// False once the body has returned (or before the first start).
    bool IsAlive() const { return alive_.load(std::memory_order_acquire); }
    /// Blocks until the body has returned or `timeout` has passed; returns !IsAlive().
    template <class Rep, class Period>
    bool WaitFor(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(mutex_);
        return done_.wait_for(lock, timeout, [this] { return !alive_.load(std::memory_order_acquire); });
    }
    /// Asks the body to stop at its next check; does not wait.
    void Abort() { abort_.store(true); }
    bool Exists() const { return thread_.joinable(); }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
    std::atomic<bool> abort_{false};
    std::atomic<bool> alive_{false};
    std::mutex mutex_;
    std::condition_variable done_;
};

/// Measures elapsed real time across Start/Stop intervals.
class Stopwatch {
public:
    using Clock = std::chrono::steady_clock;
    void Start() {
        if (!running_) {
            started_ = Clock::now();
            running_ = true;
        }
    }
    void Stop() {
        if (running_) {
            accumulated_ += Clock::now() - started_;
            running_ = false;
        }
    }
    void Reset() {
        accumulated_ = Clock::duration::zero();
        running_ = false;
    }
    void Restart() {
        Reset();
        Start();
    }
    bool IsRunning() const { return running_; }
    Clock::duration Elapsed() const { return running_ ? accumulated_ + (Clock::now() - started_) : accumulated_; }

private:
    Clock::duration accumulated_{};
    Clock::time_point started_{};
    bool running_ = false;
};

}  // namespace Tarnwell
