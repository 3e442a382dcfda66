#pragma once
// Immediate-mode drawing: components implementing GuiDrawer get OnGUI every rendered frame
// (after the widgets) and call GUI::Label etc. Calls are recorded, so headless runs and tests
// can read what would be drawn.
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Geometry.h"
#include "engine/ui/Text.h"

namespace engine {

/// Mix into a component to receive OnGUI while the component is active and enabled.
class GuiDrawer {
public:
    /// Makes sure the running engine has the UI system that calls OnGUI.
    GuiDrawer();
    GuiDrawer(const GuiDrawer&) : GuiDrawer() {}
    GuiDrawer& operator=(const GuiDrawer&) = default;
    virtual ~GuiDrawer() = default;
    virtual void OnGUI() = 0;
};

struct GUIStyle {
    int fontSize = 16;  ///< screen pixels
    Color textColor = Color::White();
    TextAnchor alignment = TextAnchor::UpperLeft;
};

struct GuiLabelCall {
    Rect rect;  ///< screen pixels, origin TOP-left as immediate-mode GUIs measure
    std::string text;
    GUIStyle style;
};

struct GuiBoxCall {
    Rect rect;
    Color color;
};

class GUI {
public:
    /// A text label in `rect` (screen pixels, origin top-left).
    static void Label(Rect rect, std::string_view text, const GUIStyle& style = {});
    /// A filled rectangle.
    static void Box(Rect rect, Color color);
    /// What was drawn during the last OnGUI pass.
    static const std::vector<GuiLabelCall>& labels();
    static const std::vector<GuiBoxCall>& boxes();
    // Used by the UI system around the OnGUI pass.
    static void BeginPass();
};

}  // namespace engine
