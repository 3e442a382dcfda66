#pragma once
// The thread that owns the window's GL context: every GL call and the buffer swap run on it,
// in the order the main thread posted them. The main thread keeps SDL's events and the window's
// logical state; it hands frames over and waits only when the previous one is still drawing.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

struct SDL_Window;

namespace engine {

class RenderThread {
public:
    /// Takes the context over from the calling thread (which must have it current) and starts.
    RenderThread(SDL_Window* window, void* context);
    /// Runs what was posted, stops, and makes the context current on the calling thread again.
    ~RenderThread();
    RenderThread(const RenderThread&) = delete;
    RenderThread& operator=(const RenderThread&) = delete;

    /// Queues a job; jobs run one after another in posting order.
    void Post(std::function<void()> job);
    /// Runs `job` on the render thread after everything posted before it, and waits for it.
    void Call(const std::function<void()>& job);
    /// Waits until every posted job has run.
    void WaitIdle();
    /// Whether the calling thread is the render thread.
    bool OnThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void Loop();
    SDL_Window* window_;
    void* context_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false, stop_ = false;
    std::thread thread_;
};

}  // namespace engine
