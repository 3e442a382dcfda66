/*
 * Opens an SDL window with an OpenGL 3.3 core context and connects it to the engine: SDL events
 * become input calls, the audio mixer feeds a sound device, and a GL renderer draws into the
 * window. Open() must succeed before AttachToEngine(); after that PumpEvents() takes in events and
 * Swap() presents. GL work runs on the calling thread or, when a render thread exists, on that
 * thread, because a context is current on one thread at a time. Resizing, fullscreen, pixel reads
 * and teardown therefore first wait for that thread or hand it their GL calls.
 */
#include "engine/window/Window.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/app/Application.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Debug.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/render/RenderWorld.h"
#include "engine/ui/PauseMenu.h"
#include "engine/window/GlRenderer.h"
#include "engine/window/RenderThread.h"
#include "engine/window/UiDraw.h"

#if defined(__SANITIZE_ADDRESS__)
// The GL driver is unloaded before the leak check at exit, so its allocations show up as leaks
// from an unknown module that no suppression can name. Programs with the window layer therefore
// skip the leak check; the address and undefined-behaviour checks stay on.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

namespace engine {

namespace {

// Letters, digits and F1 to F12 are mapped by offset, which needs both enums to number each run
// without gaps: SDLK_c is 2 past SDLK_a, so it becomes KeyCode::A + 2. Keys outside the runs and
// the switch give None, which HandleEvent() drops.
KeyCode MapKey(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_SPACE:
            return KeyCode::Space;
        case SDLK_RETURN:
            return KeyCode::Return;
        case SDLK_ESCAPE:
            return KeyCode::Escape;
        case SDLK_AC_BACK:
            return KeyCode::Escape;  // phones' back key
        case SDLK_BACKSPACE:
            return KeyCode::Backspace;
        case SDLK_TAB:
            return KeyCode::Tab;
        case SDLK_LSHIFT:
            return KeyCode::LeftShift;
        case SDLK_RSHIFT:
            return KeyCode::RightShift;
        case SDLK_LCTRL:
            return KeyCode::LeftControl;
        case SDLK_RCTRL:
            return KeyCode::RightControl;
        case SDLK_LALT:
            return KeyCode::LeftAlt;
        case SDLK_RALT:
            return KeyCode::RightAlt;
        case SDLK_UP:
            return KeyCode::UpArrow;
        case SDLK_DOWN:
            return KeyCode::DownArrow;
        case SDLK_LEFT:
            return KeyCode::LeftArrow;
        case SDLK_RIGHT:
            return KeyCode::RightArrow;
        default:
            return KeyCode::None;
    }
}

// SDL numbers the buttons left 1, middle 2, right 3, while the input system takes left 0, right 1,
// middle 2, so subtracting one would swap right and middle. Other buttons give -1, and the caller
// must skip those.
int MapMouseButton(uint8_t b) {
    switch (b) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return -1;
    }
}

// When `ok` comes back false the returned A is only a filler and must not be used, or an unmapped
// button would act as a press of A.
GamepadButton MapPadButton(uint8_t b, bool& ok) {
    ok = true;
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A:
            return GamepadButton::A;
        case SDL_CONTROLLER_BUTTON_B:
            return GamepadButton::B;
        case SDL_CONTROLLER_BUTTON_X:
            return GamepadButton::X;
        case SDL_CONTROLLER_BUTTON_Y:
            return GamepadButton::Y;
        case SDL_CONTROLLER_BUTTON_BACK:
            return GamepadButton::Back;
        case SDL_CONTROLLER_BUTTON_START:
            return GamepadButton::Start;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return GamepadButton::LeftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return GamepadButton::RightShoulder;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return GamepadButton::DPadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return GamepadButton::DPadDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return GamepadButton::DPadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return GamepadButton::DPadRight;
        default:
            ok = false;
            return GamepadButton::A;
    }
}

