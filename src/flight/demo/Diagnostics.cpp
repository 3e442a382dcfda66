/*
 * Provides logging that can be switched off, a frame-time readout and a marker sphere for tools.
 * GameSettings registers itself in a shared slot, which FPSDisplay reads on each draw, so one flag
 * there can show displays whose own flag is off. Update smooths the frame time, and OnGUI turns it
 * into a rate, filters that again and formats the text through Fixed.
 */
#include "flight/demo/Diagnostics.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/app/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/ui/UiSystem.h"
#include "flight/FlightClock.h"
#include "flight/VectorCalculation.h"

namespace Orvane {

void DebugLogText::Print(std::string_view text) {
    if (!m_disable) engine::Debug::Log(text);
}

void DebugLogText::Print(int value) {
    if (!m_disable) engine::Debug::Log(std::to_string(value));
}

void DebugLogText::PrintWithTime(std::string_view text) {
    if (!m_disable) engine::Debug::Log(fmt::format("{} ({:.3f})", text, FlightNow()));
}

void DebugLogText::PrintWithTime(int value) {
    if (!m_disable) engine::Debug::Log(fmt::format("{} ({:.3f})", value, FlightNow()));
}

namespace {
// Created on first use and empty until a GameSettings has run Awake, so users of GetInstance have
// to check for null.
engine::Ref<GameSettings>& Registered() {
    static engine::Ref<GameSettings> instance;
    return instance;
}

// `v` with `decimals` (0..3) digits after the point, the last one rounded half away from zero as
// the display's formats have always shown them (fmt rounds an exact half to even). v * 10^d is
// exact in double for any float and d <= 3, so the rounding sees the float's true value.
std::string Fixed(float v, int decimals) {
    if (!std::isfinite(v)) return fmt::format("{}", v);
    long long scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    const double scaled = std::round(static_cast<double>(v) * static_cast<double>(scale));
    // A long long ends near 9.2e18 and a cast beyond it is undefined, so fmt prints such values. A
    // float this large has no fraction, so the rounding rule does not matter for it.
    if (std::fabs(scaled) >= 9.0e18) return fmt::format("{:.{}f}", v, decimals);
    const long long n = static_cast<long long>(scaled);
    const unsigned long long mag = static_cast<unsigned long long>(n < 0 ? -n : n);
    // 0.125 with two decimals scales to 12.5, rounds to 13 and prints as 0.13; the zero padding
    // keeps 105 as 1.05 and not 1.5. The sign comes from the rounded number, so -0.001 prints as
    // 0.00 without a minus.
    std::string out = (n < 0 ? "-" : "") + std::to_string(mag / static_cast<unsigned long long>(scale));
    if (decimals > 0) out += fmt::format(".{:0{}}", mag % static_cast<unsigned long long>(scale), decimals);
    return out;
}
}  // namespace

GameSettings* GameSettings::GetInstance() { return Registered().Get(); }

void GameSettings::Awake() { Registered() = this; }

void GameSettings::Start() { engine::Application::SetTargetFrameRate(m_targetFramerate); }

void FPSDisplay::OnEnable() {
    if (engine::Engine* e = engine::Engine::TryGet()) e->GetSubsystem<engine::UiSystem>();
}

// Closes a tenth of the gap per frame: a jump from 0.016 s to 0.116 s moves the value to 0.026 s.
void FPSDisplay::Update() { deltaTime_ += (engine::Time::unscaledDeltaTime() - deltaTime_) * 0.1f; }

std::string FPSDisplay::FormatText(float clock, float dt, float fps, float filtered) {
    std::string t = "Time: " + Fixed(clock, 2) + "\n";
    t += Fixed(dt * 1000.0f, 1) + " ms (" + Fixed(fps, 0) + " fps";
    t += ", " + Fixed(filtered, 0) + ")";
    return t;
}

void FPSDisplay::OnGUI() {
    GameSettings* gs = GameSettings::GetInstance();
    if (!m_debug && !(gs && gs->m_allDebug)) return;
    float fps = 1.0f / deltaTime_;
    // During the first half second of the flight clock the filter is pinned to the current rate,
    // so start-up values do not linger in it.
    if (FlightNow() < 0.5f) fpsFiltered_ = fps;
    // The weight grows with the frame time, which makes the filter settle over about two seconds
    // at any frame rate; at 0.02 s it closes 1% of the gap. The clamp stops a frame longer than 2
    // s from overshooting.
    fpsFiltered_ += (fps - fpsFiltered_) * std::clamp(deltaTime_ * 0.5f, 0.0f, 1.0f);
    int w = engine::Screen::width(), h = engine::Screen::height();
    int fontSize = h * 2 / 100;
    engine::GUIStyle style;
    style.alignment = engine::TextAnchor::UpperLeft;
    style.fontSize = fontSize;
    style.textColor = engine::Color::White();
    engine::GUI::Label(engine::Rect{0, 0, static_cast<float>(w), static_cast<float>(fontSize)},
                       FormatText(FlightNow(), deltaTime_, fps, fpsFiltered_), style);
}

std::optional<ShowObject::Sphere> ShowObject::Gizmo() const {
    // The negated comparison also turns away a NaN size, which `size <= kEpsilon` would let
    // through.
    if (!(size > kEpsilon)) return std::nullopt;
    return Sphere{transform()->position(), size, color};
}

}  // namespace Orvane
