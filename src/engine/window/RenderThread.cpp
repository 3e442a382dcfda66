#include "engine/window/RenderThread.h"

#include <SDL.h>

namespace engine {

RenderThread::RenderThread(SDL_Window* window, void* context) : window_(window), context_(context) {
    // A context is current on one thread at a time: release it here before the thread takes it.
    SDL_GL_MakeCurrent(window_, nullptr);
    thread_ = std::thread([this] { Loop(); });
}

RenderThread::~RenderThread() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
    SDL_GL_MakeCurrent(window_, context_);
}

void RenderThread::Post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void RenderThread::Call(const std::function<void()>& job) {
    if (OnThread()) {
        job();
        return;
    }
    Post([&job] { job(); });
    WaitIdle();
}

void RenderThread::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void RenderThread::Loop() {
    SDL_GL_MakeCurrent(window_, context_);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty()) break;  // stopping, and everything posted has run
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        lock.unlock();
        job();
        lock.lock();
        busy_ = false;
        if (jobs_.empty()) idle_.notify_all();
    }
    lock.unlock();
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_TLSCleanup();  // SDL frees its per-thread data (the error text) only for threads it made
}

}  // namespace engine