// Plays an AudioMixer through SDL, which pulls samples by calling back on its own audio thread.
// The mixer is borrowed, so it has to outlive the device.
class SdlAudioDevice final : public AudioDevice {
public:
    static std::unique_ptr<SdlAudioDevice> Open(AudioMixer& mixer) {
        SDL_AudioSpec want{}, have{};
        want.freq = mixer.sampleRate();
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &Callback;
        // The object lives on the heap because SDL keeps its address as the callback's user data;
        // that address must stay the same until the device is closed.
        auto d = std::unique_ptr<SdlAudioDevice>(new SdlAudioDevice());
        d->mixer_ = &mixer;
        want.userdata = d.get();
        // The last argument allows no deviation from `want`, so SDL converts to the hardware's
        // format itself and the callback can count on stereo floats without looking at `have`.
        d->id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (d->id_ == 0) {
            Debug::LogWarningFormat("No sound: the audio device did not open ({})", SDL_GetError());
            return nullptr;
        }
        // SDL opens devices paused. Playback starts only here, when `mixer_` is already set for
        // the first callback.
        SDL_PauseAudioDevice(d->id_, 0);
        return d;
    }
    ~SdlAudioDevice() override {
        // Closing stops the callbacks before the object they point to goes away. The id is 0 when
        // the open failed, and then there is nothing to close.
        if (id_) SDL_CloseAudioDevice(id_);
    }

private:
    SdlAudioDevice() = default;
    static void Callback(void* user, Uint8* stream, int len) {
        auto* self = static_cast<SdlAudioDevice*>(user);
        // SDL gives the length in bytes, the mixer is passed stereo frames of 2 * 4 = 8 bytes: a
        // full buffer of 8192 bytes is 1024 frames.
        self->mixer_->Mix(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
    }
    AudioMixer* mixer_ = nullptr;
    SDL_AudioDeviceID id_ = 0;
};

}  // namespace

void FitToArea(int& width, int& height, int usableWidth, int usableHeight, int titleBar) {
    // At least one pixel each way, so a missing area or an oversized title bar can't give a zero
    // or negative scale.
    const int aw = std::max(usableWidth, 1), ah = std::max(usableHeight - titleBar, 1);
    if (width <= aw && height <= ah) return;
    const double s =
        std::min(static_cast<double>(aw) / std::max(width, 1), static_cast<double>(ah) / std::max(height, 1));
    // The 320x240 floor wins over the proportions, but never exceeds the area: 4000x400 in 800x600
    // scales by 0.2 to 800x80, and the height is then raised to 240.
    width = std::max(static_cast<int>(width * s), std::min(320, aw));
    height = std::max(static_cast<int>(height * s), std::min(240, ah));
}

