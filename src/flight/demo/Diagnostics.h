#pragma once
// Diagnostics: a switchable logger, the on-screen frame-time display, the global settings
// holder that switches it on and sets the frame rate, and a debug marker sphere.
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/RuntimeOnly.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/ui/GUI.h"

namespace Orvane {

class DebugLogText final : public engine::Component {
    KORVATH_COMPONENT(DebugLogText)
public:
    bool m_disable = false;  ///< suppress all output
    bool ReceivesUpdates() const override { return false; }
    void Print(std::string_view text);
    void Print(int value);
    /// "<text> (<game clock, 3 decimals>)".
    void PrintWithTime(std::string_view text);
    void PrintWithTime(int value);
};

/// Holds process-wide display settings; the last one created is the registered instance.
class GameSettings final : public engine::Component {
    KORVATH_COMPONENT(GameSettings)
public:
    int m_targetFramerate = -1;  ///< requested frame rate; -1: the platform default
    engine::Color m_backGroundColor{0, 0, 0, 1};
    bool m_allDebug = false;  ///< show the frame-time display everywhere

    static GameSettings* GetInstance();
    void Awake() override;
    void Start() override;
};

class FPSDisplay final : public engine::Component, public engine::GuiDrawer {
    KORVATH_COMPONENT(FPSDisplay)
public:
    bool m_debug = true;  ///< show the display

    /// Makes sure the UI pass that calls OnGUI runs in this scene.
    void OnEnable() override;
    void Update() override;
    void OnGUI() override;
    float deltaTime() const { return deltaTime_; }
    float fpsFiltered() const { return fpsFiltered_; }
    /// The two-line display text for a clock (s), smoothed frame time (s), frame rate and
    /// filtered frame rate; every figure rounds half away from zero.
    static std::string FormatText(float clock, float deltaTime, float fps, float fpsFiltered);

private:
    engine::RuntimeOnly<float> deltaTime_;
    engine::RuntimeOnly<float, -1.0f> fpsFiltered_;
};

/// A marker sphere drawn only by editor tooling: its radius and colour, when it has a size.
class ShowObject final : public engine::Component {
    KORVATH_COMPONENT(ShowObject)
public:
    float size = 0.2f;
    engine::Color color{0, 0, 0, 1};
    bool ReceivesUpdates() const override { return false; }
    struct Sphere {
        engine::Vector3 center;
        float radius;
        engine::Color color;
    };
    /// The sphere to draw, or nothing for a size of zero or below.
    std::optional<Sphere> Gizmo() const;
};

}  // namespace Orvane
