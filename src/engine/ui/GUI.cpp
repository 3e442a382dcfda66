/*
 * Records label and box calls in two shared lists that labels() and boxes() expose. BeginPass has
 * to empty them before each pass, or calls from successive passes would pile up.
 */
#include "engine/ui/GUI.h"

#include "engine/ui/UiSystem.h"

namespace engine {

namespace {
std::vector<GuiLabelCall> gLabels;
std::vector<GuiBoxCall> gBoxes;
}  // namespace

GuiDrawer::GuiDrawer() {
    if (Engine* e = Engine::TryGet()) e->GetSubsystem<UiSystem>();
}

void GUI::Label(Rect rect, std::string_view text, const GUIStyle& style) {
    // Copies the text, since the caller's view may not outlive the call.
    gLabels.push_back({rect, std::string(text), style});
}
void GUI::Box(Rect rect, Color color) { gBoxes.push_back({rect, color}); }
const std::vector<GuiLabelCall>& GUI::labels() { return gLabels; }
const std::vector<GuiBoxCall>& GUI::boxes() { return gBoxes; }
void GUI::BeginPass() {
    gLabels.clear();
    gBoxes.clear();
}

}  // namespace engine