// Returns null on failure, with the reason logged where this function finds it. Once `w` exists,
// an early return runs the destructor on the partly built window, so each resource is stored in
// its member as soon as it is made.
std::unique_ptr<Window> Window::Open(const WindowOptions& o) {
    uint32_t systems = SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS;
    if (SDL_Init(systems) != 0) {
        Debug::LogErrorFormat("Cannot open a window: {}", SDL_GetError());
        return nullptr;
    }
    // These have to be set before the window is created, since SDL chooses the window's pixel
    // format from them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // With high DPI allowed, the drawable may have more pixels than the window has units;
    // Resized() and HandleEvent() keep the two apart for that reason.
    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    auto w = std::unique_ptr<Window>(new Window());
    int width = std::max(o.width, 1), height = std::max(o.height, 1);
    SDL_Rect usable{};
    // If the bounds can't be read, `usable` stays zero, the requested size is kept, and the frame
    // check further down is skipped as well.
    if (o.fitDesktop && SDL_GetDisplayUsableBounds(0, &usable) == 0) FitToArea(width, height, usable.w, usable.h);
    // Recorded now because a window that starts in fullscreen never passes through the windowed
    // branch of Resized(), yet WindowedSize() still needs an answer.
    w->windowedWidth_ = width;
    w->windowedHeight_ = height;
    w->window_ =
        SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!w->window_) {
        Debug::LogErrorFormat("Cannot open a window: {}", SDL_GetError());
        return nullptr;
    }
    // The title bar allowance is a guess; the window manager tells the real frame with the first
    // events, a few ms after the window is up. Where the frame would leave the usable area (a
    // thick border, a tall title bar, a desktop just as wide as the window), fit again inside it;
    // then centre the framed window.
    int top = 0, left = 0, bottom = 0, right = 0;
    bool framed = false;
    // Polls for at most 25 * 8 = 200 ms, so a desktop that never reports a frame delays the start
    // only briefly.
    for (int i = 0; o.fitDesktop && !o.fullscreen && usable.w > 0 && i < 25; ++i) {
        SDL_PumpEvents();
        if (SDL_GetWindowBordersSize(w->window_, &top, &left, &bottom, &right) != 0) break;  // not told
        // `framed` receives the result of the comparison, not the sum: any border above zero ends
        // the wait.
        if ((framed = top + left + bottom + right > 0)) break;
        SDL_Delay(8);
    }
    // SDL places the client area, not the frame, hence the added left and top borders. In a 1000
    // wide area starting at 0, with 10 pixel borders and a width of 800, x is 10 + (1000 - 20 -
    // 800) / 2 = 100, leaving 90 free on either side of the frame.
    if (framed) {
        if (width + left + right > usable.w || height + top + bottom > usable.h) {
            // Starts over from the requested size, so the first fit's rounding and guessed title
            // bar don't carry over. The real borders are already taken off the area, hence the
            // title bar of 0.
            width = std::max(o.width, 1), height = std::max(o.height, 1);
            FitToArea(width, height, usable.w - left - right, usable.h - top - bottom, 0);
            SDL_SetWindowSize(w->window_, width, height);
            w->windowedWidth_ = width;
            w->windowedHeight_ = height;
        }
        // Centred with its frame, which centring the bare window leaves hanging off one edge.
        SDL_SetWindowPosition(w->window_, usable.x + left + (usable.w - left - right - width) / 2,
                              usable.y + top + (usable.h - top - bottom - height) / 2);
    }
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (!w->context_) {
        Debug::LogErrorFormat("Cannot create an OpenGL 3.3 core context: {}", SDL_GetError());
        return nullptr;
    }
    // The version query, the swap interval, glGetString and the UI's GL setup below all act on the
    // context current on this thread.
    SDL_GL_MakeCurrent(w->window_, w->context_);
    // epoxy reports the version as 10 * major + minor, so 3.3 is 33 and a 3.2 driver, at 32, is
    // refused.
    if (epoxy_gl_version() < 33) {
        Debug::LogErrorFormat("OpenGL 3.3 is required; this driver offers {}.{}", epoxy_gl_version() / 10,
                              epoxy_gl_version() % 10);
        return nullptr;
    }
    SDL_GL_SetSwapInterval(o.vsync ? 1 : 0);
    w->glRenderer_ = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    w->fullscreen_ = o.fullscreen;
    Screen::SetFullScreen(o.fullscreen);  // else the first PumpEvents would take the window out of it
    w->Resized();
    if (o.audio) {
        // Sound is optional: a failure only logs a warning. `audio_` records success, so
        // AttachToEngine() opens a device and the destructor quits the subsystem only if it
        // started.
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
            w->audio_ = true;
        else
            Debug::LogWarningFormat("No sound: {}", SDL_GetError());
    }
    if (!UiDraw::Init(w->window_, w->context_)) return nullptr;
    w->OpenGamepads();
    // The value "0" turns the render thread off whatever the options say; no value can turn it on
    // against them.
    const char* env = std::getenv("KORVATH_RENDER_THREAD");
    // Comes last because the thread takes over the context, and the GL calls above need it here.
    if (o.renderThread && !(env && std::string(env) == "0"))
        w->thread_ = std::make_unique<RenderThread>(w->window_, w->context_);
    return w;
}

Window::~Window() {
    // The renderer's GL objects live in this window's context: an engine that outlives the
    // window loses its renderer now rather than free them without a context later.
    if (RenderWorld* rw = RenderWorld::Current())
        if (dynamic_cast<GlRenderer*>(rw->backend())) rw->SetBackend(nullptr);
    // The UI's GL objects must be freed where the context is current, so the render thread does it
    // before it ends. Only then can this thread delete the context, and the window after it.
    if (thread_) {
        thread_->Call([] { UiDraw::ShutdownGpu(); });
        thread_.reset();  // the context is current here again
    }
    UiDraw::Shutdown();
    for (void* c : controllers_) SDL_GameControllerClose(static_cast<SDL_GameController*>(c));
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    if (audio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_Quit();
}

// Needs an open window and a running engine. The renderer gets a plain pointer to the render
// thread, or null for drawing on the calling thread; SetRenderThread() has to keep that pointer up
// to date.
void Window::AttachToEngine() {
    Engine& eng = Engine::Get();
    eng.GetSubsystem<RenderWorld>().SetBackend(std::make_unique<GlRenderer>(thread_.get()));
    eng.GetSubsystem<InputSystem>().rumbleDevice = [this](float strength, float seconds) {
        // Expects a strength of 0 to 1 and scales it to SDL's 16 bits: 0.5 gives 32767. Both
        // motors get the same level, and 0.25 seconds become 250 ms. The pads are looked up at
        // each call, so ones connected later rumble too.
        const auto level = static_cast<Uint16>(strength * 0xFFFF);
        for (void* c : controllers_)
            SDL_GameControllerRumble(static_cast<SDL_GameController*>(c), level, level,
                                     static_cast<Uint32>(seconds * 1000));
    };
    eng.GetSubsystem<PauseMenu>();  // Escape pauses scenes without a back-key rule of their own
    if (audio_) {
        AudioSystem& a = eng.GetSubsystem<AudioSystem>();
        if (auto dev = SdlAudioDevice::Open(a.mixer())) a.SetDevice(std::move(dev));
    }
    Resized();
}

// Gives the last size seen outside fullscreen, in window units rather than pixels.
void Window::WindowedSize(int& width, int& height) const {
    width = windowedWidth_;
    height = windowedHeight_;
}

// Rereads the pixel size and publishes it to Screen. The windowed size is updated only when
// neither our flag nor SDL's says fullscreen, so the desktop's size never replaces it.
void Window::Resized() {
    SDL_GL_GetDrawableSize(window_, &width_, &height_);
    if (!fullscreen_ && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN))
        SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
    Screen::SetSize(width_, height_);
}

