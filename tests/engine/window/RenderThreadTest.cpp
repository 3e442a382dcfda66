// The render thread: a frame handed over is drawn from its own copies of the scene, draws the
// same picture as drawing on the main thread, and the window's size and lifetime reach it.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/app/SceneManager.h"
#include "engine/core/Core.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderWorld.h"
#include "engine/window/GlRenderer.h"
#include "engine/window/WindowFixture.h"
#include "scenes/Showcase.h"

namespace {

using namespace engine;
using korvath::test::Difference;
using korvath::test::Mean;

using RenderThreadTest = korvath::test::WindowTest;

TEST_F(RenderThreadTest, AHandedOverFrameIsDrawnAsItWasWhateverTheGameChangesAfterwards) {
    ASSERT_TRUE(window->renderThread());
    Camera* cam = MakeCamera({0, 0, -6}, {0, 0, 0});
    auto mesh = PrimitiveMesh::Box({2, 2, 2});
    auto tex = Texture::Checker(16, 2, Color::White(), Color(0.5f, 0.5f, 0.5f));
    auto mat = Material::Create({1, 0.2f, 0.2f}, ShaderKind::Unlit);
    mat->mainTexture = tex;
    Solid(mesh, mat, {0, 0, 0});
    auto drawn = Frame(2);
    ASSERT_GT(Mean(drawn, kWidth, kWidth / 2 - 10, kHeight / 2 - 10, kWidth / 2 + 10, kHeight / 2 + 10).r, 60)
        << "the box is on screen";

    // The same frame again, and while it may still be drawing the game edits everything it drew.
    window->PumpEvents();
    eng->Step();
    mat->color = {0.1f, 0.2f, 1.0f, 1};
    for (Vector3& v : mesh->vertices) v = v * 0.3f;
    mesh->MarkModified();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) tex->SetPixel(x, y, Color::Black());
    tex->Apply();
    cam->transform()->SetPosition({3, 2, -6});
    EXPECT_LT(Difference(window->ReadPixels(), drawn), 0.3) << "the handed-over frame read the live scene";

    // The next frame shows every edit.
    auto edited = Frame(1);
    EXPECT_GT(Difference(edited, drawn), 3.0);
    auto centre = Mean(edited, kWidth, kWidth / 2 - 3, kHeight / 2 - 3, kWidth / 2 + 3, kHeight / 2 + 3);
    EXPECT_LT(centre.r + centre.g + centre.b, 30) << "the smaller, black-textured box left the centre dark";
}

// The same state drawn on the render thread and on the main thread (the switch both ways).
TEST_F(RenderThreadTest, TheRenderThreadDrawsWhatTheMainThreadWouldAtEachQuality) {
    korvath::RegisterShowcase();
    ASSERT_TRUE(SceneManager::LoadSceneNow("Showcase"));
    RenderWorld& rw = eng->GetSubsystem<RenderWorld>();
    auto* gl = dynamic_cast<GlRenderer*>(rw.backend());
    ASSERT_NE(gl, nullptr);
    for (int q : {0, 1, 2}) {
        SCOPED_TRACE(q);
        QualitySettings::SetQualityLevel(q);
        window->SetRenderThread(true);
        auto threaded = Frame(4);
        EXPECT_TRUE(gl->threaded());
        const int draws = rw.stats().drawCalls;
        window->SetRenderThread(false);
        EXPECT_FALSE(gl->threaded());
        rw.Render();  // the same frame state once more, drawn right here
        auto same = window->ReadPixels();
        EXPECT_LT(Difference(threaded, same), 0.05);
        EXPECT_EQ(rw.stats().drawCalls, draws) << "the figures read after a threaded frame are that frame's";
        EXPECT_GT(draws, 5);
    }
    window->SetRenderThread(true);
    QualitySettings::SetQualityLevel(2);
}

TEST_F(RenderThreadTest, AResizedWindowIsDrawnAtItsNewSize) {
    MakeCamera({0, 0, -6}, {0, 0, 0});
    Solid(PrimitiveMesh::Box({2, 2, 2}), Material::Create({0.2f, 1, 0.2f}, ShaderKind::Unlit), {0, 0, 0});
    Frame(2);
    SDL_SetWindowSize(window->sdl(), 320, 200);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    window->HandleEvent(e);
    ASSERT_EQ(window->width(), 320);
    ASSERT_EQ(window->height(), 200);
    auto px = Frame(2);
    ASSERT_EQ(px.size(), size_t{320} * 200 * 4);
    // The box stays centred: the frame was laid out for the new size.
    auto centre = Mean(px, 320, 150, 90, 170, 110);
    EXPECT_GT(centre.g, 150);
    EXPECT_LT(Mean(px, 320, 0, 0, 20, 20).g, 10);
}

TEST_F(RenderThreadTest, AWindowClosedBeforeTheEngineTakesItsRendererWithIt) {
    Frame(2);
    window.reset();
    EXPECT_EQ(eng->GetSubsystem<RenderWorld>().backend(), nullptr);
    eng->Step();  // drawn by nothing, and nothing breaks
    EXPECT_EQ(eng->GetSubsystem<RenderWorld>().framesRendered(), 3u);
}

}  // namespace
