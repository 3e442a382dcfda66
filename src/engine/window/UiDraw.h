#pragma once
// Draws the widgets, markers and OnGUI records with Dear ImGui's draw lists. Pointer handling
// stays in the UI system, so what is drawn and what is clicked come from the same state.
// Building the lists reads the scene (main thread); drawing them is GL work (the thread that
// owns the context), from a deep copy the two never share.
#include <imgui.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {
class Texture;
namespace UiDraw {

/// One frame's UI, owned by whoever draws it.
struct UiFrame {
    struct List {
        std::vector<ImDrawVert> vertices;
        std::vector<ImDrawIdx> indices;
        std::vector<ImDrawCmd> commands;
    };
    struct Upload {
        uint64_t handle = 0;
        std::shared_ptr<const Texture> pixels;  // a copy taken when the texture last changed
    };
    bool valid = false;
    std::vector<List> lists;
    ImVec2 displayPos{0, 0}, displaySize{0, 0}, framebufferScale{1, 1};
    std::vector<Upload> uploads;
    std::vector<uint64_t> frees;  // textures gone since the last frame
};

/// Creates the ImGui context and its GL backend (after the GL context exists, on its thread).
bool Init(void* sdlWindow, void* glContext);
/// Frees the GL side; on the thread that owns the context. Shutdown calls it when not done yet.
void ShutdownGpu();
void Shutdown();
/// Builds this frame's UI from the scene into `out` (no GL calls).
void BuildFrame(UiFrame& out);
/// Submits a built frame (GL calls); returns the number of draw commands issued.
int DrawFrame(const UiFrame& frame);

}  // namespace UiDraw
}  // namespace engine