void Window::OpenGamepads() {
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i))
            if (auto* c = SDL_GameControllerOpen(i)) controllers_.push_back(c);
}

void Window::SetTitle(const std::string& title) {
    if (window_) SDL_SetWindowTitle(window_, title.c_str());
}

void Window::SetFullscreen(bool on) {
    // The window is reconfigured while nothing draws into it or presents it.
    if (thread_) thread_->WaitIdle();
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Set before Resized(), which reads it. Screen gets the same value so that the comparison in
    // PumpEvents() doesn't see a new request and undo an F11 switch.
    fullscreen_ = on;
    Screen::SetFullScreen(on);
    Resized();
}

// Applies the game's fullscreen request, handles all waiting events, then updates the cursor.
// Returns false once the window was asked to close, and keeps doing so.
bool Window::PumpEvents() {
    if (Screen::fullScreen() != fullscreen_) SetFullscreen(Screen::fullScreen());
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
    // Pointer lock and visibility follow what the game asked for.
    bool lock = Cursor::lockState() == CursorLockMode::Locked;
    // Switches only on a change. A locked pointer is hidden below even if the game left it
    // visible.
    if ((SDL_GetRelativeMouseMode() == SDL_TRUE) != lock) SDL_SetRelativeMouseMode(lock ? SDL_TRUE : SDL_FALSE);
    SDL_ShowCursor(Cursor::visible() && !lock ? SDL_ENABLE : SDL_DISABLE);
    return !closed_;
}

