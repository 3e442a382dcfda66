#pragma once
// An engine with an offscreen OpenGL window (SDL's offscreen driver on Mesa), for tests that
// check real pixels and real SDL events. No display is needed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/app/Application.h"
#include "engine/core/Core.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/window/Window.h"

namespace korvath::test {

class WindowTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 480, kHeight = 270;
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Pictures are checked as a hardware driver draws them: anisotropic filtering on, which
        // the software driver otherwise leaves off for speed.
        setenv("KORVATH_ANISOTROPY", "8", 0);
        engine::WindowOptions o;
        o.width = kWidth;
        o.height = kHeight;
        o.vsync = false;
        o.audio = false;
        window = engine::Window::Open(o);
        ASSERT_TRUE(window) << "the offscreen OpenGL 3.3 window did not open";
        eng = std::make_unique<engine::Engine>(engine::EngineOptions{});
        window->AttachToEngine();
    }
    void TearDown() override {
        eng.reset();
        window.reset();
        engine::Screen::SetSize(1280, 720);
    }
    /// Runs frames and returns the last one's pixels (RGBA, top row first).
    std::vector<uint8_t> Frame(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            window->PumpEvents();
            eng->Step();
        }
        return window->ReadPixels();
    }
    /// The main camera at `pos` looking at `lookAt`, clearing to black.
    engine::Camera* MakeCamera(engine::Vector3 pos, engine::Vector3 lookAt) {
        engine::GameObject* c = engine::GameObject::Create("Camera");
        c->tag = "MainCamera";
        c->transform()->SetPosition(pos);
        c->transform()->LookAt(lookAt);
        return c->AddComponent<engine::Camera>([](engine::Camera& cam) {
            cam.clearFlags = engine::CameraClearFlags::SolidColor;
            cam.backgroundColor = engine::Color::Black();
        });
    }
    /// An object named after its mesh, drawn with `mat` at `pos`.
    engine::GameObject* Solid(std::shared_ptr<engine::Mesh> mesh, std::shared_ptr<engine::Material> mat,
                              engine::Vector3 pos) {
        engine::GameObject* o = engine::GameObject::Create(mesh->name);
        o->transform()->SetPosition(pos);
        o->AddComponent<engine::MeshFilter>([&](engine::MeshFilter& f) { f.sharedMesh = mesh; });
        o->AddComponent<engine::MeshRenderer>([&](engine::MeshRenderer& r) { r.sharedMaterial = mat; });
        return o;
    }
    engine::LogCapture log;
    std::unique_ptr<engine::Window> window;
    std::unique_ptr<engine::Engine> eng;
};

struct Rgb {
    double r = 0, g = 0, b = 0;
};

/// Mean colour of a rectangle given in pixels from the top-left.
inline Rgb Mean(const std::vector<uint8_t>& px, int w, int x0, int y0, int x1, int y1) {
    Rgb m;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            m.r += p[0];
            m.g += p[1];
            m.b += p[2];
            ++n;
        }
    if (n) m = {m.r / n, m.g / n, m.b / n};
    return m;
}

/// Mean absolute difference per channel between two frames (0..255).
inline double Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double d = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (i % 4 != 3) {
            d += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
            ++n;
        }
    return n ? d / n : 0;
}

}  // namespace korvath::test
