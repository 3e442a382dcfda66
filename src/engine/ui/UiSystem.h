#pragma once
// The UI subsystem: the registry of widgets, pointer routing (press → OnPointerDown of the hit
// object's components, release → OnPointerUp and clicks), and the OnGUI pass. The drawing is
// done by the window backend from this state.
#include <vector>

#include "engine/core/Engine.h"
#include "engine/math/Vector.h"

namespace engine {

class UIElement;
class GameObject;

class UiSystem final : public Subsystem {
public:
    // Before the render world, so the backend draws this frame's OnGUI records.
    FrameOrder Order() const override { return FrameOrder::Ui; }
    /// Routes the frame's pointer presses (touches and the mouse) to widgets.
    void BeginFrame() override;
    /// Runs the OnGUI pass (recorded headless, drawn by the backend in a window).
    void Render() override;
    void SceneUnloaded() override;

    void Add(UIElement* e);
    void Remove(UIElement* e);
    const std::vector<UIElement*>& elements() const { return elements_; }

    /// The topmost drawn raycast target under screen point `p` (origin bottom-left), or null.
    UIElement* HitTest(Vector2 p) const;
    /// A pointer press at `p`: OnPointerDown on the hit object's components; returns the object.
    GameObject* PointerDown(Vector2 p, int pointerId = 0);
    /// Releases pointer `pointerId`: OnPointerUp on the object it pressed (click if still over it).
    void PointerUp(Vector2 p, int pointerId = 0);
    /// Whether pointer `pointerId` is held on a widget (aiming code ignores such touches).
    bool IsPointerOverWidget(int pointerId) const;
    /// Elements in drawing order (canvas order, then hierarchy order), rebuilt each frame.
    std::vector<UIElement*> DrawOrder() const;

    static UiSystem* Current();
    /// Runs the OnGUI pass now (also used by the backend between ImGui frames).
    void RunOnGui();

private:
    struct Press {
        int pointerId;
        Ref<GameObject> target;
    };
    std::vector<UIElement*> elements_;
    std::vector<Press> presses_;
};

}  // namespace engine