void Window::HandleEvent(const SDL_Event& e) {
    InputSystem* in = InputSystem::Get();
    if (!in) return;
    float h = static_cast<float>(height_);
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    // Mouse positions come in window units from the top left, the engine's in pixels from the
    // bottom left. With an 800x600 window over 1600x1200 pixels both factors are 2, so (100, 50)
    // becomes (200, 1200 - 100) = (200, 1100).
    float sx = static_cast<float>(width_) / std::max(ww, 1), sy = static_cast<float>(height_) / std::max(wh, 1);
    auto toScreen = [&](int x, int y) { return Vector2{x * sx, h - y * sy}; };
    switch (e.type) {
        case SDL_QUIT:
            closed_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) Resized();
            // Key releases go to whichever window has the focus, so keys held at this moment would
            // otherwise stay down.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) in->ReleaseAll();
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
            // Minimised = in the background, as a phone's app is; restored = back in the foreground.
            // (A restore from maximised is no return from the background.)
            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED && !minimised_)
                if (Engine* eng = Engine::TryGet()) {
                    // Changes only when an engine is there to be told, so a resume is sent only
                    // after a pause.
                    minimised_ = true;
                    eng->NotifyPause(true);
                }
            if (e.window.event == SDL_WINDOWEVENT_RESTORED && minimised_)
                if (Engine* eng = Engine::TryGet()) {
                    minimised_ = false;
                    eng->NotifyPause(false);
                }
            break;
        case SDL_KEYDOWN:
            // A held key sends repeated key-downs; dropping them keeps one KeyDown per press and
            // stops F11 from flickering between modes.
            if (e.key.repeat) break;
            if (e.key.keysym.sym == SDLK_F11) SetFullscreen(!fullscreen_);
            if (KeyCode k = MapKey(e.key.keysym.sym); k != KeyCode::None) in->KeyDown(k);
            break;
        case SDL_KEYUP:
            if (KeyCode k = MapKey(e.key.keysym.sym); k != KeyCode::None) in->KeyUp(k);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // real touches arrive as finger events
            if (SDL_GetRelativeMouseMode())
                in->MouseMoveBy({e.motion.xrel * sx, -e.motion.yrel * sy});
            else
                in->MouseMoveTo(toScreen(e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            int b = MapMouseButton(e.button.button);
            if (b < 0) break;
            // Moves the pointer first, so the click counts at its own position even if no motion
            // event came before it.
            in->MouseMoveTo(toScreen(e.button.x, e.button.y));
            if (e.type == SDL_MOUSEBUTTONDOWN)
                in->MouseButtonDown(b);
            else
                in->MouseButtonUp(b);
            break;
        }
        case SDL_MOUSEWHEEL:
            in->MouseScroll({static_cast<float>(e.wheel.x), static_cast<float>(e.wheel.y)});
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Finger coordinates are 0..1 of the window, top-left origin.
            Vector2 p{e.tfinger.x * width_, h - e.tfinger.y * h};
            // A finger's touch id is its index in `fingers_` plus one. Lifting a finger overwrites
            // its entry instead of erasing it, so the others keep their ids: if fingers 7 and 9
            // hold ids 1 and 2, lifting 7 leaves 9 at 2. Moves and lifts of a finger not in the
            // list are ignored.
            auto it = std::find(fingers_.begin(), fingers_.end(), static_cast<int64_t>(e.tfinger.fingerId));
            if (e.type == SDL_FINGERDOWN) {
                if (it == fingers_.end())
                    it = fingers_.insert(fingers_.end(), static_cast<int64_t>(e.tfinger.fingerId));
                in->TouchDown(static_cast<int>(it - fingers_.begin()) + 1, p);
            } else if (it != fingers_.end()) {
                int id = static_cast<int>(it - fingers_.begin()) + 1;
                if (e.type == SDL_FINGERMOTION)
                    in->TouchMove(id, p);
                else {
                    in->TouchUp(id, p);
                    *it = INT64_MIN;  // slot free for the next finger
                }
            }
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            // `which` is a device index in this event but an instance id in the removal event,
            // which is why the removal below compares instance ids.
            if (auto* c = SDL_GameControllerOpen(e.cdevice.which)) {
                controllers_.push_back(c);
                in->GamepadConnected(true);
                Debug::LogFormat("Gamepad connected: {}",
                                 SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "unnamed");
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED: {
            std::erase_if(controllers_, [&](void* c) {
                auto* gc = static_cast<SDL_GameController*>(c);
                if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc)) != e.cdevice.which) return false;
                SDL_GameControllerClose(gc);
                return true;
            });
            // Reported only when the last pad is gone; the input system is told about pads as a
            // whole, not one by one.
            if (controllers_.empty()) in->GamepadConnected(false);
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            // The range is -32768 to 32767, so each side has its own divisor and both ends reach
            // exactly -1 and 1.
            float v = e.caxis.value >= 0 ? e.caxis.value / 32767.0f : e.caxis.value / 32768.0f;
            switch (e.caxis.axis) {
                case SDL_CONTROLLER_AXIS_LEFTX:
                    in->GamepadAxis(0, v);
                    break;
                case SDL_CONTROLLER_AXIS_LEFTY:
                    in->GamepadAxis(1, -v);
                    break;  // SDL's y grows downwards
                case SDL_CONTROLLER_AXIS_RIGHTX:
                    in->GamepadAxis(2, v);
                    break;
                case SDL_CONTROLLER_AXIS_RIGHTY:
                    in->GamepadAxis(3, -v);
                    break;
                case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
                    in->GamepadAxis(4, v);
                    break;
                case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
                    in->GamepadAxis(5, v);
                    break;
                default:
                    break;
            }
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            bool ok = false;
            GamepadButton b = MapPadButton(e.cbutton.button, ok);
            if (ok) in->GamepadButtonChange(b, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        }
        default:
            break;
    }
}

void Window::Swap() {
    // The swap belongs on the thread that holds the context. The window pointer is copied into the
    // task, so it reads no member of this object.
    if (thread_)
        thread_->Post([w = window_] { SDL_GL_SwapWindow(w); });
    else
        SDL_GL_SwapWindow(window_);
}

