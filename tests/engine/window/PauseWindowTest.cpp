// In the window, as a player meets the showcase: Escape (pressed and released between two
// frames) opens the pause panel over the dimmed scene, a quick click on Resume closes it, and a
// quick click on FIRE fires once.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/app/SceneManager.h"
#include "engine/core/Core.h"
#include "engine/ui/Button.h"
#include "engine/ui/PauseMenu.h"
#include "engine/ui/Text.h"
#include "engine/window/WindowFixture.h"
#include "scenes/Showcase.h"

namespace {

using namespace engine;
using korvath::test::Mean;

class PauseWindowTest : public korvath::test::WindowTest {
protected:
    void Push(SDL_Event e) {
        e.common.timestamp = SDL_GetTicks();
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    void QuickKey(SDL_Keycode k) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        Push(e);
        e.type = SDL_KEYUP;
        Push(e);
    }
    // Press and release at the centre of `w` before the next frame.
    void QuickClick(const UIElement* w) {
        Rect r = w->ScreenRect();
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = static_cast<int>(r.x + r.width / 2);
        e.button.y = kHeight - static_cast<int>(r.y + r.height / 2);
        Push(e);
        e.type = SDL_MOUSEBUTTONUP;
        Push(e);
    }
};

TEST_F(PauseWindowTest, EscapeOpensThePanelAndQuickClicksResumeAndFire) {
    korvath::RegisterShowcase();
    ASSERT_TRUE(SceneManager::LoadSceneNow("Showcase"));
    auto before = Frame(3);
    PauseMenu* menu = PauseMenu::Current();
    ASSERT_NE(menu, nullptr) << "the window installs the pause panel";

    QuickKey(SDLK_ESCAPE);
    auto paused = Frame(2);
    ASSERT_TRUE(menu->isOpen());
    // The scene around the panel is dimmed.
    auto corner = Mean(before, kWidth, 0, kHeight / 3, kWidth / 6, kHeight * 2 / 3);
    auto dimmed = Mean(paused, kWidth, 0, kHeight / 3, kWidth / 6, kHeight * 2 / 3);
    EXPECT_LT(dimmed.g, corner.g * 0.7);

    QuickClick(menu->resumeButton());
    Frame(3);
    EXPECT_FALSE(menu->isOpen());

    auto* fire = GameObject::Find("Canvas/Fire Button")->GetComponent<Button>();
    auto* shots = GameObject::Find("Canvas/Shots")->GetComponent<Text>();
    QuickClick(fire);
    Frame(3);
    EXPECT_EQ(shots->text, "Shots: 1");
}

}  // namespace
