#pragma once
// A worker for one pipeline stage: started once per run, polled with IsAlive, aborted
// cooperatively (the body checks the flag it is handed between rows and returns early).
// The thread itself is made on the first start and then waits for the next run: a streaming
// grid starts a stage worker some hundred times per pass, and a fresh thread for each cost
// tens of microseconds of start-up apiece.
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
    using Clock = std::chrono::steady_clock;
    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    ~WorkerThread() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

    /// Runs `body` on the worker's thread. A previous run of this worker is waited for first.
    void Start(Body body) {
        Join();
        {
            std::lock_guard lock(mutex_);
            body_ = std::move(body);
            abort_.store(false);
            alive_.store(true);
            started_ = Clock::now();
            if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
        }
        wake_.notify_one();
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
    /// Whether the worker has ever been started.
    bool Exists() const { return started_ != Clock::time_point{}; }
    /// Waits until the current run, if any, has returned (and its body has been destroyed).
    void Join() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return !alive_.load(std::memory_order_acquire); });
    }

    /// Of the last finished run: from Start to the body's first instruction, and the body itself.
    /// Valid once IsAlive() is false after a Start.
    Clock::duration StartLatency() const { return began_ - started_; }
    Clock::duration RunTime() const { return ended_ - began_; }
    Clock::time_point EndedAt() const { return ended_; }

private:
    void Loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return quit_ || body_; });
            if (!body_) return;  // quitting with nothing to run
            Body body = std::move(body_);
            body_ = nullptr;
            lock.unlock();
            began_ = Clock::now();
            body(abort_);
            ended_ = Clock::now();
            body = nullptr;  // what the body holds is released before the run counts as over
            lock.lock();
            alive_.store(false, std::memory_order_release);
            done_.notify_all();
        }
    }

    Clock::time_point started_{}, began_{}, ended_{};
    Body body_;
    bool quit_ = false;
    std::thread thread_;
    std::atomic<bool> abort_{false};
    std::atomic<bool> alive_{false};
    std::mutex mutex_;
    std::condition_variable wake_, done_;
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
