// The showcase's widgets at the window sizes players have, from 4:3 to 21:9 and 4K: the
// interactive widgets keep clear of each other and of the labels and stay on screen; the
// target marker keeps its size relative to the screen height; edge arrows and labels keep off the stats line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/app/SceneManager.h"
#include "engine/core/Core.h"
#include "engine/ui/GUI.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/TargetMarker.h"
#include "engine/ui/UiSystem.h"
#include "scenes/Showcase.h"
#include "support/EngineFixture.h"

namespace {

using namespace engine;

bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

class ShowcaseLayoutTest : public korvath::test::EngineTest {
protected:
    void SetUp() override { korvath::RegisterShowcase(); }
    void TearDown() override { Screen::SetSize(1280, 720); }
    static UIElement* Widget(const char* name) {
        GameObject* o = GameObject::Find(std::string("Canvas/") + name);
        return o ? o->GetComponent<UIElement>() : nullptr;
    }
    static const MarkerIndicator* Marker(MarkerKind kind) {
        auto* d = GameObject::Find("Canvas/Markers")->GetComponent<TargetMarkerDisplay>();
        for (const MarkerIndicator* m : d->Markers())
            if (m->kind == kind) return m;
        return nullptr;
    }
};

TEST_F(ShowcaseLayoutTest, WidgetsKeepClearAndOnScreenAndMarkersScaleWithTheHeightFrom4To3To21To9) {
    struct Size {
        int w, h;
    };
    const Size sizes[] = {{640, 480}, {800, 600}, {1280, 720}, {2560, 1080}, {3840, 2160}};
    // Labels that sit next to the controls they name.
    const char* labels[] = {"Title", "Health Back",       "Cooldown",      "Locked",
                            "Shots", "Sensitivity Label", "Joystick Label"};
    float boxPerHeight = 0;
    for (const Size& s : sizes) {
        const std::string at = std::to_string(s.w) + "x" + std::to_string(s.h);
        Screen::SetSize(s.w, s.h);
        ASSERT_TRUE(SceneManager::LoadSceneNow("Showcase"));
        engine.RunFrames(3);

        std::vector<std::pair<std::string, Rect>> controls;
        for (UIElement* e : engine.GetSubsystem<UiSystem>().DrawOrder())
            if (dynamic_cast<Selectable*>(e)) controls.push_back({e->gameObject()->name, e->ScreenRect()});
        ASSERT_GE(controls.size(), 4u) << at;
        for (size_t i = 0; i < controls.size(); ++i) {
            const Rect& r = controls[i].second;
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= s.w && r.y + r.height <= s.h)
                << controls[i].first << " off screen at " << at;
            for (size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(Overlap(r, controls[j].second))
                    << controls[i].first << " and " << controls[j].first << " at " << at;
            for (const char* l : labels) {
                UIElement* e = Widget(l);
                ASSERT_NE(e, nullptr) << l;
                EXPECT_FALSE(Overlap(r, e->ScreenRect())) << controls[i].first << " and " << l << " at " << at;
            }
        }
        for (const char* l : labels) {
            Rect r = Widget(l)->ScreenRect();
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= s.w && r.y + r.height <= s.h)
                << l << " off screen at " << at;
        }
        EXPECT_FALSE(Overlap(Widget("Title")->ScreenRect(), Widget("Health Back")->ScreenRect())) << at;

        // The box around the tank in front, and the arrow to the target behind the camera.
        const MarkerIndicator* box = Marker(MarkerKind::Box);
        const MarkerIndicator* arrow = Marker(MarkerKind::Arrow);
        ASSERT_NE(box, nullptr) << at;
        ASSERT_NE(arrow, nullptr) << at;
        const float ratio = box->box.height / static_cast<float>(s.h);
        if (boxPerHeight == 0) boxPerHeight = ratio;
        EXPECT_NEAR(ratio, boxPerHeight, boxPerHeight * 0.01f) << "marker box at " << at;
        // The stats line is an immediate-mode label measured from the top.
        ASSERT_FALSE(GUI::labels().empty());
        const Rect& stats = GUI::labels().front().rect;
        const float statsTop = static_cast<float>(s.h) - stats.y;  // from the bottom
        EXPECT_GT(arrow->arrowPosition.y - 16 * s.h / 720.0f, statsTop) << "edge arrow on the stats line at " << at;
        for (const char* l : labels)
            EXPECT_GE(Widget(l)->ScreenRect().y, statsTop) << l << " on the stats line at " << at;
    }
}

}  // namespace
