#pragma once
// The game window: an SDL2 window with an OpenGL 3.3 core context (works with SDL's offscreen
// driver and Mesa for runs without a display), its events turned into engine input, resizing,
// fullscreen on F11, vsync, screenshots. Also opens the SDL audio device.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace engine {

class RenderThread;

struct WindowOptions {
    std::string title = "Korvath";
    int width = 1280, height = 720;
    bool resizable = true;
    bool vsync = true;
    bool fullscreen = false;
    /// Shrink the size (keeping its shape) to fit the desktop's usable area, below panels and
    /// with room for the title bar, when it would not fit.
    bool fitDesktop = false;
    bool audio = true;  ///< open the SDL audio device and attach it to the mixer
    /// Draw on a render thread that owns the GL context (the main thread prepares frames and
    /// hands them over). The environment variable KORVATH_RENDER_THREAD=0 turns it off.
    bool renderThread = true;
};

/// `width` x `height` scaled down (shape kept, at least 320 x 240 unless the area is smaller)
/// to fit `usableWidth` x `usableHeight` less `titleBar` pixels of height; unchanged when it fits.
void FitToArea(int& width, int& height, int usableWidth, int usableHeight, int titleBar = 40);

class Window {
public:
    /// Opens the window, the GL context and (optionally) audio; on failure logs why and
    /// returns null.
    static std::unique_ptr<Window> Open(const WindowOptions& options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// Installs the OpenGL renderer into the running engine's render world (and the audio
    /// device into its audio system). Call after the engine exists.
    void AttachToEngine();
    /// Reads pending SDL events into the engine's input; returns false once the user closed
    /// the window.
    bool PumpEvents();
    /// Handles one SDL event (public so tests can push synthetic events through it).
    void HandleEvent(const SDL_Event& e);
    /// Presents the last drawn frame (queued behind it on the render thread).
    void Swap();
    /// Waits until everything drawn so far is finished (glFinish); with `wait` false the
    /// render thread finishes on its own and the caller goes on.
    void Finish(bool wait = true);
    /// Starts or stops the render thread (the renderer moves with it).
    void SetRenderThread(bool on);
    bool renderThread() const { return thread_ != nullptr; }
    void SetFullscreen(bool on);
    void SetTitle(const std::string& title);
    bool fullscreen() const { return fullscreen_; }
    /// The size of the window when not fullscreen, in window coordinates (the last one before
    /// fullscreen while fullscreen): what to open with next time.
    void WindowedSize(int& width, int& height) const;
    int width() const { return width_; }
    int height() const { return height_; }
    /// RGBA8 pixels of the last drawn frame, row 0 at the TOP (waits for that frame).
    std::vector<uint8_t> ReadPixels() const;
    /// Writes the last drawn frame as PNG; logs and returns false on failure.
    bool SaveScreenshot(const std::string& path) const;
    SDL_Window* sdl() const { return window_; }
    const std::string& glRenderer() const { return glRenderer_; }

private:
    Window() = default;
    void Resized();
    void OpenGamepads();
    /// Waits for the frame in flight and takes its figures into the render statistics.
    void SyncRenderer() const;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool fullscreen_ = false;
    bool closed_ = false;
    bool audio_ = false;
    int width_ = 0, height_ = 0;
    bool minimised_ = false;  // reported to the engine as paused
    int windowedWidth_ = 0, windowedHeight_ = 0;
    std::string glRenderer_;
    std::vector<void*> controllers_;
    std::vector<int64_t> fingers_;  // SDL finger ids → engine finger ids (index + 1)
    std::unique_ptr<RenderThread> thread_;
};

}  // namespace engine
