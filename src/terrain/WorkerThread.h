#pragma once
// A worker for one pipeline stage: started once per run, polled with IsAlive, aborted
// cooperatively (the body checks the flag it is handed between rows and returns early).
// All workers run their bodies on one long-lived stage thread, made on the first start, in the
// order they were started: a streaming grid starts stage workers some hundred times per pass,
// and a fresh thread for each cost tens of microseconds of start-up apiece. A body must not
// wait for another worker (that one would only run after it).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Tarnwell {

class WorkerThread;

namespace worker_detail {
// The thread every stage worker runs its bodies on. The stages run one after another, so one
// thread serves them all, and between two of them (the main thread polls once per frame and
// then starts the next) it stays awake for a moment instead of going to sleep: waking a
// sleeping thread took tens of microseconds here, a few hundred times per pass.
class StageThread {
public:
    static StageThread& Get() {
        static StageThread* thread = new StageThread;  // never destroyed: workers outlive statics
        return *thread;
    }
    void Post(WorkerThread* worker) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(worker);
            pending_.fetch_add(1, std::memory_order_release);
            if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
        }
        wake_.notify_one();
    }
    /// How long the thread stays awake after a run for the next one.
    static constexpr std::chrono::microseconds kAwake{200};

private:
    void Loop();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<WorkerThread*> queue_;
    std::atomic<int> pending_{0};
    std::thread thread_;
};
}  // namespace worker_detail

class WorkerThread {
public:
    using Body = std::function<void(const std::atomic<bool>& abort)>;
    using Clock = std::chrono::steady_clock;
    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    ~WorkerThread() { Join(); }

    /// Runs `body` on the stage thread. A previous run of this worker is waited for first.
    void Start(Body body) {
        Join();
        {
            std::lock_guard lock(mutex_);
            body_ = std::move(body);
            abort_.store(false);
            alive_.store(true);
            started_ = Clock::now();
        }
        worker_detail::StageThread::Get().Post(this);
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
    friend class worker_detail::StageThread;
    // On the stage thread.
    void Run() {
        Body body;
        {
            std::lock_guard lock(mutex_);
            body = std::move(body_);
            body_ = nullptr;
        }
        began_ = Clock::now();
        body(abort_);
        ended_ = Clock::now();
        body = nullptr;  // what the body holds is released before the run counts as over
        // Notified under the lock: a Join that sees the run over may destroy the worker, which
        // must not happen while this thread is still in the notification.
        std::lock_guard lock(mutex_);
        alive_.store(false, std::memory_order_release);
        done_.notify_all();
    }

    Clock::time_point started_{}, began_{}, ended_{};
    Body body_;
    std::atomic<bool> abort_{false};
    std::atomic<bool> alive_{false};
    std::mutex mutex_;
    std::condition_variable done_;
};

inline void worker_detail::StageThread::Loop() {
    for (;;) {
        // Awake for a moment after each run: the next stage usually starts within it.
        const auto until = std::chrono::steady_clock::now() + kAwake;
        while (pending_.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        WorkerThread* worker;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !queue_.empty(); });
            worker = queue_.front();
            queue_.pop_front();
            pending_.fetch_sub(1, std::memory_order_relaxed);
        }
        worker->Run();
    }
}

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