// Waits until submitted drawing is done. A GL renderer does the waiting itself and is handed the
// world's stats; without one, the thread is simply drained, and with neither there is nothing to
// wait for.
void Window::SyncRenderer() const {
    RenderWorld* rw = RenderWorld::Current();
    if (auto* gl = rw ? dynamic_cast<GlRenderer*>(rw->backend()) : nullptr)
        gl->Sync(&rw->stats());
    else if (thread_)
        thread_->WaitIdle();
}

// Without a render thread this always blocks until the GPU is done, whatever `wait` says; with
// one, `wait` decides whether the caller blocks too.
void Window::Finish(bool wait) {
    if (!thread_) {
        glFinish();
        return;
    }
    thread_->Post([] { glFinish(); });
    if (wait) SyncRenderer();
}

void Window::SetRenderThread(bool on) {
    if (on == (thread_ != nullptr)) return;
    RenderWorld* rw = RenderWorld::Current();
    auto* gl = rw ? dynamic_cast<GlRenderer*>(rw->backend()) : nullptr;
    // Pending work must be done before the context changes threads. The renderer's pointer is then
    // set after the new thread exists, or cleared before the old one is destroyed, so it never
    // points to a dead thread.
    SyncRenderer();
    if (on) {
        thread_ = std::make_unique<RenderThread>(window_, context_);
        if (gl) gl->SetThread(thread_.get());
    } else {
        if (gl) gl->SetThread(nullptr);
        thread_.reset();
    }
}

// Returns width * height * 4 bytes of opaque RGBA, top row first. Call it before Swap(): GL leaves
// the back buffer undefined after a swap.
std::vector<uint8_t> Window::ReadPixels() const {
    // Exactly the frame drawn last: it is finished before its pixels are read.
    SyncRenderer();
    const int width = width_, height = height_;
    std::vector<uint8_t> px(static_cast<size_t>(width) * height * 4);
    // Captures local variables by reference, so it must go through Call(), which returns after it
    // has run, and not through Post().
    auto read = [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        // The buffer has no room for padding between rows; an alignment of 8 left set elsewhere
        // would pad rows of odd width.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    };
    if (thread_)
        thread_->Call(read);
    else
        read();
    // GL rows start at the bottom; images start at the top.
    size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from the outside in. With 5 rows, 0 trades with 4 and 1 with 3, while the middle
    // row stays put.
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = &px[y * row];
        uint8_t* b = &px[(height - 1 - y) * row];
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    // Blending can leave any alpha in the back buffer, which would show up as see-through areas in
    // a saved picture.
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    return px;
}

// Returns true only if encoding, every write, the flush and the close all succeeded.
bool Window::SaveScreenshot(const std::string& path) const {
    auto px = ReadPixels();
    // The encoder's own file writer ignores failed writes (a full disk would leave a truncated
    // picture reported as written): write through our own checked stream instead.
    struct Sink {
        std::FILE* f;
        int err;
    } sink{std::fopen(path.c_str(), "wb"), 0};
    if (!sink.f) {
        Debug::LogErrorFormat("Could not write the screenshot '{}' ({})", path, std::strerror(errno));
        return false;
    }
    auto write = [](void* ctx, void* data, int size) {
        auto* s = static_cast<Sink*>(ctx);
        // The encoder can't be stopped from here, so after the first error further data is dropped
        // and that error is kept. EIO stands in when errno is 0, since `err` must be nonzero to
        // count as a failure.
        if (s->err == 0 && std::fwrite(data, 1, static_cast<size_t>(size), s->f) != static_cast<size_t>(size))
            s->err = errno ? errno : EIO;
    };
    bool encoded = stbi_write_png_to_func(write, &sink, width_, height_, 4, px.data(), width_ * 4) != 0;
    int err = sink.err;
    // stdio buffers its output, so a full disk may show up only at the flush or the close. The
    // file is closed in any case, and an earlier error is not overwritten.
    if (err == 0 && std::fflush(sink.f) != 0) err = errno ? errno : EIO;
    if (std::fclose(sink.f) != 0 && err == 0) err = errno ? errno : EIO;
    if (!encoded || err != 0) {
        Debug::LogErrorFormat("Could not write the screenshot '{}' ({})", path,
                              encoded ? std::strerror(err) : "the picture could not be encoded");
        // A partial picture is worse than none; only a regular file is ours to remove.
        struct stat st {};
        // The path may name a device or a pipe, which must not be deleted because writing to it
        // failed.
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
        return false;
    }
    Debug::LogFormat("Screenshot written to {} ({}x{})", path, width_, height_);
    return true;
}

}  // namespace engine
