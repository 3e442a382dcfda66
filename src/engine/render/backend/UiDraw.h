#pragma once
// Draws the widgets, markers and OnGUI records with Dear ImGui's draw lists. Pointer handling
// stays in the UI system, so what is drawn and what is clicked come from the same state.
namespace engine {
class RenderWorld;
namespace UiDraw {
/// Creates the ImGui context and its GL backend (after the GL context exists).
bool Init(void* sdlWindow, void* glContext);
void Shutdown();
/// Builds and submits this frame's UI; returns the number of draw commands issued.
int DrawFrame();
}  // namespace UiDraw
}  // namespace engine
